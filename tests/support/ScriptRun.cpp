/*
 * Runs a command as a child through posix_spawn, with stdin read from a file and stdout written to
 * a file, both in a new temporary folder, while stderr is inherited. wait reaps the child and
 * reads the output, and running polls without blocking. Both record the exit status, so the child
 * is reaped only once. The destructor kills and reaps a child still running, then deletes the
 * folder.
 */
#include "support/ScriptRun.h"

#include "core/Utilities/Shell.h"
#include "support/TempHome.h"

#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace lumetra::testing {

ScriptRun::ScriptRun(const std::vector<std::string>& argv, const std::string& input) {
    std::string pattern = (fs::temp_directory_path() / "lumetra-run-XXXXXX").string();
    // When no folder can be made, no child is started and the folder stays empty.
    if (!mkdtemp(pattern.data()))
        return;
    m_folder = pattern;
    std::ofstream(m_folder / "stdin", std::ios::binary) << input;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (m_folder / "stdin").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (m_folder / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> args;
    // posix_spawn takes non-const char pointers, so the strings are copied and the copies stay
    // alive until the spawn has run.
    std::vector<std::string> copies = argv;
    for (auto& a : copies)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a path to the program.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0)
        m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
}

ScriptRun::~ScriptRun() {
    // A recorded status means the child was already reaped, so there is nothing left to kill.
    if (m_pid > 0 && !m_status) {
        kill(m_pid, SIGKILL);
        wait();
    }
    std::error_code ec;
    if (!m_folder.empty())
        fs::remove_all(m_folder, ec);
}

bool ScriptRun::running() {
    if (m_pid <= 0 || m_status)
        return false;
    int status = 0;
    pid_t done = waitpid(m_pid, &status, WNOHANG);
    if (done == 0)
        return true;
    // A child killed by a signal is recorded as -1.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
}

ScriptResult ScriptRun::wait() {
    ScriptResult result;
    if (m_pid <= 0)
        return result;
    if (!m_status) {
        int status = 0;
        // Retries only when a signal interrupts the wait. Any other error leaves status at 0.
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    result.status = *m_status;
    result.output = readText(m_folder / "stdout");
    return result;
}

// Resolves python3 through the search path, falls back to /usr/bin/python3, and waits until the
// script ends.
ScriptResult runPython(const fs::path& script, const std::vector<std::string>& arguments,
                       const std::string& input) {
    // The same python3 that Claude Code's commands find on the search path.
    std::vector<std::string> argv = {Shell::which("python3").value_or("/usr/bin/python3"), script.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ScriptRun run(argv, input);
    return run.wait();
}

} // namespace lumetra::testing
