#include "SelfTest/SelfTest.h"

#include <clocale>
#include <cstdio>

int main(int argc, char** argv) {
    // The user's locale, as the desktop application gets it from Qt: the console modes must read the same.
    std::setlocale(LC_ALL, "");
    if (auto code = lumetra::SelfTest::runIfRequested(argc, argv))
        return *code;
    std::puts("Lumetra: the desktop application is not part of this build yet; see README.md for the console "
              "modes.");
    return 0;
}
