#include "support/FakeTool.h"

#include <fstream>
#include <sys/stat.h>

namespace lumetra::testing {

std::filesystem::path writeTool(const std::filesystem::path& path, const std::string& script) {
    std::filesystem::create_directories(path.parent_path());
    // Write a new file and rename it over the old one: rewriting a script in place while an earlier
    // run still has it open would fail with "text file busy".
    auto temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << script;
    }
    ::chmod(temporary.c_str(), 0755);
    std::filesystem::rename(temporary, path);
    return path;
}

} // namespace lumetra::testing
