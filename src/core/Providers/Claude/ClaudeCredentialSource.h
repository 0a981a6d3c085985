#pragma once

#include <memory>
#include <optional>
#include <string>

namespace lumetra {

// Where Claude Code keeps its sign-in: the JSON object {"claudeAiOauth": {...}}. On Linux that is
// ".credentials.json" in Claude Code's configuration folder; where the macOS "security" tool exists,
// the login-keychain item of the same content.
class ClaudeCredentialSource {
public:
    virtual ~ClaudeCredentialSource() = default;
    // The raw JSON text, or none when there is no readable credential. Blocks for at most ~5 s.
    virtual std::optional<std::string> read() const = 0;

    // The keychain tool where it exists, else the credentials file.
    static std::shared_ptr<const ClaudeCredentialSource> platformDefault();
};

// ".credentials.json" in Claude Code's folder ($CLAUDE_CONFIG_DIR or ~/.claude). Only a regular file of
// reasonable size is read; its content is never logged.
class ClaudeCredentialFile final : public ClaudeCredentialSource {
public:
    std::optional<std::string> read() const override;
    static std::string path();
};

// "/usr/bin/security find-generic-password -s 'Claude Code-credentials' -w" with a 5 s time-out.
class ClaudeKeychainItem final : public ClaudeCredentialSource {
public:
    std::optional<std::string> read() const override;
    static constexpr const char* toolPath = "/usr/bin/security";
};

} // namespace lumetra
