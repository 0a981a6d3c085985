#pragma once

#include <filesystem>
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

// Hands `folder` and everything in it (a link itself, not what it points at) to the ordinary user when
// that user is someone else, but for `keep`, which stays its maker's; a file gone before it is reached is
// passed over. "" when all went over, else the first path that did not and why.
std::string handToOrdinaryUser(const std::filesystem::path& folder, const std::filesystem::path& keep = {});

// Runs `body` in a forked child as an ordinary user and hands back what it returned, or none when the
// child could not switch or died.
std::optional<std::string> runAsOrdinaryUser(const std::function<std::string()>& body);

// The arguments that start a command as an ordinary user through setpriv: empty when no switch is needed
// (not root), none when one is needed but setpriv is missing.
std::optional<std::vector<std::string>> ordinaryUserPrefix();

// The built program (`binary`, in the build tree's bin/ beside share/lumetra) as the ordinary user can
// start it: `binary` itself when that user can reach it and its bundled files, else the same layout (the
// program, the desktop program beside it and share/lumetra) linked or copied once per process into a
// temporary folder open to everyone, removed at exit. A checkout in a private folder is out of that
// user's reach.
std::filesystem::path programForOrdinaryUser(const std::filesystem::path& binary);

} // namespace lumetra::testing
