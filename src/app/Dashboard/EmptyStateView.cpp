/*
 * Builds the empty state's column from the presenter's model, made with no Claude message yet: a
 * symbol, the title, the explanation, the footnote, a hidden message line and a centred row of the
 * connect and demo pills. A click on the connect pill runs the installer, stores its message in
 * the model and shows it; the demo pill only runs its action.
 */
#include "app/Dashboard/EmptyStateView.h"

#include "app/Kit/ActionPill.h"
#include "app/Kit/Symbols.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lumetra {

namespace {

// A centred, word-wrapped label for each line that can run long.
QLabel* wrapped(const std::string& text, double size, const QColor& colour, QWidget* parent) {
    auto* label = themedLabel(QString::fromStdString(text), Theme::font(size), colour, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

EmptyStateView::EmptyStateView(bool codexFound, BoundAction<std::string()> installClaudeBridge,
                               BoundAction<void()> onEnableDemo, QWidget* parent)
    : QWidget(parent), m_model(DashboardPresenter::emptyState(codexFound, std::nullopt)),
      m_installClaudeBridge(std::move(installClaudeBridge)) {
    auto* column = new QVBoxLayout(this);
    const int vertical = int(Theme::kEmptyStateVerticalPadding);
    column->setContentsMargins(0, vertical, 0, vertical);
    column->setSpacing(int(Theme::kEmptyStateSpacing));

    auto* symbol = new QLabel(this);
    // The symbol is drawn once, at the device pixel ratio the widget has while it is built.
    symbol->setPixmap(QPixmap::fromImage(Symbols::image(QString::fromStdString(m_model.symbol),
                                                        Theme::kEmptyStateSymbolSize, Theme::textTertiary(),
                                                        devicePixelRatioF())));
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    column->addWidget(themedLabel(QString::fromStdString(m_model.title),
                                  Theme::font(Theme::kEmptyStateTitleSize, QFont::DemiBold),
                                  Theme::textPrimary(), this),
                      0, Qt::AlignHCenter);
    column->addWidget(wrapped(m_model.explanation, Theme::kEmptyStateTextSize, Theme::textSecondary(), this));
    column->addWidget(wrapped(m_model.footnote, Theme::kEmptyStateFootnoteSize, Theme::textTertiary(), this));
    // The message line starts empty and hidden, so it takes no room until the first connect click.
    m_message = wrapped({}, Theme::kEmptyStateMessageSize, Theme::textTertiary(), this);
    m_message->hide();
    column->addWidget(m_message);

    auto* pills = new QHBoxLayout;
    pills->setSpacing(int(Theme::kPillGap));
    m_connect = new ActionPill(QString::fromUtf8(DashboardPresenter::kConnectClaude), true, this);
    m_demo = new ActionPill(QString::fromUtf8(DashboardPresenter::kDemoMode), false, this);
    // Stretches on both sides keep the two pills centred.
    pills->addStretch(1);
    pills->addWidget(m_connect);
    pills->addWidget(m_demo);
    pills->addStretch(1);
    column->addLayout(pills);

    connect(m_connect, &QAbstractButton::clicked, this, &EmptyStateView::connectClaude);
    // The demo action moves into the connection; the view keeps no copy of it.
    connect(m_demo, &QAbstractButton::clicked, this, [action = std::move(onEnableDemo)] { action(); });
}

void EmptyStateView::connectClaude() {
    // Each click runs the installer again, and its message replaces the one before.
    m_model.claudeMessage = m_installClaudeBridge();
    m_message->setText(QString::fromStdString(*m_model.claudeMessage));
    m_message->show();
}

} // namespace lumetra
