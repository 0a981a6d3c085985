#include "core/SelfTest/DesktopSession.h"

#include <clocale>
#include <cstdio>

// The command-line entry links no Qt, so console modes start as quickly as a plain tool; the desktop
// application is its own executable beside this one, which this process becomes.
int main(int argc, char** argv) {
    // The user's locale, as the desktop application gets it from Qt: the console modes must read the same.
    std::setlocale(LC_ALL, "");
    using namespace lumetra;
    if (auto code = DesktopSession::runBeforeDesktop(argc, argv))
        return *code;
    auto failure = DesktopSession::execDesktopApplication(argv);
    std::fprintf(stderr, "Lumetra: the desktop application could not start (%s)\n", failure.c_str());
    return 1;
}
