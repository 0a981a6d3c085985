/*
 * Turns a reasoning-effort or speed label into a factor for projected usage, relative to high
 * effort or standard speed. Each table is a function-local static built on first use, and every
 * lookup passes the label through `Text::lowercased` before searching, against keys written in
 * lower case. A missing label, an unknown label or, for effort, a provider other than claude or
 * codex gives none.
 */
#include "core/Models/ScenarioMultipliers.h"

#include "core/Platform/Text.h"

namespace lumetra::ScenarioMultipliers {

const std::map<std::string, double>& claudeEffort() {
    static const std::map<std::string, double> table{
        {"low", 0.55}, {"medium", 0.75}, {"high", 1.0}, {"xhigh", 1.3}, {"max", 1.6}};
    return table;
}

const std::map<std::string, double>& codexEffort() {
    static const std::map<std::string, double> table{
        {"minimal", 0.45}, {"low", 0.6}, {"medium", 0.8}, {"high", 1.0}, {"xhigh", 1.3}};
    return table;
}

// No provider is checked for speed: `speedMultiplier` consults this table whatever the provider.
const std::map<std::string, double>& codexSpeed() {
    static const std::map<std::string, double> table{
        {"standard", 1.0}, {"fast-gpt-5.5", 2.5}, {"fast-gpt-5.4", 2.0}, {"unknown-fast", 2.0}};
    return table;
}

static std::optional<double> lookup(const std::map<std::string, double>& table, const std::string& key) {
    auto it = table.find(Text::lowercased(key));
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

// Claude and Codex keep separate effort tables, so "minimal" resolves only for Codex and "max"
// only for Claude.
std::optional<double> effortMultiplier(Provider provider, const std::optional<std::string>& effort) {
    if (!effort)
        return std::nullopt;
    if (provider == Provider::claude)
        return lookup(claudeEffort(), *effort);
    if (provider == Provider::codex)
        return lookup(codexEffort(), *effort);
    return std::nullopt;
}

std::optional<double> speedMultiplier(const std::optional<std::string>& speed) {
    if (!speed)
        return std::nullopt;
    return lookup(codexSpeed(), *speed);
}

} // namespace lumetra::ScenarioMultipliers
