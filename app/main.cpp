// The inkshelf process: the application's main.
#include <cstdio>
#include <cstdlib>

#include "app/ApplicationProcess.h"

int main(int argc, char** argv) {
    ApplicationProcess process(argc, argv);
    const int status = process.run();
    std::fflush(nullptr);
    // Worker threads may still be inside network requests; everything the application keeps is
    // already on disk, so the process ends without waiting for them.
    std::_Exit(status);
}
