#include "core/Utilities/AppLogger.h"
#include "core/Platform/LocalFileStore.h"
#include "support/TempHome.h"
#include "support/UnusualFiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

using namespace lumetra;
using lumetra::testing::readText;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

namespace {

fs::path logFile(const TempHome& home) {
    return home.dataFolder() / "logs" / "app.log";
}

// "[yyyy-MM-dd HH:mm:ss] " at the start of `line`.
bool hasDatePrefix(std::string_view line) {
    const std::string_view shape = "[dddd-dd-dd dd:dd:dd] ";
    if (line.size() < shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        bool digit = std::isdigit(static_cast<unsigned char>(line[i]));
        if (shape[i] == 'd' ? !digit : line[i] != shape[i])
            return false;
    }
    return true;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the log must end with a line feed";
    return out;
}

} // namespace

TEST(AppLogger, RedactsCredentialsInRuleOrder) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        {"plain words stay", "plain words stay"},
        {"token ghp_abcDEF123_xyz here", "token <token> here"},
        {"GHO_abc and Github_Pat_11AB_cd", "<token> and <token>"},
        {"xghp_abc", "xghp_abc"}, // no word boundary before the prefix
        {"Authorization: Bearer eyJhbGciOi.eyJzdWIi.c2lnbmF0dXJl", "Authorization: Bearer <token>"},
        {"jwt eyJhbGciOi.eyJzdWIi.c2ln-_9 end", "jwt <token> end"},
        {"bearer abc.def;x", "Bearer <token>;x"},
        {"BEARER\tq1w2e3,\"n\"", "Bearer <token>,\"n\""},
        {"mail jane.doe+tag@example.co.uk now", "mail <email> now"},
        {"a@b.co1x@d.org", "<email><email>"}, // the second address starts where the first ended
        {"x@y@example.com", "x@<email>"},
        {"user@localhost", "user@localhost"},
        {"keyboard_layout", "<token>"},
        {"desktop_session_id", "de<token>"},
        {"tokenizer", "tokenizer"},
        {"key sk-ant-api03-abcdefgh", "key <token>"},
        {"SECRET_VALUE_1", "<token>"},
        {"open https://example.com/oauth/authorize?x=1 next", "open <auth-url> next"},
        {"see http://host/verify", "see <auth-url>"},
        {"docs at https://example.com/docs stay", "docs at https://example.com/docs stay"},
        {"HTTPS://EXAMPLE.COM/AUTH", "HTTPS://EXAMPLE.COM/AUTH"},
        {"invalid \xFF byte", "invalid \xEF\xBF\xBD byte"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppLogger::redact(c.input), c.expected) << c.input;
}

TEST(AppLogger, OneLineEscapesWhatWouldBreakALine) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"plain \xC3\xA9 words", "plain \xC3\xA9 words"},
        {"a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
        {std::string("nul\0bell\x07"
                     "del\x7F",
                     13),
         "nul\\x00bell\\x07del\\x7f"},
        {"esc\x1B[31m", "esc\\x1b[31m"},
        {"next\xC2\x85line\xE2\x80\xA8"
         "para\xE2\x80\xA9"
         "end",
         "next\\u0085line\\u2028para\\u2029end"},
        {"cut \xE2\x80", "cut \xE2\x80"}, // an unfinished sequence is left to the redaction's repair
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppLogger::oneLine(c.input), c.expected) << c.input;
}

TEST(AppLogger, WritesOneDatedLinePerMessage) {
    TempHome home;
    LocalFileStore::ensureDirectories();
    auto& log = AppLogger::shared();
    ASSERT_FALSE(fs::exists(logFile(home)));

    log.info("first ghp_secret123");
    log.flush();
    auto first = lines(readText(logFile(home)));
    ASSERT_EQ(first.size(), 1u); // the first line creates the file holding exactly that line
    EXPECT_TRUE(hasDatePrefix(first[0])) << first[0];
    EXPECT_EQ(first[0].substr(22), "INFO first <token>");

    log.info("");
    log.warn("two\nlines");
    log.error("first failure for a@b.io");
    log.error("second failure");
    log.flush();
    auto all = lines(readText(logFile(home)));
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[1].substr(22), "INFO "); // an empty message still has the blank after the level
    EXPECT_EQ(all[2].substr(22), "WARN two");
    EXPECT_EQ(all[3], "lines"); // only the first physical line carries date and level
    EXPECT_EQ(all[4].substr(22), "ERROR first failure for <email>");
    EXPECT_EQ(all[5].substr(22), "ERROR second failure");
    for (size_t i : {1, 2, 4, 5})
        EXPECT_TRUE(hasDatePrefix(all[i])) << all[i];
    EXPECT_EQ(log.lastError(), "second failure");

    log.info("not an error");
    log.error("Bearer abc.def.ghi failed");
    EXPECT_EQ(log.lastError(), "Bearer <token> failed"); // stored redacted, before the line is written
}

TEST(AppLogger, UnwritableLogFolderLosesLinesQuietly) {
    TempHome home;
    LocalFileStore::ensureDirectories();
    fs::remove(home.dataFolder() / "logs");
    std::ofstream(home.dataFolder() / "logs") << "a file where the folder should be";
    AppLogger::shared().error("lost");
    AppLogger::shared().flush();
    EXPECT_EQ(AppLogger::shared().lastError(), "lost");
    EXPECT_EQ(readText(home.dataFolder() / "logs"), "a file where the folder should be");
}

TEST(AppLogger, LongMessagesAreRedactedPromptly) {
    TempHome home;
    LocalFileStore::ensureDirectories();
    std::string message = "start ghp_abc " + std::string(8 << 20, 'x') + " end someone@example.com";
    AppLogger::shared().warn(message);
    AppLogger::shared().flush();
    std::string text = readText(logFile(home));
    EXPECT_EQ(text.substr(22, 20), "WARN start <token> x");
    EXPECT_TRUE(text.ends_with(" end <email>\n"));
}

// A FIFO where the log belongs, with nobody reading it or with a reader that never reads: the logger
// neither waits in open() nor fills the pipe and waits in write(), so later lines do not queue up behind
// it. The lines are lost, as with any log that cannot be written, and the FIFO stays.
TEST(AppLogger, FifoInPlaceOfTheLogTakesNoLinesAndHoldsNothingUp) {
    using namespace lumetra::testing;
    TempHome home;
    LocalFileStore::ensureDirectories();
    makeSpecialFile(SpecialFile::fifo, logFile(home));
    const std::string line(200, 'x'); // a few hundred of these are more than a pipe holds
    for (bool reader : {false, true}) {
        const int readEnd = reader ? ::open(logFile(home).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        EXPECT_TRUE(finishesWithin(
            [&] {
                for (int i = 0; i < 1000; ++i)
                    AppLogger::shared().info(line);
                AppLogger::shared().flush();
            },
            {logFile(home)}))
            << (reader ? "with a reader" : "without a reader");
        if (readEnd >= 0) {
            char byte;
            EXPECT_LE(::read(readEnd, &byte, 1), 0) << "nothing was written into the pipe";
            ::close(readEnd);
        }
    }
    EXPECT_EQ(kindAt(logFile(home)), "fifo");
}
