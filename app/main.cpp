#include <cstdio>

#include "platform/foundation/Log.h"

int main() {
    platform::log("Inkshelf: foundation launch");
    return 0;
}
