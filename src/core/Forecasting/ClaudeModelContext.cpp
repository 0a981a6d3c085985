/*
 * Finds the model and effort level of the latest Claude assistant message across the JSONL
 * transcripts under a projects folder. `newest` gathers regular `.jsonl` files sorted by newest
 * modification first, drops any file under a `subagents` folder, keeps at most `kMaxFiles`, and
 * reads each one from its end with `tailContextWith`. That function walks chunks backwards and
 * lines backwards within each chunk, and parses only lines that contain the model key. The latest
 * context found wins, and it is marked mixed when another recent context differs from it in model
 * or effort. One simdjson parser is reused for all files.
 */
#include "core/Forecasting/ClaudeModelContext.h"

#include "core/Platform/Files.h"
#include "core/Platform/Text.h"
#include "core/Utilities/JSONLines.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace lumetra {

namespace {

constexpr std::string_view kModelKey = "\"model\"";
constexpr std::array<std::string_view, 5> kEffortLevels{"low", "medium", "high", "xhigh", "max"};

// Owns one read-only descriptor and closes it on destruction. Copying is deleted so the descriptor
// is closed only once.
class FileHandle {
public:
    explicit FileHandle(const fs::path& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~FileHandle() {
        if (m_fd >= 0)
            ::close(m_fd); // an error on closing changes nothing for a reader
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Loops because `pread` may return fewer bytes than asked. It retries on EINTR, gives false on an
// error or on end of file before `length`, and never moves the descriptor's offset.
bool readFully(int fd, std::uint64_t offset, std::uint64_t length, std::string& out) {
    out.resize(length);
    std::uint64_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Accepts only the five listed levels, after lowercasing, so "High" becomes "high". Any other
// string, or a value that is not a string, gives none.
std::optional<std::string> effortFrom(simdjson::dom::element value) {
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS)
        return std::nullopt;
    std::string lowered = Text::lowercased(text);
    if (std::find(kEffortLevels.begin(), kEffortLevels.end(), lowered) == kEffortLevels.end())
        return std::nullopt;
    return lowered;
}

// The line must be an object of type "assistant" with a non-empty `message.model` and a parseable
// timestamp; missing effort still yields a context.
std::optional<ClaudeModelContext> contextFromLine(simdjson::dom::parser& parser, std::string_view line) {
    simdjson::dom::element root;
    if (parser.parse(line.data(), line.size()).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    simdjson::dom::object object;
    if (root.get_object().get(object) != simdjson::SUCCESS)
        return std::nullopt;
    std::string_view type;
    if (object["type"].get_string().get(type) != simdjson::SUCCESS || type != "assistant")
        return std::nullopt;
    simdjson::dom::object message;
    if (object["message"].get_object().get(message) != simdjson::SUCCESS)
        return std::nullopt;
    std::string_view model;
    if (message["model"].get_string().get(model) != simdjson::SUCCESS || model.empty())
        return std::nullopt;
    std::string_view timestamp;
    if (object["timestamp"].get_string().get(timestamp) != simdjson::SUCCESS)
        return std::nullopt;
    auto at = JSONLines::parseDate(timestamp);
    if (!at)
        return std::nullopt;

    // The first key present decides, whatever its value holds.
    std::optional<std::string> effort;
    simdjson::dom::element value;
    // Example: a `perTurnEffort` of "turbo" gives no effort, even if `effort` holds "high".
    if (object["perTurnEffort"].get(value) == simdjson::SUCCESS) {
        effort = effortFrom(value);
    } else if (object["effort"].get(value) == simdjson::SUCCESS) {
        effort = effortFrom(value);
    } else {
        simdjson::dom::object outputConfig;
        if (message["output_config"].get_object().get(outputConfig) == simdjson::SUCCESS &&
            outputConfig["effort"].get(value) == simdjson::SUCCESS)
            effort = effortFrom(value);
    }
    // `isMixed` starts false; only `newest` sets it.
    return ClaudeModelContext{std::string(model), *at, std::move(effort), false};
}

// Reads at most `kMaxChunks` chunks of `kChunkBytes` each, moving backwards from the end of the
// file, and stops at the first line that yields a context.
std::optional<ClaudeModelContext> tailContextWith(simdjson::dom::parser& parser, const fs::path& file) {
    FileHandle handle(file);
    if (handle.fd() < 0)
        return std::nullopt;
    off_t end = ::lseek(handle.fd(), 0, SEEK_END);
    // An empty file, or a failed seek, gives none.
    if (end <= 0)
        return std::nullopt;
    const auto size = static_cast<std::uint64_t>(end);

    std::string carry; // the start of a line whose beginning lies in an earlier chunk
    std::string chunk;
    std::uint64_t chunkEnd = size;
    for (int index = 0; index < ClaudeModelContext::kMaxChunks && chunkEnd > 0; ++index) {
        std::uint64_t chunkStart =
            chunkEnd > ClaudeModelContext::kChunkBytes ? chunkEnd - ClaudeModelContext::kChunkBytes : 0;
        if (!readFully(handle.fd(), chunkStart, chunkEnd - chunkStart, chunk))
            return std::nullopt;
        // The held-back text from the later chunk continues this chunk's last line, so appending
        // it makes that line whole.
        chunk += carry;
        carry.clear();

        std::string_view text(chunk);
        // Unless at the file's start, text before the first newline may be a line cut by
        // `chunkStart`, so it is held back for the earlier chunk. A chunk with no newline is held
        // back in full, and the held text is dropped when the chunk limit ends the loop.
        if (chunkStart > 0) {
            auto firstFeed = text.find('\n');
            std::size_t held = firstFeed == std::string_view::npos ? text.size() : firstFeed;
            carry.assign(text.substr(0, held));
            text.remove_prefix(held);
        }
        // Walk the lines from the last to the first.
        std::size_t lineEnd = text.size();
        while (lineEnd > 0) {
            // `lineEnd` sits on a newline after the first pass, so each line excludes its newline;
            // empty lines are skipped.
            std::size_t feed = text.rfind('\n', lineEnd - 1);
            std::size_t lineStart = feed == std::string_view::npos ? 0 : feed + 1;
            std::string_view line = text.substr(lineStart, lineEnd - lineStart);
            // A plain substring test spares parsing lines that cannot hold a model.
            if (!line.empty() && line.find(kModelKey) != std::string_view::npos) {
                if (auto context = contextFromLine(parser, line))
                    return context;
            }
            if (feed == std::string_view::npos)
                break;
            lineEnd = feed;
        }
        chunkEnd = chunkStart;
    }
    return std::nullopt;
}

// True when any path component below `folder` is named `subagents`.
bool insideSubagents(const fs::path& file, const fs::path& folder) {
    for (const auto& component : file.lexically_relative(folder))
        if (component == "subagents")
            return true;
    return false;
}

} // namespace

std::optional<ClaudeModelContext> ClaudeModelContext::tailContext(const fs::path& file) {
    simdjson::dom::parser parser;
    return tailContextWith(parser, file);
}

std::optional<ClaudeModelContext> ClaudeModelContext::newest(const fs::path& projectsFolder, Date now) {
    struct Candidate {
        fs::path path;
        Date modified;
    };
    std::vector<Candidate> candidates;
    std::error_code ec;
    // Errors such as a missing folder end the walk quietly, and unreadable folders are skipped.
    fs::recursive_directory_iterator it(projectsFolder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& path = it->path();
        if (path.extension() != ".jsonl")
            continue;
        auto stat = Files::stat(path);
        if (!stat || !stat->regular)
            continue;
        candidates.push_back({path, stat->modified});
    }
    // Sorting before the cap keeps the most recently modified files; `erase_if` keeps this order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });
    std::erase_if(candidates, [&](const Candidate& c) { return insideSubagents(c.path, projectsFolder); });
    if (candidates.size() > kMaxFiles)
        candidates.resize(kMaxFiles);

    simdjson::dom::parser parser;
    std::vector<ClaudeModelContext> found;
    for (const auto& candidate : candidates)
        if (auto context = tailContextWith(parser, candidate.path))
            found.push_back(std::move(*context));
    if (found.empty())
        return std::nullopt;

    // Chosen by message timestamp, not file time. On a tie, the first one found, from the more
    // recently modified file, wins.
    ClaudeModelContext newest = found.front();
    for (const auto& context : found)
        if (context.at > newest.at)
            newest = context;
    // Only contexts from no more than `kMixedWindowSeconds` before `now` are compared; future
    // timestamps are skipped. The newest compares equal to itself, so it never marks itself mixed.
    for (const auto& context : found) {
        double age = secondsBetween(context.at, now);
        if (age < 0 || age > kMixedWindowSeconds)
            continue;
        if (context.id != newest.id || context.effort != newest.effort) {
            newest.isMixed = true;
            break;
        }
    }
    return newest;
}

} // namespace lumetra
