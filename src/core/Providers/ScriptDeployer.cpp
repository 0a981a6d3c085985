#include "core/Providers/ScriptDeployer.h"

#include "core/Platform/Files.h"
#include "core/Platform/Paths.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Utilities/AppLogger.h"

#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

namespace lumetra::ScriptDeployer {

std::optional<fs::path> deploy(const std::string& name, std::string_view failurePrefix) {
    std::optional<fs::path> source = Paths::resource(name);
    if (!source)
        return std::nullopt;
    fs::path target = LocalFileStore::baseDirectory() / name;
    Files::ReadResult bytes = Files::read(*source);
    if (!bytes.ok()) {
        int error = errno;
        AppLogger::shared().error(std::string(failurePrefix) + "could not read " + source->string() + ": " +
                                  std::strerror(error));
        return std::nullopt;
    }
    errno = 0;
    if (!Files::writeAtomic(target, bytes.data, 0755)) {
        int error = errno;
        AppLogger::shared().error(std::string(failurePrefix) + "could not write " + target.string() + ": " +
                                  (error ? std::strerror(error) : "unknown error"));
        return std::nullopt;
    }
    return target;
}

} // namespace lumetra::ScriptDeployer
