/*
 * Chooses where Claude Code's credential JSON is read from and reads it. `platformDefault` picks
 * the keychain reader when the "security" tool at its fixed path is executable, and the
 * credentials file otherwise. Both readers return none, never an error, when nothing readable is
 * found.
 */
#include "core/Providers/Claude/ClaudeCredentialSource.h"

#include "core/Platform/ClaudePaths.h"
#include "core/Platform/Files.h"
#include "core/Utilities/Shell.h"

#include <unistd.h>

namespace lumetra {

namespace {
// A credential object is a few hundred bytes; anything far larger is not one.
constexpr std::uint64_t kMaxCredentialBytes = 1024 * 1024;
} // namespace

std::shared_ptr<const ClaudeCredentialSource> ClaudeCredentialSource::platformDefault() {
    // access with X_OK tests that the tool exists and is executable for the process's real user.
    if (::access(ClaudeKeychainItem::toolPath, X_OK) == 0)
        return std::make_shared<ClaudeKeychainItem>();
    return std::make_shared<ClaudeCredentialFile>();
}

std::string ClaudeCredentialFile::path() {
    return ClaudePaths::credentialsFile().string();
}

std::optional<std::string> ClaudeCredentialFile::read() const {
    std::string file = path();
    auto info = Files::stat(file);
    // Only a regular file is read; a missing path or a path that is not a regular file gives none.
    if (!info || !info->regular)
        return std::nullopt;
    // The read is limited to kMaxCredentialBytes, and any result that is not ok gives none.
    auto result = Files::read(file, kMaxCredentialBytes);
    if (!result.ok())
        return std::nullopt;
    return std::move(result.data);
}

std::optional<std::string> ClaudeKeychainItem::read() const {
    // "-w" makes the tool print only the stored secret. No result or a non-zero exit status, as
    // when the item is absent, gives none.
    auto result = Shell::run(toolPath, {"find-generic-password", "-s", "Claude Code-credentials", "-w"},
                             std::chrono::seconds(5));
    if (!result || result->status != 0)
        return std::nullopt;
    return std::move(result->output);
}

} // namespace lumetra
