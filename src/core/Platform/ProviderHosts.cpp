/*
 * Builds the base URLs of the remote services, each from its environment override or a fixed host,
 * and joins a base with a path. Every call reads the environment again, so a change there applies
 * to the next URL built.
 */
#include "core/Platform/ProviderHosts.h"

#include "core/Platform/Paths.h"

// The build's site base (the CMake cache variable LUMETRA_SITE_BASE); empty unless a build names one.
#ifndef LUMETRA_SITE_BASE_DEFAULT
#define LUMETRA_SITE_BASE_DEFAULT ""
#endif

namespace lumetra::ProviderHosts {

namespace {

std::string base(const char* variable, const char* fallback) {
    std::string value = Paths::environment(variable).value_or(fallback);
    while (!value.empty() && value.back() == '/')
        value.pop_back();
    return value;
}

} // namespace

std::string claudeAPI() {
    return base("LUMETRA_CLAUDE_API_BASE", "https://api.anthropic.com");
}
std::string chatGPTAPI() {
    return base("LUMETRA_CHATGPT_API_BASE", "https://chatgpt.com");
}
std::string githubAPI() {
    return base("LUMETRA_GITHUB_API_BASE", "https://api.github.com");
}
std::string grokAPI() {
    return base("LUMETRA_GROK_API_BASE", "https://cli-chat-proxy.grok.com");
}
std::string site() {
    return base("LUMETRA_SITE_BASE", LUMETRA_SITE_BASE_DEFAULT);
}

// For example, base "h/" with path "v1" gives "h/v1", path "/v1" keeps its own slash, and an empty
// path returns the bare base.
std::string url(std::string_view base, std::string_view path) {
    std::string result(base);
    while (!result.empty() && result.back() == '/')
        result.pop_back();
    if (path.empty())
        return result;
    if (path.front() != '/')
        result += '/';
    result += path;
    return result;
}

} // namespace lumetra::ProviderHosts
