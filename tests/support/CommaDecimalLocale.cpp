/*
 * Switches the process's C locale to German UTF-8 for a test, building that locale with localedef
 * in the temporary home when the system lacks it. It also sets LC_ALL in the environment so that
 * child programs follow. The constructor saves the previous locale name, and the destructor puts
 * it back.
 */
#include "support/CommaDecimalLocale.h"

#include <clocale>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace lumetra::testing {

namespace {

const char* const kGerman = "de_DE.UTF-8";

// Spawns argv[0], searched on PATH, with the current environment and waits for it. Returns true
// only for a normal exit with status 0. Its one caller ignores the result, since the setlocale
// retry decides.
bool runProgram(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

CommaDecimalLocale::CommaDecimalLocale(TempHome& environment) {
    // Copied into a std::string at once, because the string setlocale returns may be overwritten
    // by the next setlocale call.
    m_previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, kGerman)) {
        const auto folder = environment.path() / "locales";
        std::filesystem::create_directories(folder);
        runProgram({"localedef", "-i", "de_DE", "-f", "UTF-8", (folder / kGerman).string()});
        // glibc looks for compiled locales under LOCPATH, so the retry below can find the locale
        // just built.
        environment.setEnv("LOCPATH", folder.string());
        // Still failing here leaves m_active false so the caller can skip, and LC_ALL is not set.
        if (!std::setlocale(LC_ALL, kGerman))
            return;
    }
    environment.setEnv("LC_ALL", kGerman);
    m_active = true;
}

CommaDecimalLocale::~CommaDecimalLocale() {
    std::setlocale(LC_ALL, m_previous.c_str());
}

} // namespace lumetra::testing
