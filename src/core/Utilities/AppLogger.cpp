#include "core/Utilities/AppLogger.h"

#include "core/Platform/Files.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Platform/Log.h"

#include <unicode/regex.h>

#include <atomic>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lumetra {

namespace {

struct Rule {
    const char* pattern;
    const char* replacement;
};

// Applied in order; the output of one rule is the input of the next.
const Rule kRules[] = {
    {"(?i)\\b(?:gh[pousr]_|github_pat_)[A-Za-z0-9_]+", "<token>"},
    {"\\beyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+", "<token>"},
    {"(?i)\\bBearer\\s+[^\\s,;\"]+", "Bearer <token>"},
    // An address can only start where a run of its characters starts (or where the last match ended):
    // the same matches as the plain form, without retrying every position of a long run.
    {"(?:\\G|(?<![A-Za-z0-9._%+-]))[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}", "<email>"},
    {"(?i)(sk|pk|tok|key|bearer|secret)[-_a-z0-9]{8,}", "<token>"},
    {"https?://[^\\s]*?(code|token|verify|auth)[^\\s]*", "<auth-url>"},
};

// Compiled once; each thread gets its own matchers, since an ICU matcher is not shareable.
struct CompiledRules {
    std::vector<std::unique_ptr<icu::RegexPattern>> patterns;
    CompiledRules() {
        for (const auto& rule : kRules) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError;
            std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
                icu::UnicodeString::fromUTF8(rule.pattern), 0, parseError, status));
            patterns.push_back(U_SUCCESS(status) ? std::move(pattern) : nullptr);
        }
    }
};

const CompiledRules& compiledRules() {
    static const CompiledRules rules;
    return rules;
}

std::string timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

} // namespace

namespace {
std::atomic<AppLogger*> startedLogger{nullptr};

// The platform layer's failures belong in the same file; installing the writer starts nothing.
[[maybe_unused]] const bool installedAsPlatformLog =
    (Log::setErrorWriter([](std::string_view message) { AppLogger::shared().error(message); }), true);
} // namespace

AppLogger& AppLogger::shared() {
    static AppLogger* logger = [] {
        auto* made = new AppLogger(); // lives until the process ends
        startedLogger.store(made);
        return made;
    }();
    return *logger;
}

void AppLogger::flushIfStarted() {
    if (AppLogger* logger = startedLogger.load())
        logger->flush();
}

AppLogger::AppLogger() {
    LocalFileStore::ensureDirectories();
}

namespace {

std::string redactPiece(std::string_view text) {
    icu::UnicodeString current =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    const auto& rules = compiledRules();
    for (size_t i = 0; i < rules.patterns.size(); ++i) {
        if (!rules.patterns[i])
            continue;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(rules.patterns[i]->matcher(current, status));
        if (U_FAILURE(status))
            continue;
        icu::UnicodeString replaced =
            matcher->replaceAll(icu::UnicodeString::fromUTF8(kRules[i].replacement), status);
        if (U_SUCCESS(status))
            current = replaced;
    }
    std::string out;
    current.toUTF8String(out);
    return out;
}

} // namespace

std::string AppLogger::redact(std::string_view text) {
    // ICU strings are limited to 2^31 UTF-16 units: redact a huge message in pieces cut at white space,
    // which none of the patterns' credentials contain.
    constexpr size_t kPiece = size_t(1) << 26;
    std::string out;
    while (text.size() > kPiece) {
        size_t cut = text.find_last_of(" \t\r\n", kPiece);
        if (cut == std::string_view::npos || cut == 0)
            cut = kPiece;
        while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            ++cut; // never split a UTF-8 sequence
        out += redactPiece(text.substr(0, cut));
        text.remove_prefix(cut);
    }
    out += redactPiece(text);
    return out;
}

std::string AppLogger::oneLine(std::string_view text) {
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else if (text.substr(i, 2) == "\xC2\x85") { // next line
            out += "\\u0085";
            ++i;
        } else if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") {
            out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029"; // line and paragraph separators
            i += 2;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

void AppLogger::info(std::string_view message) {
    write("INFO", redact(message));
}
void AppLogger::warn(std::string_view message) {
    write("WARN", redact(message));
}

void AppLogger::error(std::string_view message) {
    std::string redacted = redact(message);
    {
        std::lock_guard lock(m_errorLock);
        m_storedError = redacted;
    }
    write("ERROR", std::move(redacted));
}

std::optional<std::string> AppLogger::lastError() const {
    std::lock_guard lock(m_errorLock);
    return m_storedError;
}

void AppLogger::flush() {
    m_queue.sync([] {});
}

void AppLogger::write(const char* level, std::string message) {
    m_queue.async([level, message = std::move(message)] {
        std::string line = "[" + timestamp() + "] " + level + " " + message + "\n";
        // Resolved per line: tests and the app may change HOME, and the folder may come and go.
        auto path = LocalFileStore::baseDirectory() / "logs" / "app.log";
        // Non-blocking: a FIFO there would hold this queue in open() (or in a write once its pipe is
        // full), and every later line would wait behind it. Only a regular file takes the line; anything
        // else loses it, as an unwritable log does.
        int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            struct stat st {};
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
                Files::writeAll(fd, line);
            ::close(fd);
        } else if (errno == ENOENT) {
            Files::writeAtomic(path, line, 0644);
        }
    });
}

} // namespace lumetra
