/*
 * Tests SettingsScreenFlags, which puts history reset behind a confirmation and records export and
 * reset failures, together with the SettingsScreenPresenter lists of section titles and provider
 * switches. The Outcomes helper passes counting callbacks into choose, so each test can see which
 * work a confirmation choice ran and make that work succeed or fail. The flag tests follow the
 * order the flags need: requestHistoryReset opens the confirmation, and choose then ends it.
 */
#include "core/Presenters/SettingsScreenPresenter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace lumetra;

namespace {

using Choice = SettingsScreenFlags::ResetChoice;

// Counts the calls behind the confirmation and answers as told.
struct Outcomes {
    // These two flags decide whether the export and reset callbacks succeed, and a test may flip
    // them between choices.
    bool exportWorks = true;
    bool resetWorks = true;
    int exports = 0;
    int resets = 0;

    void choose(SettingsScreenFlags& flags, Choice choice) {
        flags.choose(
            choice,
            [this] {
                ++exports;
                // A successful export returns a fixed path; a failed one returns no path.
                return exportWorks ? std::optional<std::filesystem::path>("/x.csv") : std::nullopt;
            },
            [this] { return ++resets, resetWorks; });
    }
};

} // namespace

TEST(SettingsScreenFlags, EachConfirmationButtonEndsItAndDoesOnlyItsOwnWork) {
    struct Case {
        Choice choice;
        bool works;
        int exports, resets;
        bool exportFailed, resetFailed;
    };
    for (const Case& c :
         {Case{Choice::cancel, false, 0, 0, false, false}, Case{Choice::exportCSV, true, 1, 0, false, false},
          Case{Choice::exportCSV, false, 1, 0, true, false}, Case{Choice::reset, true, 0, 1, false, false},
          Case{Choice::reset, false, 0, 1, false, true}}) {
        // Choice times two plus success gives each case its own trace number.
        SCOPED_TRACE(int(c.choice) * 2 + int(c.works));
        SettingsScreenFlags flags;
        EXPECT_FALSE(flags.confirmingHistoryReset());
        flags.requestHistoryReset();
        EXPECT_TRUE(flags.confirmingHistoryReset());
        // Aggregate order sets exportWorks and then resetWorks, both to the case's works value.
        Outcomes outcomes{c.works, c.works};
        outcomes.choose(flags, c.choice);
        // Every choice, cancel included, closes the confirmation.
        EXPECT_FALSE(flags.confirmingHistoryReset());
        EXPECT_EQ(outcomes.exports, c.exports);
        EXPECT_EQ(outcomes.resets, c.resets);
        // Only the failure of the chosen kind is recorded; cancel records neither.
        EXPECT_EQ(flags.historyExportFailed(), c.exportFailed);
        EXPECT_EQ(flags.historyResetFailed(), c.resetFailed);
        // Each reset is counted, so that each outcome is told, the same one again too.
        EXPECT_EQ(flags.resetNumber(), std::uint64_t(c.resets));
    }
}

TEST(SettingsScreenFlags, AnOutcomeLastsUntilTheNextAttemptOfItsKind) {
    SettingsScreenFlags flags;
    Outcomes outcomes{false, false};
    flags.requestHistoryReset();
    outcomes.choose(flags, Choice::reset);
    // exportHistory runs outside the confirmation and records the export failure on its own.
    flags.exportHistory([] { return std::nullopt; });
    ASSERT_TRUE(flags.historyResetFailed());
    ASSERT_TRUE(flags.historyExportFailed());

    // Cancelling touches neither; an export does not clear a reset failure.
    flags.requestHistoryReset();
    // Cancel leaves both earlier failures in place.
    outcomes.choose(flags, Choice::cancel);
    EXPECT_TRUE(flags.historyResetFailed());
    EXPECT_TRUE(flags.historyExportFailed());
    outcomes.exportWorks = true;
    flags.requestHistoryReset();
    outcomes.choose(flags, Choice::exportCSV);
    // A working export chosen through the confirmation clears only the export failure.
    EXPECT_FALSE(flags.historyExportFailed());
    EXPECT_TRUE(flags.historyResetFailed());

    outcomes.resetWorks = true;
    flags.requestHistoryReset();
    outcomes.choose(flags, Choice::reset);
    // A later working reset clears the reset failure it left.
    EXPECT_FALSE(flags.historyResetFailed());
}

TEST(SettingsScreenPresenter, SectionsInOrderShownInCapitals) {
    std::vector<std::string> shown;
    // sectionTitles gives the order, and shownTitle only upper-cases, keeping digits and spaces as
    // the mixed-case check shows.
    for (const auto& title : SettingsScreenPresenter::sectionTitles())
        shown.push_back(SettingsScreenPresenter::shownTitle(title));
    EXPECT_EQ(shown, (std::vector<std::string>{"PROVIDERS", "DISPLAY", "GENERAL", "FORECAST", "NOTIFICATIONS",
                                               "ACTIVITY", "CLAUDE BRIDGE", "CODEX", "MORE PROVIDERS", "DATA",
                                               "FEEDBACK", "DIAGNOSTICS"}));
    EXPECT_EQ(SettingsScreenPresenter::shownTitle("mIxEd 2 case"), "MIXED 2 CASE");
}

TEST(SettingsScreenPresenter, ProviderSwitchesFollowTheSettingsAndLeaveCopilotAlone) {
    AppSettings settings;
    // Switches list four rows in a fixed order, each flag saying whether that provider is in
    // enabledProviders. Provider::copilot in the list adds no row, and the last row has no
    // provider and follows showAntigravityUsage.
    settings.enabledProviders = {Provider::copilot, Provider::grok};
    settings.showAntigravityUsage = true;
    EXPECT_EQ(SettingsScreenPresenter::providerSwitches(settings),
              (std::vector<ProviderSwitchModel>{{"Codex", Provider::codex, false},
                                                {"Claude Code", Provider::claude, false},
                                                {"Grok", Provider::grok, true},
                                                {"Google Antigravity", std::nullopt, true}}));
    // With every provider switch off the connection list still names all three.
    settings.enabledProviders.clear();
    // connectionProviders takes no settings, so clearing enabledProviders leaves its three
    // entries.
    EXPECT_EQ(SettingsScreenPresenter::connectionProviders(),
              (std::vector<Provider>{Provider::codex, Provider::claude, Provider::grok}));
}

TEST(SettingsScreenPresenter, UnreadableStoredValuesShowTheDefaults) {
    // Huge, negative and non-number values where the switches expect a list or a flag.
    for (const char* text : {R"({"enabledProviders": -3, "showAntigravityUsage": 1e308})",
                             R"({"enabledProviders": ["codex", 7], "showAntigravityUsage": "yes"})",
                             R"({"enabledProviders": {"grok": true}, "showAntigravityUsage": -1})"}) {
        SCOPED_TRACE(text);
        // fromJson still returns settings for these wrongly typed values. The switches then come
        // out as for default settings, so unreadable values fall back to defaults instead of
        // failing the whole parse.
        const auto settings = AppSettings::fromJson(nlohmann::json::parse(text));
        ASSERT_TRUE(settings);
        EXPECT_EQ(SettingsScreenPresenter::providerSwitches(*settings),
                  SettingsScreenPresenter::providerSwitches(AppSettings{}));
    }
}
