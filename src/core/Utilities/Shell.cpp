#include "Utilities/Shell.h"

// Placeholder until the process runner lands.
namespace lumetra::Shell {
std::optional<std::string> which(const std::string&) { return std::nullopt; }
std::optional<Result> run(const std::string&, const std::vector<std::string>&,
                          std::optional<std::chrono::duration<double>>) {
    return std::nullopt;
}
} // namespace lumetra::Shell
