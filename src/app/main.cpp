#include "SelfTest/SelfTest.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (auto code = lumetra::SelfTest::runIfRequested(argc, argv))
        return *code;
    std::puts("Lumetra: the desktop application is not part of this build yet; see README.md for the console "
              "modes.");
    return 0;
}
