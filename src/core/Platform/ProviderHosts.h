#pragma once

#include <string>
#include <string_view>

namespace lumetra::ProviderHosts {

// Base URLs of the remote services, without a trailing "/". Each can be pointed elsewhere (a test
// server, a user's proxy) through its environment variable; unset or empty means the real host.
std::string claudeAPI();  // LUMETRA_CLAUDE_API_BASE: Claude usage and profile
std::string chatGPTAPI(); // LUMETRA_CHATGPT_API_BASE: Codex reset credits
std::string githubAPI();  // LUMETRA_GITHUB_API_BASE: Copilot user
std::string grokAPI();    // LUMETRA_GROK_API_BASE: Grok CLI billing proxy
std::string site();       // LUMETRA_SITE_BASE: the maker's site (usage pings); the build's setting,
                          // empty when the build names none

// `base` followed by `path`, with exactly one "/" between them.
std::string url(std::string_view base, std::string_view path);

} // namespace lumetra::ProviderHosts
