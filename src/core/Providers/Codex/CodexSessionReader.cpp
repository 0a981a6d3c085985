/*
 * Finds the model, reasoning effort and service tier of the newest Codex turn context in recent
 * session logs. read walks the sessions folder with collectRecent, keeps at most kMaxFiles
 * "rollout-*.jsonl" files modified within the last hour, newest first, and asks newestTurnContext
 * for each file's last turn context. Each file's head is checked for a subagent session, which is
 * ignored, and only its tail is scanned backwards, so large logs cost bounded reads. The newest
 * context across files wins, and isMixed is set when another recent file disagrees with it.
 */
#include "core/Providers/Codex/CodexSessionReader.h"

#include "core/Platform/CodexPaths.h"
#include "core/Utilities/JSONFileText.h"

#include "core/Platform/Paths.h"
#include "core/Utilities/JSONLines.h"
#include "core/Platform/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace lumetra::CodexSessionReader {

namespace {

// Files modified longer ago than this are never opened.
constexpr double kRecentFileSeconds = 3600;
constexpr double kMaxContextAgeSeconds = 3600;
constexpr double kMixedWindowSeconds = 900;
constexpr std::size_t kMaxFiles = 20;
// The head is read only to find the session_meta line; the tail is what gets searched for turn
// contexts.
constexpr std::size_t kHeadBytes = 1024 * 1024;
constexpr std::size_t kTailBytes = 4 * 1024 * 1024;

struct Candidate {
    fs::path path;
    Date modified;
};

std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (auto line : Text::split(text, '\n'))
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// Reads up to `limit` bytes from `offset`; none on a read error.
std::optional<std::string> readAt(int fd, off_t offset, std::size_t limit) {
    // limit bytes are allocated up front and shrunk to what was read, so a file shorter than limit
    // yields a shorter string.
    std::string data(limit, '\0');
    std::size_t got = 0;
    while (got < limit) {
        ssize_t n = ::pread(fd, data.data() + got, limit - got, offset + static_cast<off_t>(got));
        if (n < 0) {
            // Interrupted reads are retried, and a zero-length read means end of file.
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    data.resize(got);
    return data;
}

// Only the first non-empty line counts. The session is marked only by a "session_meta" record
// whose payload.source is the text "subagent" or an object with a "subagent" key.
bool isSubagentSession(std::string_view head) {
    auto lines = nonEmptyLines(head);
    if (lines.empty())
        return false;
    auto first = JSONFileText::parse(lines.front());
    if (!first.is_object() || first.value("type", nlohmann::json()) != "session_meta")
        return false;
    auto payload = first.find("payload");
    if (payload == first.end() || !payload->is_object())
        return false;
    auto source = payload->find("source");
    if (source == payload->end())
        return false;
    if (source->is_string())
        return source->get<std::string>() == "subagent";
    return source->is_object() && source->contains("subagent");
}

std::optional<Date> parseTimestamp(const std::string& text) {
    // An internet date-time only; the shared parser would also take a bare number.
    if (Text::parseDouble(text))
        return std::nullopt;
    return JSONLines::parseDate(text);
}

// "effort" is preferred over "reasoning_effort" when both are present. The value is lowercased and
// kept only if it names one of the five levels, so "High" gives "high" and "max" gives none.
std::optional<std::string> effortOf(const nlohmann::json& payload) {
    auto effort = payload.find("effort");
    if (effort == payload.end())
        effort = payload.find("reasoning_effort");
    if (effort == payload.end() || !effort->is_string())
        return std::nullopt;
    std::string lowered = Text::lowercased(effort->get<std::string>());
    for (const char* level : {"minimal", "low", "medium", "high", "xhigh"})
        if (lowered == level)
            return lowered;
    return std::nullopt;
}

// The file's newest turn context, when it is usable.
std::optional<Live> newestTurnContext(const fs::path& path, Date now) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // Closes the descriptor on every return path below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    auto head = readAt(fd, 0, kHeadBytes);
    // A failed head read is not taken as a subagent session, so the tail is still tried.
    if (head && isSubagentSession(*head))
        return std::nullopt;

    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    auto size = static_cast<std::size_t>(info.st_size);
    // A 10 MiB file gives an offset of 6 MiB and a 4 MiB read. The first tail line may then be
    // cut, and such a line either lacks the marker or fails to parse.
    off_t offset = size >= kTailBytes ? static_cast<off_t>(size - kTailBytes) : 0;
    auto tail = readAt(fd, offset, std::min(size, kTailBytes));
    if (!tail || tail->empty())
        return std::nullopt;

    auto lines = nonEmptyLines(*tail);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        // A cheap text test runs before parsing, so only likely records are decoded.
        if (it->find("\"turn_context\"") == std::string_view::npos)
            continue;
        auto record = JSONFileText::parse(*it);
        if (!record.is_object() || record.value("type", nlohmann::json()) != "turn_context")
            continue;
        // Only the newest turn context counts; an unusable one ends the file.
        auto payload = record.find("payload");
        auto stamp = record.find("timestamp");
        if (payload == record.end() || !payload->is_object() || stamp == record.end() || !stamp->is_string())
            return std::nullopt;
        auto capturedAt = parseTimestamp(stamp->get<std::string>());
        // A stamp in the future or more than an hour old rejects the whole file.
        if (!capturedAt || *capturedAt > now || secondsBetween(*capturedAt, now) > kMaxContextAgeSeconds)
            return std::nullopt;
        auto model = payload->find("model");
        // An empty model or "codex-auto-review" also rejects the file.
        if (model == payload->end() || !model->is_string() || model->get<std::string>().empty() ||
            model->get<std::string>() == "codex-auto-review")
            return std::nullopt;
        Live live;
        live.model = model->get<std::string>();
        live.effort = effortOf(*payload);
        auto tier = payload->find("service_tier");
        // A missing or non-text tier leaves serviceTier empty.
        if (tier != payload->end() && tier->is_string())
            live.serviceTier = tier->get<std::string>();
        live.capturedAt = capturedAt;
        return live;
    }
    return std::nullopt;
}

// Depth first in directory order, not following links to folders. A sub-folder that cannot be opened
// (it vanished mid-walk, say) is passed over alone: the rest of the walk still counts.
void collectRecent(fs::directory_iterator folder, Date now, std::vector<Candidate>& into) {
    std::error_code error;
    for (auto end = fs::directory_iterator(); folder != end; folder.increment(error)) {
        // An error while advancing ends the walk of this folder only.
        if (error)
            break;
        const auto& entry = *folder;
        std::string name = entry.path().filename().string();
        // Names starting with a dot are skipped, whether files or folders.
        if (!name.empty() && name.front() == '.')
            continue;
        std::error_code ignored;
        // Symlinks to folders are not entered. A child folder that fails to open is skipped, and
        // the walk of this folder goes on.
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
            fs::directory_iterator child(entry.path(), fs::directory_options::skip_permission_denied,
                                         ignored);
            if (!ignored)
                collectRecent(std::move(child), now, into);
            continue;
        }
        if (entry.path().extension() != ".jsonl" || !Text::startsWith(name, "rollout-"))
            continue;
        struct stat info {};
        // stat follows links, so a link to a regular file is kept and judged by its target's
        // modification time.
        if (::stat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        Date modified =
            fromUnixSeconds(static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9);
        if (secondsBetween(modified, now) > kRecentFileSeconds)
            continue;
        into.push_back({entry.path(), modified});
    }
}

} // namespace

std::optional<Live> read(const fs::path& directory, Date now) {
    std::error_code error;
    // An unreadable top folder gives none.
    fs::directory_iterator top(directory, fs::directory_options::skip_permission_denied, error);
    if (error)
        return std::nullopt;
    std::vector<Candidate> candidates;
    collectRecent(std::move(top), now, candidates);
    // Sorts newest modification first. The stable sort keeps walk order among equal times, which
    // decides which files survive the cut to kMaxFiles.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });
    if (candidates.size() > kMaxFiles)
        candidates.resize(kMaxFiles);

    std::vector<Live> gathered;
    for (const auto& candidate : candidates)
        if (auto live = newestTurnContext(candidate.path, now))
            gathered.push_back(std::move(*live));
    if (gathered.empty())
        return std::nullopt;

    // On ties in capture time, the earliest entry in that order is kept.
    Live chosen = gathered.front();
    for (const auto& live : gathered)
        if (*live.capturedAt > *chosen.capturedAt)
            chosen = live;
    // Only contexts captured within the last 15 minutes can mark the result mixed, and the chosen
    // context compares equal to itself.
    for (const auto& live : gathered) {
        if (secondsBetween(*live.capturedAt, now) > kMixedWindowSeconds)
            continue;
        if (live.model != chosen.model || live.effort != chosen.effort ||
            live.serviceTier != chosen.serviceTier)
            chosen.isMixed = true;
    }
    return chosen;
}

} // namespace lumetra::CodexSessionReader
