/*
 * Tests three settings-section presenters: the data section model built from settings, screen
 * flags and a home folder; the feedback mail text and its percent encoding; and the diagnostics
 * rows and last-update line. The data tests drive SettingsScreenFlags through export and reset
 * attempts, including a numbered reveal handshake. In that handshake, the exported line appears
 * only once a file manager answer, or the end of the wait, arrives for the current export number.
 * Each model call reads the flags as they stand at that moment, so the tests interleave flag
 * changes with model calls to check each stage.
 */
#include "core/Presenters/DataSectionPresenter.h"
#include "core/Presenters/DiagnosticsSectionPresenter.h"
#include "core/Presenters/FeedbackSectionPresenter.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace lumetra;
using namespace std::chrono_literals;

namespace {

// Records both a failed export, whose callback returns no path, and a failed reset. The reset is
// chosen without a preceding requestHistoryReset and is still recorded, as the live model below
// shows.
SettingsScreenFlags failedFlags() {
    SettingsScreenFlags flags;
    flags.exportHistory([] { return std::nullopt; });
    flags.choose(
        SettingsScreenFlags::ResetChoice::reset, [] { return std::filesystem::path("/x.csv"); },
        [] { return false; });
    return flags;
}

} // namespace

TEST(DataSectionPresenter, DemoModeHidesExportAdvancedAndFailuresWhichComeBackAfterIt) {
    const SettingsScreenFlags failed = failedFlags();
    AppSettings settings;
    settings.retentionDays = 30;

    // In demo mode both failures and the history controls are hidden, even though the flags still
    // record the failures.
    settings.demoMode = true;
    const DataSectionModel demo = DataSectionPresenter::model(settings, failed, "/home/u");
    EXPECT_TRUE(demo.demoMode);
    EXPECT_FALSE(demo.showsHistoryControls);
    EXPECT_FALSE(demo.showsExportFailure);
    EXPECT_FALSE(demo.showsResetFailure);

    settings.demoMode = false;
    const DataSectionModel live = DataSectionPresenter::model(settings, failed, "/home/u");
    EXPECT_TRUE(live.showsHistoryControls);
    EXPECT_TRUE(live.showsExportFailure);
    EXPECT_TRUE(live.showsResetFailure);
    EXPECT_EQ(live.retention, "Readings older than 30 days are automatically removed.");

    // Default flags carry no failure, so both failure lines stay off.
    const DataSectionModel fresh = DataSectionPresenter::model(settings, SettingsScreenFlags{}, "/home/u");
    EXPECT_FALSE(fresh.showsExportFailure);
    EXPECT_FALSE(fresh.showsResetFailure);
}

TEST(DataSectionPresenter, AnExportNamesItsFileAndSaysWhenTheFileManagerCouldNotShowIt) {
    const std::filesystem::path home = "/home/u";
    const std::filesystem::path file = "/home/u/.local/share/Lumetra/lumetra-export.csv";
    AppSettings settings;
    SettingsScreenFlags flags;
    // Before any export there is no exported line.
    EXPECT_EQ(DataSectionPresenter::model(settings, flags, home).exported, std::nullopt);

    // The line waits for the file manager's answer, to be told once and whole.
    flags.exportHistory([&] { return file; });
    // exportNumber identifies the latest export; reveal answers and the ends of waits are matched
    // against this number.
    const std::uint64_t first = flags.exportNumber();
    DataSectionModel model = DataSectionPresenter::model(settings, flags, home);
    // A successful export first waits for the reveal, so neither a line nor a failure is shown
    // yet.
    EXPECT_TRUE(flags.exportAwaitingReveal());
    EXPECT_EQ(model.exported, std::nullopt);
    EXPECT_FALSE(model.showsExportFailure);
    // A false answer for this export number appends the couldn't-show sentence, and the path under
    // the home folder is shown with a leading ~.
    flags.exportRevealed(first, false);
    EXPECT_EQ(
        DataSectionPresenter::model(settings, flags, home).exported,
        "Exported to ~/.local/share/Lumetra/lumetra-export.csv. Couldn\u2019t show it in a file manager.");

    // One that does not answer in time: the line tells what is known, and the late answer is added.
    flags.exportHistory([&] { return file; });
    const std::uint64_t second = flags.exportNumber();
    // Ending the wait for the older number leaves the second export still waiting.
    flags.exportRevealWaitOver(first);
    EXPECT_EQ(DataSectionPresenter::model(settings, flags, home).exported, std::nullopt)
        << "the end of an earlier export's wait is not this one's";
    flags.exportRevealWaitOver(second);
    model = DataSectionPresenter::model(settings, flags, home);
    // Once the wait is over, the line is shown without the reveal sentence, and the full path is
    // kept separately in exportedPath.
    EXPECT_EQ(model.exported, "Exported to ~/.local/share/Lumetra/lumetra-export.csv.");
    EXPECT_EQ(model.exportedPath, file.string());
    // An answer that arrives after the wait still updates the line by adding the sentence.
    flags.exportRevealed(second, false);
    EXPECT_EQ(
        DataSectionPresenter::model(settings, flags, home).exported,
        "Exported to ~/.local/share/Lumetra/lumetra-export.csv. Couldn\u2019t show it in a file manager.");

    // A file manager that answers at once, before the export returns, and a late answer to an earlier
    // export, which is dropped.
    flags.exportHistory([&] {
        // exportNumber already names the new export while its callback runs, so an answer given
        // inside the callback is matched to it and kept.
        flags.exportRevealed(flags.exportNumber(), false);
        return file;
    });
    EXPECT_TRUE(flags.exportRevealFailed());
    flags.exportHistory([&] { return file; });
    // A late false answer for the first export is dropped, leaving the new export without a reveal
    // failure.
    flags.exportRevealed(first, false);
    EXPECT_FALSE(flags.exportRevealFailed());
    // A true answer for the current number shows the plain line without the extra sentence.
    flags.exportRevealed(flags.exportNumber(), true);
    EXPECT_EQ(DataSectionPresenter::model(settings, flags, home).exported,
              "Exported to ~/.local/share/Lumetra/lumetra-export.csv.");

    // A failed export takes the line away for the failure's; demo mode hides both.
    flags.exportHistory([] { return std::nullopt; });
    // A failed export replaces the previous line with the failure.
    model = DataSectionPresenter::model(settings, flags, home);
    EXPECT_EQ(model.exported, std::nullopt);
    EXPECT_TRUE(model.showsExportFailure);
    flags.exportHistory([&] { return file; });
    settings.demoMode = true;
    EXPECT_EQ(DataSectionPresenter::model(settings, flags, home).exported, std::nullopt);
}

TEST(DataSectionPresenter, AFileOutsideTheHomeFolderIsNamedWhole) {
    struct Case {
        const char* file;
        const char* home;
        const char* shown;
    };
    // The home folder is shortened to ~ only when it matches whole leading path components.
    // /home/user2 is not under /home/u, and an empty home leaves every path whole.
    for (const Case& c :
         {Case{"/home/u/x.csv", "/home/u", "~/x.csv"}, Case{"/srv/data/x.csv", "/home/u", "/srv/data/x.csv"},
          Case{"/home/user2/x.csv", "/home/u", "/home/user2/x.csv"},
          Case{"/home/u/x.csv", "", "/home/u/x.csv"}}) {
        SCOPED_TRACE(c.file);
        // With false as the last argument, no couldn't-show sentence is added.
        EXPECT_EQ(DataSectionPresenter::exported(c.file, c.home, false),
                  std::string("Exported to ") + c.shown + ".");
    }
}

TEST(FeedbackSectionPresenter, MessageNamesTheVersionOrAQuestionMark) {
    EXPECT_EQ(FeedbackSectionPresenter::subject("1.4.2"), "Lumetra feedback (v1.4.2)");
    // An empty version becomes a question mark, in the subject and in the body alike.
    EXPECT_EQ(FeedbackSectionPresenter::subject(""), "Lumetra feedback (v?)");
    // The body is a fixed prompt, two blank lines, a separator, and a line joining the version and
    // the system name with a middle dot.
    EXPECT_EQ(
        FeedbackSectionPresenter::body("", "Debian GNU/Linux 12 (bookworm)"),
        "What happened, or what you'd like next:\n\n\n---\nApp v? \u00b7 Debian GNU/Linux 12 (bookworm)");
}

TEST(FeedbackSectionPresenter, EncodingKeepsQueryCharactersButNotFieldBreakers) {
    struct Case {
        const char* text;
        const char* encoded;
    };
    // The marks in the fourth case pass unchanged. Space, newline, &, =, +, # and % are always
    // percent-encoded. Non-ASCII text is encoded byte by byte as UTF-8, so the middle dot becomes
    // %C2%B7.
    const Case cases[] = {
        {"a b", "a%20b"},
        {"line\nnext", "line%0Anext"},
        {"App v1 \u00b7 Linux", "App%20v1%20%C2%B7%20Linux"},
        // Allowed in a query, so left as they are.
        {"(v1),it's:a-b_c.d~e/f?g@h", "(v1),it's:a-b_c.d~e/f?g@h"},
        // Each would end or split the field, or turn into a space: always encoded.
        {"x&cc=them@example.org", "x%26cc%3Dthem@example.org"},
        {"C++ #1", "C%2B%2B%20%231"},
        {"100%", "100%25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeedbackSectionPresenter::percentEncoded(c.text), c.encoded) << c.text;
}

TEST(FeedbackSectionPresenter, MailLinkCarriesAddressSubjectAndBody) {
    EXPECT_EQ(FeedbackSectionPresenter::mailLink("feedback@example.org", "0.1.0", "Ubuntu 24.04 LTS"),
              "mailto:feedback@example.org?subject=Lumetra%20feedback%20(v0.1.0)"
              "&body=What%20happened,%20or%20what%20you'd%20like%20next:%0A%0A%0A---%0A"
              "App%20v0.1.0%20%C2%B7%20Ubuntu%2024.04%20LTS");
    // A system string with query delimiters stays inside the body.
    const std::string link = FeedbackSectionPresenter::mailLink("me@example.org", "2", "R&D build=7+x #3");
    // The first & must open the body field and the first = must follow subject; the encoded system
    // string is then looked up whole.
    EXPECT_EQ(link.find('&'), link.find("&body="));
    EXPECT_EQ(link.find('='), link.find("=Lumetra"));
    EXPECT_NE(link.find("R%26D%20build%3D7%2Bx%20%233"), std::string::npos);
}

TEST(DiagnosticsSectionPresenter, RowsForEnabledProvidersWithHealthInOrder) {
    const auto record = [](ProviderHealth::State state, std::string detail) {
        ProviderHealth health;
        health.state = state;
        health.detail = std::move(detail);
        return health;
    };
    // Rows follow the order of the enabled list and skip enabled providers that have no health
    // record. Records for providers that are not enabled are ignored. An empty detail leaves only
    // the state; otherwise the state and detail are joined with a middle dot.
    const std::map<Provider, ProviderHealth> health{
        {Provider::claude, record(ProviderHealth::State::connected, "Pro plan")},
        {Provider::grok, record(ProviderHealth::State::error, "HTTP 500")},
        {Provider::copilot, record(ProviderHealth::State::idle, "")},
    };
    // Codex is enabled without a record; Grok has a record but is not enabled.
    const auto model = DiagnosticsSectionPresenter::model(
        {Provider::codex, Provider::claude, Provider::copilot}, health, std::nullopt, "UTC");
    const std::vector<DiagnosticsRow> rows{{"Claude Code", "connected \u00b7 Pro plan"},
                                           {"GitHub Copilot", "idle"}};
    EXPECT_EQ(model.rows, rows);
    // Without a refresh time there is no last-update line.
    EXPECT_EQ(model.lastUpdate, std::nullopt);

    const Date refreshed = std::chrono::sys_days(std::chrono::year(2026) / 3 / 14) + 9h + 5min;
    // The refresh at 09:05 UTC is shown as 10:05 local time in the given zone.
    EXPECT_EQ(DiagnosticsSectionPresenter::model({}, health, refreshed, "Europe/Berlin").lastUpdate,
              "Last update: 10:05");
}
