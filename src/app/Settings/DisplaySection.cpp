/*
 * Builds the Display card from nine blocks: a provider grid with dashboard and menu-bar switches
 * per row, a partner-models switch, a menu-bar preview, menu-bar option pickers, dashboard section
 * switches, a dashboard preview made on first opening, and a remaining/used switch. Each control
 * only sends a SettingsEdit through the screen's actions; setInputs later rebuilds the presenter
 * model and menu-bar options from the new settings and sets every control from them. The grid's
 * rows are rebuilt only when its provider list changes, and the click lambdas read m_inputs,
 * m_model and m_options, so these must hold the latest inputs.
 */
#include "app/Settings/DisplaySection.h"

#include "app/Dashboard/DashboardContent.h"
#include "app/Kit/Disclosure.h"
#include "app/Kit/GlassScroll.h"
#include "app/Kit/Picker.h"
#include "app/Kit/RoundedFill.h"
#include "app/Kit/SwitchToggle.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"
#include "app/Settings/MenuBarPreviewView.h"
#include "app/Settings/SettingsRows.h"
#include "app/Settings/SettingsScreen.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lumetra {

namespace {

namespace P = DisplaySectionPresenter;

constexpr double kTextSize = 12;
constexpr double kHeaderSize = 10;
constexpr double kNoteSize = 10;
constexpr int kColumnSpacing = 12;
constexpr int kRowSpacing = 8;
// Top and bottom margin of the grid, in pixels.
constexpr int kGridInset = 3;
constexpr int kPreviewHeight = 230;
constexpr int kPreviewInset = 7;
constexpr double kPreviewRadius = 8;
// Multiplies the divider colour's own alpha for the preview well.
constexpr double kPreviewFillOpacity = 0.45;

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QLabel* note(const QString& value, QWidget* parent) {
    return SettingsRows::wrappedText(value, kNoteSize, Theme::textSecondary(), parent);
}

// Converts each presenter string for picker items, keeping their order.
std::vector<QString> texts(const std::vector<std::string>& values) {
    std::vector<QString> made;
    for (const std::string& value : values)
        made.push_back(text(value));
    return made;
}

// Hides the picker when the presenter offers no model; items are set only when one is present, so
// a hidden picker keeps its old items.
void showPicker(Picker* picker, const std::optional<P::PickerModel>& model) {
    picker->setVisible(model.has_value());
    if (model)
        picker->setItems(texts(model->items), model->selected);
}

} // namespace

// Blocks are added to the card's rows top to bottom, in the numbered order of the comments below.
DisplaySection::DisplaySection(SettingsScreen& screen, QWidget* parent) : SettingsSection(screen, parent) {
    // 1. The provider grid, or the hint in its place.
    m_gridHint =
        SettingsRows::wrappedText(QString::fromUtf8(P::kGridHint), kTextSize, Theme::textSecondary(), this);
    rows()->addWidget(m_gridHint);
    m_grid = new QWidget(this);
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, kGridInset, 0, kGridInset);
    m_gridLayout->setHorizontalSpacing(kColumnSpacing);
    m_gridLayout->setVerticalSpacing(kRowSpacing);
    m_gridLayout->setColumnStretch(0, 1);
    // One demibold header font shared by the three column titles on row 0.
    const QFont header = Theme::font(kHeaderSize, QFont::DemiBold);
    m_gridLayout->addWidget(
        themedLabel(QString::fromUtf8(P::kGridProvider), header, Theme::textSecondary(), m_grid), 0, 0,
        Qt::AlignLeft);
    m_gridLayout->addWidget(
        themedLabel(QString::fromUtf8(P::kGridDashboard), header, Theme::textSecondary(), m_grid), 0, 1,
        Qt::AlignHCenter);
    m_gridLayout->addWidget(
        themedLabel(QString::fromUtf8(P::kGridMenuBar), header, Theme::textSecondary(), m_grid), 0, 2,
        Qt::AlignHCenter);
    rows()->addWidget(m_grid);

    // 2. The Antigravity partner models.
    m_partner = new SwitchToggle(QString::fromUtf8(P::kPartnerModels), this);
    m_partner->setToolTip(QString::fromUtf8(P::kPartnerModelsHelp));
    connect(m_partner, &QAbstractButton::clicked, this, [this] {
        // The absent state counts as off, so a click then turns it on.
        const bool on = !m_model.partnerModels.value_or(false);
        change(SettingsEdits::showAntigravityPartnerModels(on));
    });
    rows()->addWidget(m_partner);

    // 3-5. The line, the menu-bar preview and the hint under it.
    rows()->addWidget(SettingsRows::divider(this));
    m_preview = new MenuBarPreviewView(this);
    rows()->addWidget(m_preview);
    m_menuBarHint = note(QString::fromUtf8(P::kMenuBarHint), this);
    rows()->addWidget(m_menuBarHint);

    // 6. Menu bar options.
    m_optionsGroup = new Disclosure(QString::fromUtf8(P::kMenuBarOptions), this);
    QVBoxLayout* options = m_optionsGroup->content();
    m_mode = new Picker(QStringLiteral("Menu bar mode"), m_optionsGroup);
    // The index is the position in the mode picker's items, mapped back through P::modes().
    connect(m_mode, &Picker::chosen, this, [this](int index) {
        // Out-of-range indexes, including -1, are ignored rather than read past the mode list.
        if (index < 0 || std::size_t(index) >= P::modes().size())
            return;
        const MenuBarDisplayMode mode = P::modes()[std::size_t(index)];
        change(SettingsEdits::menuBarDisplayMode(mode));
    });
    options->addWidget(m_mode);
    m_description = note({}, m_optionsGroup);
    options->addWidget(m_description);
    m_window = new Picker(QStringLiteral("Menu bar window"), m_optionsGroup);
    connect(m_window, &Picker::chosen, this, [this](int index) {
        if (index < 0 || std::size_t(index) >= P::menuBarWindows().size())
            return;
        const WindowKind window = P::menuBarWindows()[std::size_t(index)];
        change(SettingsEdits::menuBarWindow(window));
    });
    options->addWidget(m_window);
    m_provider = new Picker(QStringLiteral("Show provider"), m_optionsGroup);
    connect(m_provider, &Picker::chosen, this, [this](int index) {
        // Indexes m_options.providers from the last setInputs, ignoring indexes outside it.
        if (index < 0 || std::size_t(index) >= m_options.providers.size())
            return;
        const DisplayProvider provider = m_options.providers[std::size_t(index)];
        change(SettingsEdits::menuBarFocusedProvider(provider));
    });
    options->addWidget(m_provider);
    m_note = note(QString::fromUtf8(P::kAntigravityNote), m_optionsGroup);
    options->addWidget(m_note);
    rows()->addWidget(m_optionsGroup);

    // 7. Dashboard sections.
    m_sectionsGroup = new Disclosure(QString::fromUtf8(P::kDashboardSections), this);
    for (const DashboardSection section : P::sections()) {
        auto* box = new SwitchToggle(text(P::sectionLabel(section)), m_sectionsGroup);
        connect(box, &QAbstractButton::clicked, this, [this, section] {
            // A section in the hidden set is being switched on, so shown is true exactly when it
            // is hidden now.
            const bool shown = m_inputs.settings.hiddenDashboardSections.contains(section);
            change(SettingsEdits::dashboardSectionShown(section, shown));
        });
        m_sectionBoxes.push_back(box);
        m_sectionsGroup->content()->addWidget(box);
    }
    rows()->addWidget(m_sectionsGroup);

    // 8. The dashboard, live but out of reach of the pointer.
    m_dashboardGroup = new Disclosure(QString::fromUtf8(P::kDashboardPreview), this);
    // The preview is built lazily: the maker runs when the group first opens, and m_dashboard
    // stays null until then.
    m_dashboardGroup->setContentMaker([this](QVBoxLayout* rows) { makeDashboardPreview(rows); });
    rows()->addWidget(m_dashboardGroup);

    // 9. Remaining or used.
    m_showRemaining = new SwitchToggle(QString::fromUtf8(P::kShowRemaining), this);
    m_showRemaining->setToolTip(QString::fromUtf8(P::kShowRemainingHelp));
    connect(m_showRemaining, &QAbstractButton::clicked, this, [this] {
        // Toggles the model's value rather than the switch's checked state.
        const bool on = !m_model.showRemaining;
        change(SettingsEdits::showRemaining(on));
    });
    rows()->addWidget(m_showRemaining);
}

void DisplaySection::change(const SettingsEdit& edit) const {
    screen().actions().changeSettings(edit);
}

void DisplaySection::buildGrid(const P::Model& model) {
    std::vector<DisplayProvider> providers;
    for (const P::ProviderRow& row : model.grid)
        providers.push_back(row.provider);
    // The same providers in the same order keep the existing switches; an empty box list always
    // rebuilds.
    if (providers == m_gridProviders && !m_gridBoxes.empty())
        return;
    m_gridProviders = providers;
    // Rows below the header go and come back in the tracked order.
    for (int row = m_gridLayout->rowCount() - 1; row >= 1; --row)
        for (int column = 0; column < 3; ++column)
            if (QLayoutItem* item = m_gridLayout->itemAtPosition(row, column)) {
                QWidget* widget = item->widget();
                m_gridLayout->removeItem(item);
                delete item;
                delete widget;
            }
    m_gridBoxes.clear();
    for (std::size_t i = 0; i < model.grid.size(); ++i) {
        const P::ProviderRow& row = model.grid[i];
        // Row 0 holds the headers, so provider i goes on row i + 1: two providers fill rows 1 and
        // 2.
        const int line = int(i) + 1;
        const DisplayProvider provider = row.provider;
        m_gridLayout->addWidget(
            themedLabel(text(row.name), Theme::font(kTextSize), Theme::textPrimary(), m_grid), line, 0,
            Qt::AlignLeft | Qt::AlignVCenter);
        auto* dashboard = new SwitchToggle({}, m_grid);
        connect(dashboard, &QAbstractButton::clicked, this, [this, provider] {
            // Clicking a hidden provider shows it and clicking a shown one hides it; the menu-bar
            // switch below works the same way.
            const bool shown = m_inputs.settings.hiddenDashboardProviders.contains(provider);
            change(SettingsEdits::dashboardProviderShown(provider, shown));
        });
        auto* menuBar = new SwitchToggle({}, m_grid);
        connect(menuBar, &QAbstractButton::clicked, this, [this, provider] {
            const bool shown = m_inputs.settings.hiddenMenuBarProviders.contains(provider);
            change(SettingsEdits::menuBarProviderShown(provider, shown));
        });
        m_gridLayout->addWidget(dashboard, line, 1, Qt::AlignHCenter | Qt::AlignVCenter);
        m_gridLayout->addWidget(menuBar, line, 2, Qt::AlignHCenter | Qt::AlignVCenter);
        // Pairs are pushed in grid order, which setInputs relies on to match m_model.grid by
        // index.
        m_gridBoxes.emplace_back(dashboard, menuBar);
    }
}

void DisplaySection::makeDashboardPreview(QVBoxLayout* rows) {
    // The rounded, faintly filled well the copy scrolls in.
    QColor fill = Theme::divider();
    // Example: a divider alpha of 0.8 gives a fill alpha of 0.36.
    fill.setAlphaF(float(fill.alphaF() * kPreviewFillOpacity));
    auto* well = new RoundedFill(fill, kPreviewRadius, m_dashboardGroup);
    well->setFixedHeight(kPreviewHeight);
    auto* wellLayout = new QVBoxLayout(well);
    wellLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new GlassScroll(well);
    scroll->setAccessibleName(QString::fromUtf8(P::kDashboardPreview));
    // Inner widget holding the inset margins, handed to the scroll as its content.
    auto* padded = new QWidget;
    auto* paddedLayout = new QVBoxLayout(padded);
    paddedLayout->setContentsMargins(kPreviewInset, kPreviewInset, kPreviewInset, kPreviewInset);
    // The copy never acts: its actions cannot be reached, as the copy is disabled and takes no pointer.
    m_dashboard = new DashboardContent(
        screen().dashboardSlots(), {.enableDemo = [] {}, .installClaudeBridge = [] { return std::string(); }},
        padded);
    m_dashboard->setEnabled(false);
    m_dashboard->setAttribute(Qt::WA_TransparentForMouseEvents);
    paddedLayout->addWidget(m_dashboard);
    paddedLayout->addStretch(1);
    scroll->setContent(padded);
    wellLayout->addWidget(scroll);
    rows->addWidget(well);
    // Fills the new copy from the inputs stored by the last setInputs, since it may be made long
    // after they arrived.
    m_dashboard->setPlan(m_inputs.dashboard, m_inputs.codexFound);
}

void DisplaySection::setInputs(const PopoverScreenInputs& inputs) {
    // Stored first: the click lambdas and a later dashboard preview read these inputs.
    m_inputs = inputs;
    m_model = P::model(inputs.settings);
    m_options = P::menuBarOptions(inputs.settings);

    // The hint and the grid are shown independently from the model: the hint when it has a value,
    // the grid when it has rows.
    m_gridHint->setVisible(m_model.gridHint.has_value());
    m_grid->setVisible(!m_model.grid.empty());
    // After buildGrid the boxes match m_model.grid in count and order, so the loop below can index
    // both together.
    buildGrid(m_model);
    for (std::size_t i = 0; i < m_gridBoxes.size(); ++i) {
        const P::ProviderRow& row = m_model.grid[i];
        auto [dashboard, menuBar] = m_gridBoxes[i];
        dashboard->setChecked(row.onDashboard);
        dashboard->setAccessibleName(text(row.dashboardLabel));
        menuBar->setChecked(row.inMenuBar);
        menuBar->setAccessibleName(text(row.menuBarLabel));
    }
    // The partner switch shows only when the model carries a value for it.
    m_partner->setVisible(m_model.partnerModels.has_value());
    m_partner->setChecked(m_model.partnerModels.value_or(false));

    m_preview->setModel(
        P::menuBarPreview({inputs.settings, inputs.forecasts, inputs.antigravity, inputs.now}));
    m_menuBarHint->setVisible(m_model.menuBarHint.has_value());

    // The options disclosure's header shows a summary value from the model.
    m_optionsGroup->header()->setValue(text(m_model.optionsValue));
    m_mode->setItems(texts(m_options.mode.items), m_options.mode.selected);
    SettingsRows::setText(m_description, text(m_options.description));
    showPicker(m_window, m_options.window);
    showPicker(m_provider, m_options.provider);
    m_note->setVisible(m_options.antigravityNote.has_value());

    // Section boxes were made in P::sections() order, and the model's sections are read by the
    // same index.
    for (std::size_t i = 0; i < m_sectionBoxes.size(); ++i)
        m_sectionBoxes[i]->setChecked(m_model.sections[i].shown);
    // Updated only once the preview exists; before that, makeDashboardPreview fills it when it is
    // created.
    if (m_dashboard)
        m_dashboard->setPlan(inputs.dashboard, inputs.codexFound);
    m_showRemaining->setChecked(m_model.showRemaining);
}

} // namespace lumetra
