/*
 * Lays out the first-run screen as a vertically centred column: a title, the provider connection
 * list, a privacy note, a hidden message line, a preview link, and a row with Connect and Done
 * buttons. Each control calls one of the Actions. The preview turns demo mode on and then
 * dismisses, Done only dismisses, and Connect installs the Claude bridge, keeps and shows the
 * returned message, then asks for the connections to be re-read. setInputs only replaces the
 * connection rows.
 */
#include "app/Popover/OnboardingScreen.h"

#include "app/Kit/FramedButton.h"
#include "app/Kit/HoverHighlight.h"
#include "app/Kit/Symbols.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"
#include "app/Settings/ProviderConnectList.h"
#include "core/Presenters/OnboardingPresenter.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace lumetra {

namespace {

constexpr int kInset = 16;
constexpr int kSpacing = 10;
constexpr int kButtonGap = 8;
constexpr double kTitleSize = 14;
constexpr double kNoteSize = 10;
constexpr double kPreviewSize = 11;
constexpr double kSymbolGap = 4;

// A borderless button: a symbol, then its words, both in the accent colour.
class SymbolTextButton final : public QAbstractButton {
public:
    SymbolTextButton(QString symbol, const QString& text, QWidget* parent)
        : QAbstractButton(parent), m_symbol(std::move(symbol)) {
        setText(text);
        setFont(Theme::font(kPreviewSize, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        // The size is fixed from the text set just above; a later setText would not resize the
        // button.
        setFixedSize(sizeHint());
    }

    // The width is a square for the symbol (one line high), plus the gap, the text's advance and 1
    // px, rounded up. For example, a line height of 15.2 and a text width of 60.3 give ceil(15.2 +
    // 4 + 60.3 + 1) = 81 by ceil(15.2) = 16.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return {int(std::ceil(metrics.height() + kSymbolGap + metrics.horizontalAdvance(text()) + 1)),
                int(std::ceil(metrics.height()))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The symbol gets a square as wide as the button is high, inset by 1 px on each side.
        const double side = height();
        QColor colour = Theme::accent();
        // While the button is held down, both the symbol and the text dim to 70% opacity.
        if (isDown())
            colour.setAlphaF(0.7);
        Symbols::paint(painter, m_symbol, QRectF(0, 0, side, side).adjusted(1, 1, -1, -1), colour);
        painter.setPen(colour);
        painter.setFont(font());
        // The text starts after the symbol square and the gap, and takes the rest of the width.
        painter.drawText(QRectF(side + kSymbolGap, 0, width() - side - kSymbolGap, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString m_symbol;
};

// Builds a small, word-wrapped tertiary label whose accessible name is its text, so screen readers
// announce the note.
QLabel* note(const QString& text, QWidget* parent) {
    auto* label = themedLabel(text, Theme::font(kNoteSize), Theme::textTertiary(), parent);
    label->setWordWrap(true);
    label->setAccessibleName(text);
    return label;
}

} // namespace

OnboardingScreen::OnboardingScreen(Actions actions, QWidget* parent)
    : PopoverScreenView(parent), m_actions(std::move(actions)) {
    namespace P = OnboardingPresenter;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kInset, kInset, kInset, kInset);
    column->setSpacing(kSpacing);
    // Paired with the stretch at the end of the column, this centres the content vertically.
    column->addStretch(1);
    column->addWidget(themedHeading(QString::fromUtf8(P::kTitle), Theme::font(kTitleSize, QFont::DemiBold),
                                    Theme::textPrimary(), this));
    m_connections = new ProviderConnectList({}, this);
    column->addWidget(m_connections);
    column->addWidget(note(QString::fromUtf8(P::kPrivacyNote), this));
    // Stays hidden and empty until the first Connect press gives it a message.
    m_message = note({}, this);
    m_message->hide();
    column->addWidget(m_message);

    m_preview =
        new SymbolTextButton(QString::fromUtf8(P::kPreviewSymbol), QString::fromUtf8(P::kPreview), this);
    // Demo mode is switched on before dismissing, so the dashboard that follows can already show
    // demo data.
    connect(m_preview, &QAbstractButton::clicked, this, [this] {
        m_actions.enableDemo();
        m_actions.dismiss();
    });
    column->addWidget(m_preview, 0, Qt::AlignLeft);

    auto* row = new QHBoxLayout;
    row->setSpacing(kButtonGap);
    // Connect is drawn in the accent colour, with a 22% fill and a 50% border, so it stands out
    // from the neutral Done button.
    QColor connectFill = Theme::accent(), connectBorder = Theme::accent();
    connectFill.setAlphaF(0.22);
    connectBorder.setAlphaF(0.5);
    m_connect = new FramedButton(QString::fromUtf8(P::kConnectClaude), connectFill, connectBorder, this);
    m_done = new FramedButton(QString::fromUtf8(P::kDone), QColor(255, 255, 255, 15), Theme::stroke(), this);
    connect(m_connect, &QAbstractButton::clicked, this, &OnboardingScreen::connectClaude);
    connect(m_done, &QAbstractButton::clicked, this, [this] { m_actions.dismiss(); });
    // Equal stretch factors give the two buttons the same width.
    row->addWidget(m_connect, 1);
    row->addWidget(m_done, 1);
    column->addLayout(row);
    column->addStretch(1);
}

void OnboardingScreen::setInputs(const PopoverScreenInputs& inputs) {
    m_connections->setRows(inputs.connections);
}

void OnboardingScreen::connectClaude() {
    m_claudeMessage = m_actions.installClaudeBridge();
    // The message was just assigned, so the optional is known to hold a value here.
    const QString message = QString::fromStdString(*m_claudeMessage);
    m_message->setText(message);
    m_message->setAccessibleName(message);
    m_message->show();
    // Re-reads the connections so the list rows can reflect the install that just ran.
    m_actions.refreshConnections();
}

} // namespace lumetra
