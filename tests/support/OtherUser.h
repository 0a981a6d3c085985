#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lumetra::testing {

// The permission cases mean nothing to root, who may write anywhere: they run as an ordinary user.
// Root switches to "nobody"; anyone else already is an ordinary user and runs as themselves.
inline constexpr uid_t kOrdinaryUid = 65534;
inline constexpr gid_t kOrdinaryGid = 65534;

// Whether checks run as someone other than the maker of the test's files (only then can a file belong
// to another user).
bool ordinaryUserIsSomeoneElse();

// Runs `body` in a forked child as an ordinary user and hands back what it returned, or none when the
// child could not switch or died.
std::optional<std::string> runAsOrdinaryUser(const std::function<std::string()>& body);

// The arguments that start a command as an ordinary user through setpriv: empty when no switch is needed
// (not root), none when one is needed but setpriv is missing.
std::optional<std::vector<std::string>> ordinaryUserPrefix();

} // namespace lumetra::testing
