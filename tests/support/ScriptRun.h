#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lumetra::testing {

struct ScriptResult {
    int status = -1; // exit status, or -1 when the child did not exit normally
    std::string output;
};

// A child started with `input` on its standard input and its standard output captured in a file.
class ScriptRun {
public:
    // `argv[0]` is the program's path; it is not searched for.
    ScriptRun(const std::vector<std::string>& argv, const std::string& input);
    ~ScriptRun();
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // Whether the child is still running, without waiting.
    bool running();
    // Waits for the child and returns its status and output.
    ScriptResult wait();

private:
    pid_t m_pid = -1;
    std::filesystem::path m_folder;
    std::optional<int> m_status;
};

// Runs python3 with `script` and `arguments`, `input` on standard input, and waits for it.
ScriptResult runPython(const std::filesystem::path& script, const std::vector<std::string>& arguments,
                       const std::string& input);

} // namespace lumetra::testing
