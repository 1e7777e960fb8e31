// MHSVER.COM's stand-in. The version text stands in the program file
// itself: the configuration utility reads it from there without running it.
#include <cstdio>

static const char kVersion[] = "MHS-Version: 1.50";

int main() {
    std::printf("%s\r\n", kVersion);
    return 0;
}
