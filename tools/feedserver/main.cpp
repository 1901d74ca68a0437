#include <cstdio>

int main() {
    std::puts("feedserver: not built yet");
    return 0;
}
