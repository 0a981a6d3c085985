/*
 * Checks DataFolderNoticePresenter, which turns a data-folder problem and a list of failed writes
 * into one notice and into lines for standard error. notice() opens with the folder's sentence.
 * That sentence is reworded when the folder is not writable but the journal still takes appends.
 * It then names a lead failed file, up to three others and a count of the rest, followed by what
 * each failure leaves unsaved. Files the folder sentence already explains are left out.
 * linesToReport() compares the health last reported with the health now and returns only the
 * sentences that are new. A contrast test checks the notice colours against both ends of the
 * background.
 */
#include "core/Presenters/DataFolderNoticePresenter.h"

#include "core/App/UserDefaults.h"
#include "core/Forecasting/ClaudeEffortCalibration.h"
#include "core/Forecasting/ForecastCalibration.h"
#include "core/Forecasting/ForecastLedger.h"
#include "core/Forecasting/PersistedCacheIndex.h"
#include "core/Forecasting/UsageHistory.h"
#include "core/Providers/Claude/ClaudeEstimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace lumetra;
using Problem = LocalFileStore::FolderProblem;
using Failure = WriteOutcomes::Failure;

namespace {

// Every path in these cases is built from this folder. The expected sentences spell it out in
// full, so changing it means changing them as well.
const std::string kFolder = "/home/ada/.local/share/Lumetra";

// The file itself refused the write: both paths are the file, and the error number is 0, so the
// reason string carries the whole explanation.
Failure fileFailure(const std::string& name, const std::string& reason) {
    return {kFolder + "/" + name, kFolder + "/" + name, reason, 0};
}
// The folder stopped the write: the second path is the folder and the error is EACCES. The
// accounts case shows this is worded as "could not be written: <folder> is not writable".
Failure folderFailure(const std::string& name, const std::string& reason = "is not writable") {
    return {kFolder + "/" + name, kFolder, reason, EACCES};
}

// WCAG relative luminance of an opaque sRGB colour.
double luminance(const RgbaColour& c) {
    // Converts an sRGB channel in the range 0 to 1 to linear light, using a straight line below
    // the threshold and a power curve above it.
    const auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

// `top` laid over the opaque `base`.
RgbaColour over(const RgbaColour& top, const RgbaColour& base) {
    // The top colour, made opaque, is blended into base by top's own alpha. The result is forced
    // opaque so that luminance() never sees a translucent colour.
    return base.blended(top.withAlpha(1), top.alpha).withAlpha(1);
}

double contrast(const RgbaColour& a, const RgbaColour& b) {
    const double la = luminance(a), lb = luminance(b);
    // The ratio runs from 1 for equal colours to 21 for black on white, since (1 + 0.05) / (0 +
    // 0.05) = 21. The 0.05 keeps black from dividing by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TEST(DataFolderNoticePresenter, NamesTheFolderAndTheReasonAndSaysNothingIsKept) {
    // No folder problem and no failures give no notice at all.
    EXPECT_EQ(DataFolderNoticePresenter::notice(std::nullopt), std::nullopt)
        << "a usable folder shows nothing";

    struct Case {
        std::string reason;
        std::string text;
    };
    // Each reason is placed verbatim after the folder path, so any wording reads as one sentence,
    // even one that holds a second path. The tail about what is not kept is the same for every
    // reason.
    const Case cases[] = {
        {"is a file, not a folder",
         "The data folder /home/ada/.local/share/Lumetra is a file, not a folder. Nothing will be kept: "
         "settings changes and quota readings are not saved."},
        {"is not writable",
         "The data folder /home/ada/.local/share/Lumetra is not writable. Nothing will be kept: settings "
         "changes and quota readings are not saved."},
        {"belongs to another user",
         "The data folder /home/ada/.local/share/Lumetra belongs to another user. Nothing will be kept: "
         "settings changes and quota readings are not saved."},
        {"cannot be made: /home/ada is not writable",
         "The data folder /home/ada/.local/share/Lumetra cannot be made: /home/ada is not writable. Nothing "
         "will be kept: settings changes and quota readings are not saved."},
        {"is on a read-only file system",
         "The data folder /home/ada/.local/share/Lumetra is on a read-only file system. Nothing will be "
         "kept: settings changes and quota readings are not saved."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const auto notice = DataFolderNoticePresenter::notice(Problem{kFolder, c.reason});
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->text, c.text);
        // The symbol is the same whatever the reason.
        EXPECT_EQ(notice->symbol, "exclamationmark.triangle.fill");
    }
}

TEST(DataFolderNoticePresenter, TextAndSymbolReadOnTheWashOverEitherEndOfTheBackground) {
    const auto notice = DataFolderNoticePresenter::notice(Problem{kFolder, "is not writable"});
    ASSERT_TRUE(notice);
    for (const RgbaColour& base : {Palette::backgroundTop, Palette::backgroundBottom}) {
        // The fill is first laid over each end of the background, and text and symbol are then
        // laid over that wash. The check therefore matches what is drawn, whatever the fill's
        // alpha.
        const RgbaColour wash = over(notice->fill, base);
        EXPECT_GE(contrast(over(notice->textColour, wash), wash), 4.5);
        // The symbol is not text, but it carries the warning: it reads at least as well as large text.
        EXPECT_GE(contrast(over(notice->symbolColour, wash), wash), 3.0);
    }
}

TEST(DataFolderNoticePresenter, AReadOnlyFolderWhoseJournalTakesAppendsSaysReadingsAreStillKept) {
    // The third member marks a journal that still takes appends. With it false, the folder
    // sentence says nothing is kept.
    const Problem readOnly{kFolder, "is not writable", true};
    const std::string line = "The data folder /home/ada/.local/share/Lumetra is not writable. ";
    struct Case {
        const char* name;
        Problem problem;
        std::vector<Failure> failures;
        std::string text;
    };
    // Folder failures for settings, accounts and the ledger add nothing, because the reworded
    // folder sentence already covers them. A failure on the journal's lock turns the sentence back
    // to "nothing will be kept" and names that file after it.
    const Case cases[] = {
        {"the journal takes appends",
         readOnly,
         {},
         line + "Settings changes, remembered accounts and forecast records are not saved; quota readings "
                "still are."},
        {"the saves it stops are its own to explain",
         readOnly,
         {folderFailure("settings.json"), folderFailure("accounts.json"),
          folderFailure("forecast-ledger.json")},
         line + "Settings changes, remembered accounts and forecast records are not saved; quota readings "
                "still are."},
        {"the journal has stopped taking appends too",
         readOnly,
         {folderFailure("settings.json"), fileFailure("snapshots.ndjson.lock", "belongs to another user")},
         line + "Nothing will be kept: settings changes and quota readings are not saved. "
                "/home/ada/.local/share/Lumetra/snapshots.ndjson.lock belongs to another user."},
        {"no journal to append to",
         Problem{kFolder, "is not writable", false},
         {},
         line + "Nothing will be kept: settings changes and quota readings are not saved."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The two-argument form takes the folder problem together with the per-file failures.
        const auto notice = DataFolderNoticePresenter::notice(c.problem, c.failures);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->text, c.text);
    }
}

TEST(DataFolderNoticePresenter, AFileThatCouldNotBeWrittenIsNamedWithItsReasonAndWhatIsNotKept) {
    const std::string at = kFolder + "/";
    const std::string full = "could not be written: the disk is full";
    struct Case {
        const char* name;
        std::vector<Failure> failures;
        std::optional<std::string> text;
    };
    // The lead file follows a fixed rank, with the journal first, not the order of failure. Given
    // history, ledger, settings, journal, the text leads with snapshots.ndjson and lists the rest
    // reversed. The sentences on what is lost follow the same rank. A file with no known use falls
    // back to "Changes to <name> are not saved", and an export failure gives no notice here.
    const Case cases[] = {
        {"none", {}, std::nullopt},
        {"another user's settings",
         {fileFailure("settings.json", "belongs to another user")},
         at + "settings.json belongs to another user. Settings changes are not saved."},
        {"the journal's lock",
         {fileFailure("snapshots.ndjson.lock", "belongs to another user")},
         at + "snapshots.ndjson.lock belongs to another user. Quota readings are held in memory and written "
              "once the journal takes writes again."},
        {"the journal itself",
         {fileFailure("snapshots.ndjson", "is not writable")},
         at + "snapshots.ndjson is not writable. Quota readings are held in memory and written once the "
              "journal takes writes again."},
        {"remembered accounts stopped by their folder",
         {folderFailure("accounts.json")},
         at + "accounts.json could not be written: " + kFolder +
             " is not writable. Remembered accounts are "
             "not saved."},
        {"the history cache is only read again",
         {fileFailure("usage-history-cache.json", full), fileFailure("usage-history-cache.bin", full)},
         at + "usage-history-cache.json could not be written: the disk is full. Also not written: "
              "usage-history-cache.bin. The token history is read again from the transcripts at each start."},
        {"a singular thing",
         {fileFailure("copilot-quota-state.json", full)},
         at +
             "copilot-quota-state.json could not be written: the disk is full. Copilot's last quota check is "
             "not saved."},
        {"a full disk: the journal first, whatever failed first",
         {fileFailure("usage-history-cache.json", full), fileFailure("forecast-ledger.json", full),
          fileFailure("settings.json", full), fileFailure("snapshots.ndjson", full)},
         at + "snapshots.ndjson could not be written: the disk is full. Also not written: settings.json, "
              "forecast-ledger.json and usage-history-cache.json. Quota readings are held in memory and "
              "written once the journal takes writes again. Settings changes and forecast records are not "
              "saved. The token history is read again from the transcripts at each start."},
        {"many: three named, the rest counted",
         {fileFailure("user-defaults.json", full), fileFailure("claude-anchor.json", full),
          fileFailure("forecast-calibration.json", full), fileFailure("forecast-accuracy.json", full),
          fileFailure("accounts.json", full), fileFailure("claude-effort-rates.json", full)},
         at + "accounts.json could not be written: the disk is full. Also not written: "
              "forecast-calibration.json, forecast-accuracy.json, claude-anchor.json and 2 more files. "
              "Remembered accounts, forecast corrections, the anchor of Claude's estimates, Claude's effort "
              "rates and the record of usage pings sent are not saved."},
        {"a file of no known use",
         {fileFailure("notes.json", "is not writable")},
         at + "notes.json is not writable. Changes to notes.json are not saved."},
        {"the export is told where it was asked for",
         {fileFailure("lumetra-export.csv", full)},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto notice = DataFolderNoticePresenter::notice(std::nullopt, c.failures);
        // Presence is compared first, so *c.text below is only read when a notice was expected.
        // The streamed text shows any notice that was not expected.
        ASSERT_EQ(notice.has_value(), c.text.has_value()) << (notice ? notice->text : "");
        if (notice) {
            EXPECT_EQ(notice->text, *c.text);
        }
    }
}

TEST(DataFolderNoticePresenter, EveryFileTheAppWritesHasItsOwnWords) {
    // Every file name the app writes. Several are taken from their owners' constants, so the check
    // follows a renamed file.
    const std::string names[] = {
        "snapshots.ndjson",
        "snapshots.ndjson.lock",
        "settings.json",
        "accounts.json",
        ForecastLedger::kFileName,
        ForecastCalibration::kFileName,
        ForecastCalibration::kSamplesFileName,
        std::string(ClaudeEstimator::kAnchorFileName),
        std::string(ClaudeEffortCalibration::kFileName),
        "copilot-quota-state.json",
        UserDefaults::kFileName,
        UsageHistory::kCacheFileName,
        PersistedCacheIndex::kFileName,
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const std::string line = DataFolderNoticePresenter::failureLine(fileFailure(name, "is not writable"));
        // "Changes to" is the fallback wording for unknown files. Its absence shows each name has
        // a sentence of its own.
        EXPECT_EQ(line.find("Changes to"), std::string::npos) << line;
        // rfind from position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(line.rfind(kFolder + "/" + name + " is not writable. ", 0), 0u) << line;
    }
}

// linesToReport receives the health last reported and the health now. It returns a sentence for
// each problem that appears or changes its words, and nothing for problems that stand or go away.
TEST(DataFolderNoticePresenter, StandardErrorHearsOfEachProblemOnceAsItAppears) {
    const Problem file{kFolder, "is a file, not a folder"};
    const Problem readOnly{kFolder, "is not writable"};
    const Problem appendsOnly{kFolder, "is not writable", true};
    const std::string fileLine = DataFolderNoticePresenter::notice(file)->text;
    const std::string appendsLine = DataFolderNoticePresenter::notice(appendsOnly)->text;
    const std::string noJournalLine = DataFolderNoticePresenter::notice(readOnly)->text;
    const std::string full = "could not be written: the disk is full";
    const Failure settings = fileFailure("settings.json", full);
    const Failure journal = fileFailure("snapshots.ndjson", full);
    const std::string settingsLine = kFolder + "/settings.json " + full + ". Settings changes are not saved.";
    const std::string journalLine = kFolder + "/snapshots.ndjson " + full +
                                    ". Quota readings are held in memory and written once the journal takes "
                                    "writes again.";
    // Same file and reason with a different error number. The case below shows that the words, not
    // the number, decide whether a failure is new.
    Failure settingsOtherErrno = settings;
    settingsOtherErrno.error = EDQUOT;
    struct Case {
        const char* name;
        DataFolderHealth reported;
        DataFolderHealth now;
        std::vector<std::string> lines;
    };
    // A folder problem that changes its reason is told again. A failure that goes and then comes
    // back is also told again. When only the new failure is listed, earlier ones are not repeated.
    const Case cases[] = {
        {"usable throughout", {}, {}, {}},
        {"appears", {}, {file, {}}, {fileLine}},
        {"still stands", {file, {}}, {file, {}}, {}},
        {"changes", {readOnly, {}}, {file, {}}, {fileLine}},
        {"goes", {file, {}}, {}, {}},
        {"a file fails", {}, {std::nullopt, {settings}}, {settingsLine}},
        {"another joins it: only the new one",
         {std::nullopt, {settings}},
         {std::nullopt, {settings, journal}},
         {journalLine}},
        {"the same words for another error number",
         {std::nullopt, {settings}},
         {std::nullopt, {settingsOtherErrno}},
         {}},
        {"one goes", {std::nullopt, {settings, journal}}, {std::nullopt, {journal}}, {}},
        {"and comes back", {std::nullopt, {journal}}, {std::nullopt, {journal, settings}}, {settingsLine}},
        {"what the folder explains is not told again",
         {},
         {appendsOnly, {folderFailure("settings.json"), folderFailure("accounts.json")}},
         {appendsLine}},
        {"the journal stops too: the folder's words change",
         {appendsOnly, {}},
         {appendsOnly, {folderFailure("snapshots.ndjson")}},
         {noJournalLine}},
        {"the export fails", {}, {std::nullopt, {fileFailure("lumetra-export.csv", full)}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DataFolderNoticePresenter::linesToReport(c.reported, c.now), c.lines);
    }
}
