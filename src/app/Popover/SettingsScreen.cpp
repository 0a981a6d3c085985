/*
 * Builds the settings screen: a header with a back button and title over a divider, then a
 * scrolling column with one card per presenter section title, the first filled with provider
 * switches and the connection list. setInputs rewrites switch states and connection rows from each
 * published state. A history reset goes through SettingsScreenFlags: requests and choices change
 * the flags first, then showConfirmation makes the overlay match them, adding a ResetConfirmation
 * over the whole screen or removing it.
 */
#include "app/Popover/SettingsScreen.h"

#include "app/Kit/FramedButton.h"
#include "app/Kit/GlassPainter.h"
#include "app/Kit/GlassScroll.h"
#include "app/Kit/IconButton.h"
#include "app/Kit/SwitchToggle.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"
#include "app/Popover/ProviderConnectList.h"
#include "app/Popover/SettingsSectionCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace lumetra {

namespace {

namespace P = SettingsScreenPresenter;

constexpr int kHeaderPadding = 12;
constexpr double kTitleSize = 14;
constexpr double kBackSymbolSize = 12;
constexpr int kColumnSpacing = 14;
constexpr int kColumnPadding = 14;
constexpr double kCaptionSize = 10;
constexpr int kDividerPadding = 2;
constexpr int kPanelWidth = 300;
constexpr int kPanelPadding = 16;
constexpr int kPanelSpacing = 10;
constexpr double kPanelRadius = 12;
constexpr double kAlertTitleSize = 13;
constexpr double kAlertMessageSize = 11;

// A divider painted in the theme's divider colour at its fixed height.
class Line final : public QWidget {
public:
    explicit Line(QWidget* parent) : QWidget(parent) { setFixedHeight(int(Theme::kDividerHeight)); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::divider()); }
};

// The accessible name repeats the text so screen readers read the caption itself.
QLabel* caption(const QString& text, QFont::Weight weight, QWidget* parent) {
    auto* label = themedLabel(text, Theme::font(kCaptionSize, weight), Theme::textTertiary(), parent);
    label->setWordWrap(true);
    label->setAccessibleName(text);
    return label;
}

// The history-reset confirmation: a dimmed screen with a panel that asks, and its three answers.
class ResetConfirmation final : public QWidget {
public:
    // The panel is a fixed-width column centred in the overlay; its backdrop is drawn by the
    // overlay's paintEvent, not by the panel.
    explicit ResetConfirmation(QWidget* parent) : QWidget(parent) {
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
        // Plain answers get a faint white fill; the reset answer takes the risky colour at 22%
        // opacity for its fill and 50% for its border.
        QColor plain(255, 255, 255, 15);
        QColor destructiveFill = Theme::risky(), destructiveBorder = Theme::risky();
        destructiveFill.setAlphaF(0.22);
        destructiveBorder.setAlphaF(0.5);
        // Order is cancel, export, reset; showConfirmation pairs each button with a choice by this
        // index.
        buttons = {new FramedButton(QString::fromUtf8(P::kResetCancel), plain, Theme::stroke(), m_panel),
                   new FramedButton(QString::fromUtf8(P::kResetExport), plain, Theme::stroke(), m_panel),
                   new FramedButton(QString::fromUtf8(P::kResetConfirm), destructiveFill, destructiveBorder,
                                    m_panel)};
        for (auto* button : buttons)
            column->addWidget(button);
        outer->addWidget(m_panel);
    }

    std::vector<QAbstractButton*> buttons;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Dims everything beneath with translucent black, then draws the panel's rounded shape at
        // the panel's geometry, inset half a pixel on each side for the thin outline.
        painter.fillRect(rect(), QColor(0, 0, 0, 110));
        const auto shape = GlassPainter::roundedRect(
            QRectF(m_panel->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), kPanelRadius);
        painter.fillPath(shape, QColor(34, 36, 44));
        painter.setPen(QPen(QColor(255, 255, 255, 40), 0.75));
        painter.drawPath(shape);
    }

private:
    QWidget* m_panel;
};

} // namespace

SettingsScreen::SettingsScreen(Actions actions, QWidget* parent)
    : PopoverScreenView(parent), m_actions(std::move(actions)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(kHeaderPadding, kHeaderPadding, kHeaderPadding, kHeaderPadding);
    auto* back = new IconButton(QString::fromUtf8(P::kBackSymbol), header);
    back->setAccessibleName(QString::fromUtf8(P::kBackLabel));
    back->setToolTip(QString::fromUtf8(P::kBackLabel));
    connect(back, &QAbstractButton::clicked, this, [this] { m_actions.back(); });
    m_back = back;
    row->addWidget(back);
    row->addWidget(themedHeading(QString::fromUtf8(P::kTitle), Theme::font(kTitleSize, QFont::DemiBold),
                                 Theme::textPrimary(), header));
    row->addStretch(1);
    column->addWidget(header);
    column->addWidget(new Line(this));

    auto* scroll = new GlassScroll(this);
    auto* content = new QWidget;
    auto* cards = new QVBoxLayout(content);
    cards->setContentsMargins(kColumnPadding, kColumnPadding, kColumnPadding, kColumnPadding);
    cards->setSpacing(kColumnSpacing);
    for (const std::string& title : P::sectionTitles()) {
        auto* card = new SettingsSectionCard(QString::fromStdString(title), content);
        m_sections.push_back(card);
        cards->addWidget(card);
    }
    cards->addStretch(1);
    // Only the first card is filled here, so sectionTitles must yield at least one title.
    buildProvidersSection(m_sections.front());
    scroll->setContent(content);
    column->addWidget(scroll, 1);
}

void SettingsScreen::buildProvidersSection(SettingsSectionCard* card) {
    QVBoxLayout* rows = card->content();
    // Labels come from default settings and fix the switch count; setInputs sets their states
    // later.
    m_switchModels = P::providerSwitches(AppSettings{});
    for (std::size_t i = 0; i < m_switchModels.size(); ++i) {
        auto* toggle = new SwitchToggle(QString::fromStdString(m_switchModels[i].label), card);
        // The model is read at click time, after setInputs may have replaced it, so the request is
        // the opposite of the latest state; a model with no provider is the Antigravity usage
        // switch.
        connect(toggle, &QAbstractButton::clicked, this, [this, i] {
            const ProviderSwitchModel& model = m_switchModels[i];
            if (model.provider)
                m_actions.toggleProvider(*model.provider, !model.on);
            else
                m_actions.setShowAntigravityUsage(!model.on);
        });
        m_switches.push_back(toggle);
        rows->addWidget(toggle);
    }
    auto* line = new Line(card);
    rows->addSpacing(kDividerPadding);
    rows->addWidget(line);
    rows->addSpacing(kDividerPadding);
    rows->addWidget(caption(QString::fromUtf8(P::kHowToConnect), QFont::DemiBold, card));
    // Starts empty; setInputs supplies the rows.
    m_connections = new ProviderConnectList({}, card);
    rows->addWidget(m_connections);
    rows->addWidget(caption(QString::fromUtf8(P::kCredentialsNote), QFont::Normal, card));
}

void SettingsScreen::setInputs(const PopoverScreenInputs& inputs) {
    // Each switch is set from the model at its index, so providerSwitches must give as many models
    // as there are switches, in the same order.
    m_switchModels = P::providerSwitches(inputs.settings);
    for (std::size_t i = 0; i < m_switches.size(); ++i)
        m_switches[i]->setChecked(m_switchModels[i].on);
    m_connections->setRows(inputs.connections);
}

void SettingsScreen::requestHistoryReset() {
    m_flags.requestHistoryReset();
    showConfirmation();
}

void SettingsScreen::exportHistory() {
    m_flags.exportHistory([this] { return m_actions.exportCSV(); });
}

void SettingsScreen::choose(SettingsScreenFlags::ResetChoice choice) {
    // The flags decide what the choice does, calling export or reset through these callbacks; the
    // overlay then follows their new state.
    m_flags.choose(
        choice, [this] { return m_actions.exportCSV(); }, [this] { return m_actions.resetLocalHistory(); });
    showConfirmation();
}

void SettingsScreen::showConfirmation() {
    // Nothing to do when the overlay's presence already matches the flags, e.g. confirming with
    // the overlay up.
    if (m_flags.confirmingHistoryReset() == (m_confirmation != nullptr))
        return;
    if (!m_flags.confirmingHistoryReset()) {
        // Deletion is deferred because this can run inside a click on one of the overlay's own
        // buttons; hiding takes it off screen at once.
        m_confirmation->deleteLater();
        m_confirmation->hide();
        m_confirmation = nullptr;
        return;
    }
    auto* confirmation = new ResetConfirmation(this);
    using Choice = SettingsScreenFlags::ResetChoice;
    // Same order as ResetConfirmation's buttons.
    const Choice choices[] = {Choice::cancel, Choice::exportCSV, Choice::reset};
    for (std::size_t i = 0; i < confirmation->buttons.size(); ++i)
        connect(confirmation->buttons[i], &QAbstractButton::clicked, this,
                [this, choice = choices[i]] { choose(choice); });
    // Covering the whole screen puts the dim layer over every card; focus starts on the cancel
    // button.
    confirmation->setGeometry(rect());
    confirmation->show();
    confirmation->raise();
    confirmation->buttons.front()->setFocus();
    m_confirmation = confirmation;
}

std::vector<QAbstractButton*> SettingsScreen::resetConfirmationButtons() const {
    if (!m_confirmation)
        return {};
    // Only showConfirmation sets m_confirmation, and always to a ResetConfirmation, so the
    // downcast holds.
    return static_cast<ResetConfirmation*>(m_confirmation)->buttons;
}

void SettingsScreen::resizeEvent(QResizeEvent* event) {
    PopoverScreenView::resizeEvent(event);
    // Keeps the overlay the same size as the screen.
    if (m_confirmation)
        m_confirmation->setGeometry(rect());
}

} // namespace lumetra
