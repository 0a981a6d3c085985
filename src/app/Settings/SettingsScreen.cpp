/*
 * Builds the settings screen: a header with a back button and title, a divider, then a scrolling
 * column with one titled card per presenter section. Each card is filled by a section whose
 * factory is looked up by id in kContents. Section actions go through requestHistoryReset,
 * exportHistory and choose, which update m_flags. Then showConfirmation brings the reset overlay
 * in line with the flags, and stateChanged tells every section to re-read them. Answers that come
 * back later (notification permission, export reveal, reveal wait) are dropped if the screen has
 * been deleted, and exports are tagged with their number.
 */
#include "app/Settings/SettingsScreen.h"

#include "app/Kit/FramedButton.h"
#include "app/Kit/GlassPainter.h"
#include "app/Kit/GlassScroll.h"
#include "app/Kit/IconButton.h"
#include "app/Kit/KeyboardFocus.h"
#include "app/Kit/SmallButton.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"
#include "app/Kit/ViewLoop.h"
#include "app/Settings/ActivitySection.h"
#include "app/Settings/ClaudeBridgeSection.h"
#include "app/Settings/CodexSection.h"
#include "app/Settings/DataSection.h"
#include "app/Settings/DiagnosticsSection.h"
#include "app/Settings/DisplaySection.h"
#include "app/Settings/FeedbackSection.h"
#include "app/Settings/ForecastSection.h"
#include "app/Settings/GeneralSection.h"
#include "app/Settings/MoreProvidersSection.h"
#include "app/Settings/NotificationsSection.h"
#include "app/Settings/ProvidersSection.h"
#include "app/Settings/SettingsRows.h"
#include "app/Settings/SettingsSectionCard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>

namespace lumetra {

namespace {

namespace P = SettingsScreenPresenter;

constexpr int kHeaderPadding = 12;
constexpr double kTitleSize = 14;
constexpr double kBackSymbolSize = 12;
constexpr int kColumnSpacing = 14;
constexpr int kColumnPadding = 14;
constexpr int kPanelWidth = 300;
constexpr int kPanelPadding = 16;
constexpr int kPanelSpacing = 10;
constexpr double kPanelRadius = 12;
constexpr double kAlertTitleSize = 13;
constexpr double kAlertMessageSize = 11;

// The history-reset confirmation: a dimmed screen with a panel that asks, and its three answers. It is
// modal: the keyboard stays on its buttons, and Escape answers "Cancel".
class ResetConfirmation final : public QWidget {
public:
    // `cancel` runs on Escape. The screen passes one that chooses Cancel, so Escape and the first
    // button end the same way.
    ResetConfirmation(std::function<void()> cancel, QWidget* parent)
        : QWidget(parent), m_cancel(std::move(cancel)) {
        // While it asks, Tab goes round its answers only.
        KeyboardFocus::setScope(this);
        // This widget covers the whole screen (its owner sets the geometry), so the centred panel
        // floats over a dimmed backdrop painted in paintEvent.
        auto* outer = new QVBoxLayout(this);
        outer->setAlignment(Qt::AlignCenter);
        m_panel = new QWidget(this);
        m_panel->setFixedWidth(kPanelWidth);
        auto* column = new QVBoxLayout(m_panel);
        column->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
        column->setSpacing(kPanelSpacing);
        column->addWidget(themedHeading(QString::fromUtf8(P::kResetTitle),
                                        Theme::font(kAlertTitleSize, QFont::DemiBold), Theme::textPrimary(),
                                        m_panel));
        auto* message = themedLabel(QString::fromUtf8(P::kResetMessage), Theme::font(kAlertMessageSize),
                                    Theme::textSecondary(), m_panel);
        message->setWordWrap(true);
        message->setAccessibleName(message->text());
        column->addWidget(message);
        // The two neutral answers share a faint translucent white fill. The destructive answer
        // uses the risky colour at 22% alpha for its fill and 50% for its border.
        QColor plain(255, 255, 255, 15);
        QColor destructiveFill = Theme::riskyFill(), destructiveBorder = Theme::riskyFill();
        destructiveFill.setAlphaF(0.22);
        destructiveBorder.setAlphaF(0.5);
        // The order is a contract. showConfirmation pairs buttons[i] with cancel, exportCSV and
        // reset by index, and focuses front(), which is Cancel.
        buttons = {new FramedButton(QString::fromUtf8(P::kResetCancel), plain, Theme::stroke(), m_panel),
                   new FramedButton(QString::fromUtf8(P::kResetExport), plain, Theme::stroke(), m_panel),
                   new FramedButton(QString::fromUtf8(P::kResetConfirm), destructiveFill, destructiveBorder,
                                    m_panel)};
        for (auto* button : buttons)
            column->addWidget(button);
        outer->addWidget(m_panel);
    }

    // Public so the screen can connect the buttons and hand them out through
    // resetConfirmationButtons.
    std::vector<QAbstractButton*> buttons;

protected:
    // Escape is consumed here and not passed on. Any other key goes to the base class, which lets
    // it propagate to the parent.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Cancel)) {
            m_cancel();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    // Paints a translucent black over the whole screen, then the panel's rounded body behind the
    // panel widget. The panel's geometry is already in this widget's coordinates because the panel
    // is a direct child.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor(0, 0, 0, 110));
        // The half-pixel inset keeps the 0.75 px outline, which is centred on the path, inside the
        // panel's rectangle.
        const auto shape = GlassPainter::roundedRect(
            QRectF(m_panel->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), kPanelRadius);
        painter.fillPath(shape, QColor(34, 36, 44));
        painter.setPen(QPen(QColor(255, 255, 255, 40), 0.75));
        painter.drawPath(shape);
    }

private:
    std::function<void()> m_cancel;
    QWidget* m_panel;
};

using SectionFactory = SettingsSection* (*)(SettingsScreen&, QWidget*);

// Adapts each section's constructor to the plain SectionFactory pointer type, so the table below
// can be constexpr and checked at compile time.
template <typename Section> SettingsSection* make(SettingsScreen& screen, QWidget* parent) {
    return new Section(screen, parent);
}

struct SectionContent {
    SettingsSectionId id;
    SectionFactory make;
};

// Each section's card content, by the ids of the presenter's table (which gives the order and titles).
constexpr SectionContent kContents[] = {
    {SettingsSectionId::providers, make<ProvidersSection>},
    {SettingsSectionId::display, make<DisplaySection>},
    {SettingsSectionId::general, make<GeneralSection>},
    {SettingsSectionId::forecast, make<ForecastSection>},
    {SettingsSectionId::notifications, make<NotificationsSection>},
    {SettingsSectionId::activity, make<ActivitySection>},
    {SettingsSectionId::claudeBridge, make<ClaudeBridgeSection>},
    {SettingsSectionId::codex, make<CodexSection>},
    {SettingsSectionId::moreProviders, make<MoreProvidersSection>},
    {SettingsSectionId::data, make<DataSection>},
    {SettingsSectionId::feedback, make<FeedbackSection>},
    {SettingsSectionId::diagnostics, make<DiagnosticsSection>},
};

// Linear search over the table. It returns nullptr for an id with no entry and runs both in the
// static_assert and in the constructor.
constexpr SectionFactory contentOf(SettingsSectionId id) {
    for (const SectionContent& content : kContents)
        if (content.id == id)
            return content.make;
    return nullptr;
}

// One content per section, none left over.
constexpr bool everySectionHasContent() {
    // Each presenter row must find a factory, and the two tables must be the same length. For
    // example, adding a section to the presenter without a row here stops the build.
    for (const SettingsSectionRow& row : P::kSections)
        if (!contentOf(row.id))
            return false;
    return std::size(kContents) == P::kSections.size();
}
// Because of this check, the constructor can call contentOf(row.id) without testing it for null.
static_assert(everySectionHasContent());

} // namespace

SettingsScreen::SettingsScreen(SettingsActions actions, BoundAction<void()> leave, QWidget* parent)
    : PopoverScreenView(parent), m_actions(std::move(actions)), m_leave(std::move(leave)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(kHeaderPadding, kHeaderPadding, kHeaderPadding, kHeaderPadding);
    auto* back = new IconButton(QString::fromUtf8(P::kBackSymbol), header);
    back->setAccessibleName(QString::fromUtf8(P::kBackLabel));
    back->setToolTip(QString::fromUtf8(P::kBackLabel));
    // The back button only calls `leave`; going back to the dashboard is up to the caller.
    connect(back, &QAbstractButton::clicked, this, [this] { m_leave(); });
    m_back = back;
    row->addWidget(back);
    row->addWidget(themedHeading(QString::fromUtf8(P::kTitle), Theme::font(kTitleSize, QFont::DemiBold),
                                 Theme::textPrimary(), header));
    row->addStretch(1);
    column->addWidget(header);
    column->addWidget(SettingsRows::divider(this));

    auto* scroll = new GlassScroll(this);
    // Said when the focus rests on the view itself, scrolled away from every control.
    scroll->setAccessibleName(QString::fromUtf8(P::kTitle));
    auto* content = new QWidget;
    auto* cards = new QVBoxLayout(content);
    cards->setContentsMargins(kColumnPadding, kColumnPadding, kColumnPadding, kColumnPadding);
    cards->setSpacing(kColumnSpacing);
    // Cards follow the presenter's order, and m_sections and m_contents are pushed in step. That
    // keeps m_contents[P::position(id)] valid in providersSection.
    for (const SettingsSectionRow& row : P::kSections) {
        auto* card = new SettingsSectionCard(QString::fromUtf8(row.title), content);
        m_sections.push_back(card);
        cards->addWidget(card);
        // The card is the section's parent, and the section goes into the card's column below its
        // title.
        SettingsSection* section = contentOf(row.id)(*this, card);
        card->content()->addWidget(section);
        m_contents.push_back(section);
    }
    cards->addStretch(1);
    scroll->setContent(content);
    column->addWidget(scroll, 1);

    // Each showing asks afresh; an answer that comes after the screen is gone is dropped.
    m_actions.readNotificationPermission([screen = QPointer<SettingsScreen>(this)](bool authorised) {
        // The QPointer becomes null once this screen is deleted, so an answer that comes late
        // touches nothing.
        if (!screen)
            return;
        screen->m_flags.setNotificationPermission(authorised ? NotificationPermission::authorised
                                                             : NotificationPermission::denied);
        screen->stateChanged();
    });
}

// Every section gets the same published inputs, in screen order.
void SettingsScreen::setInputs(const PopoverScreenInputs& inputs) {
    for (SettingsSection* section : m_contents)
        section->setInputs(inputs);
}

ProvidersSection* SettingsScreen::providersSection() const {
    // The cast relies on kContents mapping providers to ProvidersSection and on m_contents
    // following the presenter's order.
    return static_cast<ProvidersSection*>(m_contents[P::position(SettingsSectionId::providers)]);
}

const std::vector<SwitchToggle*>& SettingsScreen::providerSwitches() const {
    return providersSection()->switches();
}

ProviderConnectList* SettingsScreen::connections() const {
    return providersSection()->connections();
}

// Once the flags say a reset is being confirmed, showConfirmation builds the overlay.
void SettingsScreen::requestHistoryReset() {
    m_flags.requestHistoryReset();
    showConfirmation();
}

void SettingsScreen::exportHistory() {
    // The flags decide whether to export and call back into exportCSV. The sections are then told
    // so they can show the recorded outcome.
    m_flags.exportHistory([this] { return exportCSV(); });
    stateChanged();
}

std::optional<std::filesystem::path> SettingsScreen::exportCSV() {
    // The file manager answers later, maybe after this showing of the screen is gone.
    const std::uint64_t number = m_flags.exportNumber();
    auto written = m_actions.exportCSV([screen = QPointer<SettingsScreen>(this), number](bool shown) {
        if (!screen)
            return;
        screen->m_flags.exportRevealed(number, shown);
        screen->stateChanged();
    });
    // Only a written file starts the reveal wait. After kExportRevealWait the flags hear that the
    // wait for this export is over.
    if (written)
        ViewLoop::get().schedule(SettingsScreenFlags::kExportRevealWait,
                                 [screen = QPointer<SettingsScreen>(this), number] {
                                     if (!screen)
                                         return;
                                     screen->m_flags.exportRevealWaitOver(number);
                                     screen->stateChanged();
                                 });
    return written;
}

void SettingsScreen::stateChanged() {
    // Each section re-reads flags() itself. Nothing is passed along.
    for (SettingsSection* section : m_contents)
        section->screenStateChanged();
}

void SettingsScreen::choose(SettingsScreenFlags::ResetChoice choice) {
    // The flags act on the choice and are given how to export and how to reset. showConfirmation
    // then removes the overlay if the choice ended the confirmation (e.g. Cancel), and the
    // sections refresh.
    m_flags.choose(
        choice, [this] { return exportCSV(); }, [this] { return m_actions.resetLocalHistory(); });
    showConfirmation();
    stateChanged();
}

void SettingsScreen::showConfirmation() {
    // Returns early when the overlay's presence already matches the flags, so repeated calls do
    // nothing.
    if (m_flags.confirmingHistoryReset() == (m_confirmation != nullptr))
        return;
    if (!m_flags.confirmingHistoryReset()) {
        // deleteLater, not delete, because this can run inside a click handler of the overlay's
        // own button. hide() makes it vanish at once.
        m_confirmation->deleteLater();
        m_confirmation->hide();
        m_confirmation = nullptr;
        setBehindEnabled(true);
        // Focus goes back to the Data section's reset button, the control that opened the
        // confirmation.
        if (auto* data = findChild<DataSection*>())
            data->resetButton()->setFocus(Qt::OtherFocusReason);
        return;
    }
    auto* confirmation =
        new ResetConfirmation([this] { choose(SettingsScreenFlags::ResetChoice::cancel); }, this);
    using Choice = SettingsScreenFlags::ResetChoice;
    const Choice choices[] = {Choice::cancel, Choice::exportCSV, Choice::reset};
    // Button i answers choices[i].
    for (std::size_t i = 0; i < confirmation->buttons.size(); ++i)
        connect(confirmation->buttons[i], &QAbstractButton::clicked, this,
                [this, choice = choices[i]] { choose(choice); });
    m_confirmation = confirmation;
    // Everything behind is disabled before the overlay shows and takes focus, so Tab cannot reach
    // the controls underneath.
    setBehindEnabled(false);
    confirmation->setGeometry(rect());
    confirmation->show();
    // Raised because the header and scroll view were created first and would otherwise stack above
    // it.
    confirmation->raise();
    confirmation->buttons.front()->setFocus(Qt::OtherFocusReason);
}

void SettingsScreen::setBehindEnabled(bool enabled) {
    // What the alert covers takes no keys, clicks or screen-reader presses while it shows: a disabled
    // widget is skipped by Tab and offers readers no action.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child != m_confirmation && !child->isWindow())
            child->setEnabled(enabled);
}

std::vector<QAbstractButton*> SettingsScreen::resetConfirmationButtons() const {
    // Returns a copy of the buttons, which is empty while no confirmation shows.
    if (!m_confirmation)
        return {};
    return static_cast<ResetConfirmation*>(m_confirmation)->buttons;
}

void SettingsScreen::resizeEvent(QResizeEvent* event) {
    PopoverScreenView::resizeEvent(event);
    // Keeps the overlay covering the whole screen as the screen resizes.
    if (m_confirmation)
        m_confirmation->setGeometry(rect());
}

} // namespace lumetra
