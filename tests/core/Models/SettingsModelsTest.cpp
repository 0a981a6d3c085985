/*
 * Tests the settings record: lenient decoding of the settings file, the provider lists derived
 * from the settings, encoding back to file text, and the names and raw values of its enumerations.
 * Each case states its expected record as an edit applied to a default-constructed AppSettings, so
 * it names only the fields it expects to differ from the defaults.
 */
#include "core/Models/SettingsModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace lumetra;

namespace {

using Edit = std::function<void(AppSettings&)>;

// A null edit leaves the defaults untouched; the cases use this to mean that a key was rejected.
AppSettings defaultsWith(const Edit& edit) {
    AppSettings s;
    if (edit)
        edit(s);
    return s;
}

} // namespace

// A malformed value costs only its own key. Unknown keys and nulls are skipped, and copilot is
// dropped from enabledProviders. An array holding any unknown name or non-string entry is rejected
// whole. Integers must be whole and in range. Strings are not taken as numbers or booleans, and a
// number is not taken as a boolean. Only text that is not a JSON object fails the whole decode.
TEST(AppSettings, LenientDecodingKeepsEachBadKeyAtItsDefault) {
    struct Case {
        const char* json;
        Edit expected; // applied to the defaults
    } cases[] = {
        {R"({})", nullptr},
        {R"({"unknownKey": 5, "retentionDays": null})", nullptr},
        {R"({"enabledProviders": ["codex", "copilot"]})",
         [](AppSettings& s) { s.enabledProviders = {Provider::codex}; }},
        {R"({"enabledProviders": ["grok"]})", [](AppSettings& s) { s.enabledProviders = {Provider::grok}; }},
        {R"({"enabledProviders": []})", [](AppSettings& s) { s.enabledProviders = {}; }},
        {R"({"enabledProviders": ["codex", "gemini"]})", nullptr},
        {R"({"enabledProviders": ["codex", 3]})", nullptr},
        {R"({"enabledProviders": "codex"})", nullptr},
        {R"({"enabledProviders": ["grok", "grok", "claude"]})",
         [](AppSettings& s) {
             // Repeated entries are removed, and each provider keeps its first position.
             s.enabledProviders = {Provider::grok, Provider::claude};
         }},
        {R"({"hiddenMenuBarProviders": ["antigravity", "nope"]})", nullptr},
        {R"({"hiddenMenuBarProviders": []})", [](AppSettings& s) { s.hiddenMenuBarProviders = {}; }},
        {R"({"hiddenDashboardSections": ["trends", "dailyUsage"]})",
         [](AppSettings& s) {
             // Dashboard sections are taken in the order the file gives them.
             s.hiddenDashboardSections = {DashboardSection::trends, DashboardSection::dailyUsage};
         }},
        {R"({"notificationThresholds": {"fiveHourUsageAbove": 50}})", nullptr},
        {R"({"notificationThresholds": {"fiveHourUsageAbove": 50, "fiveHourForecastAbove": 80,
             "timeToLimitUnderMinutes": 45, "weeklyProjectedAbove": 95, "weeklyPaceAbovePoints": "5"}})",
         nullptr},
        {R"({"notificationThresholds": {"fiveHourUsageAbove": 50, "fiveHourForecastAbove": 80,
             "timeToLimitUnderMinutes": 45, "weeklyProjectedAbove": 95, "weeklyPaceAbovePoints": 5}})",
         [](AppSettings& s) {
             // Thresholds are listed in declaration order. The object is taken here only because
             // all five members are numbers; the string pace value in the case before rejects the
             // whole object.
             s.notificationThresholds = {50, 80, 45, 95, 5};
         }},
        {R"({"retentionDays": "60"})", nullptr},
        {R"({"retentionDays": 60.5})", nullptr},
        {R"({"retentionDays": 60})", [](AppSettings& s) { s.retentionDays = 60; }},
        {R"({"retentionDays": 1e12})", nullptr},
        {R"({"focusedProvider": "grok"})",
         [](AppSettings& s) {
             // With no menuBarFocusedProvider key, the menu bar focus follows the decoded
             // focusedProvider.
             s.focusedProvider = Provider::grok;
             s.menuBarFocusedProvider = DisplayProvider::grok;
         }},
        {R"({"focusedProvider": "gemini", "menuBarFocusedProvider": 7})", nullptr},
        {R"({"focusedProvider": "codex", "menuBarFocusedProvider": "antigravity"})",
         [](AppSettings& s) {
             // An explicit menu bar focus is kept as given, and it can name a DisplayProvider that
             // has no Provider counterpart.
             s.focusedProvider = Provider::codex;
             s.menuBarFocusedProvider = DisplayProvider::antigravity;
         }},
        {R"({"menuBarDisplayMode": "auto", "forecastBasis": "last3h", "focusedWindow": "weekly"})",
         [](AppSettings& s) {
             // The file spells the automatic mode "auto". In the next case a differently cased
             // mode name and an unknown window name are each dropped.
             s.menuBarDisplayMode = MenuBarDisplayMode::automatic;
             s.forecastBasis = ForecastBasis::last3h;
             s.focusedWindow = WindowKind::weekly;
         }},
        {R"({"menuBarDisplayMode": "Compact", "menuBarWindow": "daily"})", nullptr},
        {R"({"notificationsEnabled": 1, "showRemaining": "false", "demoMode": true})",
         [](AppSettings& s) { s.demoMode = true; }},
        {R"({"notificationsSnoozedUntil": 800000000.5})",
         [](AppSettings& s) { s.notificationsSnoozedUntil = fromReferenceSeconds(800000000.5); }},
        {R"({"notificationsSnoozedUntil": "2026-01-01T00:00:00Z"})", nullptr},
        {R"({"previousClaudeStatusLineCommand": "bash \/home\/me\/.claude\/line.sh"})",
         [](AppSettings& s) { s.previousClaudeStatusLineCommand = "bash /home/me/.claude/line.sh"; }},
        {R"({"previousClaudeStatusLineCommand": ["x"]})", nullptr},
        {R"({"notificationCooldownMinutes": 15, "extraUsageBudgetGBP": "10"})",
         [](AppSettings& s) { s.notificationCooldownMinutes = 15; }},
    };
    for (const auto& c : cases) {
        auto decoded = AppSettings::decodeFile(c.json);
        ASSERT_TRUE(decoded) << c.json;
        EXPECT_EQ(*decoded, defaultsWith(c.expected)) << c.json;
    }
    // An empty object decodes to the same record that defaults() returns.
    EXPECT_EQ(AppSettings::decodeFile("{}"), AppSettings::defaults());

    // A top-level array, number or string, truncated text and empty text each fail the whole
    // decode.
    for (const char* whole : {"[]", "42", "\"settings\"", "{\"enabledProviders\": [", ""})
        EXPECT_FALSE(AppSettings::decodeFile(whole)) << whole;
}

// Tracked providers come in a fixed order whatever the order of enabledProviders, with antigravity
// appended when it is shown and demo mode is off. The dashboard and menu bar lists drop their
// hidden entries, and antigravity reaches the menu bar only in the case that empties
// hiddenMenuBarProviders. The selected menu bar provider is the focused one when it is listed,
// else the first listed, else none.
TEST(AppSettings, DerivedProviderLists) {
    using D = DisplayProvider;
    struct Case {
        const char* name;
        Edit edit;
        std::vector<D> tracked, dashboard, menuBar;
        std::optional<D> selected;
    } cases[] = {
        {"defaults", nullptr, {D::codex, D::claude}, {D::codex, D::claude}, {D::codex, D::claude}, D::claude},
        {"fixed order with Antigravity",
         [](AppSettings& s) {
             s.enabledProviders = {Provider::grok, Provider::codex};
             s.showAntigravityUsage = true;
         },
         {D::codex, D::grok, D::antigravity},
         {D::codex, D::grok, D::antigravity},
         {D::codex, D::grok},
         D::codex},
        {"demo hides Antigravity",
         [](AppSettings& s) {
             s.enabledProviders = {Provider::grok, Provider::codex};
             s.showAntigravityUsage = true;
             s.demoMode = true;
         },
         {D::codex, D::grok},
         {D::codex, D::grok},
         {D::codex, D::grok},
         D::codex},
        {"focused provider hidden from the menu bar",
         [](AppSettings& s) {
             s.enabledProviders = {Provider::codex, Provider::claude, Provider::copilot};
             s.hiddenMenuBarProviders = {D::claude};
             s.hiddenDashboardProviders = {D::codex};
         },
         {D::codex, D::claude, D::copilot},
         {D::claude, D::copilot},
         {D::codex, D::copilot},
         D::codex},
        {"everything hidden",
         [](AppSettings& s) {
             s.hiddenMenuBarProviders = {D::codex, D::claude};
         },
         {D::codex, D::claude},
         {D::codex, D::claude},
         {},
         std::nullopt},
        {"Antigravity focused and shown",
         [](AppSettings& s) {
             s.showAntigravityUsage = true;
             s.hiddenMenuBarProviders = {};
             s.menuBarFocusedProvider = D::antigravity;
         },
         {D::codex, D::claude, D::antigravity},
         {D::codex, D::claude, D::antigravity},
         {D::codex, D::claude, D::antigravity},
         D::antigravity},
        {"no focus",
         [](AppSettings& s) { s.menuBarFocusedProvider.reset(); },
         {D::codex, D::claude},
         {D::codex, D::claude},
         {D::codex, D::claude},
         D::codex},
    };
    for (const auto& c : cases) {
        auto s = defaultsWith(c.edit);
        EXPECT_EQ(s.trackedDisplayProviders(), c.tracked) << c.name;
        EXPECT_EQ(s.dashboardProviders(), c.dashboard) << c.name;
        EXPECT_EQ(s.menuBarProviders(), c.menuBar) << c.name;
        EXPECT_EQ(s.selectedMenuBarProvider(), c.selected) << c.name;
    }
}

// Encoding escapes slashes, writes the snooze date as reference seconds and the automatic mode as
// "auto", and leaves absent optionals out instead of writing null. Decoding that text does not
// return s exactly. Copilot is dropped from enabledProviders and the missing menu bar focus is
// filled from focusedProvider, so the expected record differs from s in those two fields.
TEST(AppSettings, FileFormAndRoundTrip) {
    AppSettings s;
    s.enabledProviders = {Provider::grok, Provider::copilot};
    s.hiddenDashboardSections = {DashboardSection::scenarios};
    s.menuBarFocusedProvider.reset();
    s.focusedProvider = Provider::grok;
    s.notificationsSnoozedUntil = fromReferenceSeconds(789.25);
    s.previousClaudeStatusLineCommand = "python3 /opt/line.py";
    s.notificationThresholds.weeklyPaceAbovePoints = 12.5;
    s.retentionDays = 14;
    s.menuBarDisplayMode = MenuBarDisplayMode::automatic;

    auto text = s.encodeFile();
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(R"("python3 \/opt\/line.py")"), std::string::npos) << *text;
    EXPECT_NE(text->find("\"notificationsSnoozedUntil\": 789.25"), std::string::npos) << *text;
    EXPECT_NE(text->find("\"menuBarDisplayMode\": \"auto\""), std::string::npos) << *text;
    EXPECT_EQ(text->find("menuBarFocusedProvider"), std::string::npos) << "absent optionals are left out";
    EXPECT_EQ(text->find("null"), std::string::npos);
    // Keys in sorted order, one member per line.
    EXPECT_LT(text->find("\"activityHooksPrompted\""), text->find("\"claudeBridgeInstalled\""));
    EXPECT_LT(text->find("\"claudeBridgeInstalled\""), text->find("\"showSpendTracking\""));
    EXPECT_EQ(text->substr(0, 4), "{\n  ");

    auto back = AppSettings::decodeFile(*text);
    ASSERT_TRUE(back);
    AppSettings expected = s;
    expected.enabledProviders = {Provider::grok};
    expected.menuBarFocusedProvider = DisplayProvider::grok;
    EXPECT_EQ(*back, expected);
    EXPECT_EQ(std::hash<AppSettings>{}(*back), std::hash<AppSettings>{}(expected));
    EXPECT_NE(*back, s);

    // A non-finite number, whether at the top level or inside the thresholds, makes encoding
    // return nothing instead of text.
    for (double bad : {std::nan(""), double(INFINITY)}) {
        AppSettings broken;
        broken.extraUsageBudgetGBP = bad;
        // Encoding's failure is the only check here, since a NaN field also makes the record
        // unequal to itself.
        EXPECT_FALSE(broken.encodeFile());
        if (std::isnan(bad)) {
            EXPECT_NE(broken, broken) << "a NaN makes records unequal";
        }
        broken = AppSettings();
        broken.notificationThresholds.fiveHourUsageAbove = bad;
        EXPECT_FALSE(broken.encodeFile());
    }
}

// Display names are full product names while raw values stay short, and raw parsing is exact and
// case-sensitive. The automatic mode parses only from "auto".
TEST(AppSettings, EnumerationsAndNames) {
    EXPECT_EQ(name(DisplayProvider::claude), "Claude Code");
    EXPECT_EQ(name(DisplayProvider::copilot), "GitHub Copilot");
    EXPECT_EQ(name(DisplayProvider::antigravity), "Google Antigravity");
    EXPECT_EQ(fromRaw<DisplayProvider>("antigravity"), DisplayProvider::antigravity);
    EXPECT_EQ(fromRaw<MenuBarDisplayMode>("auto"), MenuBarDisplayMode::automatic);
    EXPECT_EQ(fromRaw<MenuBarDisplayMode>("automatic"), std::nullopt);
    EXPECT_EQ(fromRaw<DashboardSection>("Trends"), std::nullopt);
    EXPECT_EQ(allCases<DashboardSection>().front(), DashboardSection::otherAccounts);
    EXPECT_EQ(allCases<DashboardSection>().back(), DashboardSection::dailyUsage);
    // Exactly the two provider-mark modes report that they show provider marks.
    for (auto mode : allCases<MenuBarDisplayMode>())
        EXPECT_EQ(showsProviderMarks(mode), mode == MenuBarDisplayMode::providerMarks ||
                                                mode == MenuBarDisplayMode::stackedProviderMarks);
    // Standalone threshold decoding needs every member, so one member alone yields nothing.
    EXPECT_FALSE(NotificationThresholds::fromJson(nlohmann::json::parse(R"({"fiveHourUsageAbove": 50})")));
}
