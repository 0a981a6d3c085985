/*
 * Copies a bundled script into the application's data folder as an executable. Each way this can
 * fail (an unusable folder, an unreadable resource, a failed write) becomes a one-sentence failure
 * in Deployed plus a log line that starts with the caller's prefix.
 */
#include "core/Providers/ScriptDeployer.h"

#include "core/Platform/Files.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Platform/Paths.h"
#include "core/Utilities/AppLogger.h"

#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

namespace lumetra::ScriptDeployer {

Deployed deploy(const std::string& name, std::string_view failurePrefix) {
    Deployed result;
    std::optional<fs::path> source = Paths::resource(name);
    // A resource that cannot be found returns empty, with no path and no failure, and logs
    // nothing; this is what resourceMissing() reports.
    if (!source)
        return result;
    // A folder we cannot write in fails every copy; its own problem says what to mend.
    if (auto problem = LocalFileStore::checkUsable()) {
        result.failure = problem->line();
        AppLogger::shared().error(std::string(failurePrefix) + result.failure);
        return result;
    }
    fs::path target = LocalFileStore::baseDirectory() / name;
    Files::ReadResult bytes = Files::read(*source);
    if (!bytes.ok()) {
        // When the read fails without a reason, it is reported as "no such file".
        const std::string reason = bytes.reason.empty() ? "no such file" : bytes.reason;
        result.failure = "Could not read " + source->string() + " (" + reason + ").";
        AppLogger::shared().error(std::string(failurePrefix) + "could not read " + source->string() + ": " +
                                  reason);
        return result;
    }
    // errno is cleared first, so a failed write that never sets it shows as "unknown error"
    // instead of an older code.
    errno = 0;
    if (!Files::writeAtomic(target, bytes.data, 0755)) {
        int error = errno;
        const std::string reason = error ? std::strerror(error) : "unknown error";
        result.failure =
            "Could not copy " + source->string() + " to " + target.string() + " (" + reason + ").";
        AppLogger::shared().error(std::string(failurePrefix) + "could not write " + target.string() + ": " +
                                  reason);
        return result;
    }
    // The path is set only after a successful write, so a result that has a path never has a
    // failure.
    result.path = target;
    return result;
}

} // namespace lumetra::ScriptDeployer
