#pragma once

#include "core/Platform/SerialQueue.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace lumetra {

// The one process-wide logger: "logs/app.log" in the data folder, one line per message, written on its
// own queue. Messages are redacted (tokens, bearer credentials, e-mail addresses, authorisation URLs)
// on the caller's thread before anything else sees them.
class AppLogger final {
public:
    static AppLogger& shared();

    void info(std::string_view message);
    void warn(std::string_view message);
    void error(std::string_view message);
    // The redacted text of the most recent error, if any.
    std::optional<std::string> lastError() const;
    static std::string redact(std::string_view text);
    // `text` as one printable line: line breaks, tabs and other control characters written as escapes
    // ("\\n", "\\x01", "\\u2028"), so that text from outside cannot end a log line and forge the next.
    static std::string oneLine(std::string_view text);
    // Waits until every queued line is written (tests and orderly shutdown).
    void flush();
    // The same for the shared logger, when anything has used it; starts nothing (no data folder).
    static void flushIfStarted();

private:
    AppLogger();
    void write(const char* level, std::string message);

    SerialQueue m_queue{"lumetra.logger"};
    mutable std::mutex m_errorLock;
    std::optional<std::string> m_storedError;
};

} // namespace lumetra
