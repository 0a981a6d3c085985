/*
 * Draws the popover's bottom strip: an optional symbol and status text at the left, a stretch, an
 * optional update control, then Quit, under a hairline along the top. setModel ignores a model
 * equal to the last one. Otherwise it refreshes the status, symbol and Quit text in place, and
 * rebuilds the update control only when that part of the model changed, inserting it just before
 * Quit. The update control is either a shortened label or a button whose click calls install or
 * checkForUpdates.
 */
#include "app/Popover/PopoverFooter.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/Symbols.h"
#include "app/Kit/TextButton.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace lumetra {

PopoverFooter::PopoverFooter(Actions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)), m_row(new QHBoxLayout(this)) {
    const int h = int(Theme::kFooterHorizontalPadding);
    const int v = int(Theme::kFooterVerticalPadding);
    m_row->setContentsMargins(h, v, h, v);
    m_row->setSpacing(int(Theme::kFooterSpacing));

    const QFont font = Theme::font(Theme::kFooterFontSize);
    m_symbol = new QLabel(this);
    m_symbol->hide();
    Accessibility::hide(m_symbol);
    m_status = themedLabel({}, font, Theme::textTertiary(), this);
    auto* status = new QHBoxLayout;
    status->setSpacing(int(Theme::kFooterSymbolGap));
    status->addWidget(m_symbol, 0, Qt::AlignVCenter);
    status->addWidget(m_status, 0, Qt::AlignVCenter);
    m_row->addLayout(status);
    m_row->addStretch(1);

    // Quit starts with the default model's text, so the button reads correctly before the first
    // setModel.
    m_quit = new TextButton(QString::fromStdString(PopoverFooterModel().quit),
                            Theme::font(Theme::kFooterFontSize, QFont::Medium), Theme::textSecondary(), this);
    connect(m_quit, &QAbstractButton::clicked, this, [this] { m_actions.quit(); });
    m_row->addWidget(m_quit, 0, Qt::AlignVCenter);
}

void PopoverFooter::setModel(const PopoverFooterModel& model) {
    // An identical model returns early, which avoids rebuilding or repainting anything.
    if (m_model == model)
        return;
    // The first model always counts as a change to the update control, because there is nothing to
    // compare it with.
    const bool updateChanged = !m_model || m_model->update != model.update;
    m_model = model;

    m_status->setText(model.status ? QString::fromStdString(model.status->text) : QString());
    const bool hasSymbol = model.status && model.status->symbol;
    // The symbol is rendered at the widget's device pixel ratio so it stays sharp on high-density
    // screens.
    if (hasSymbol)
        m_symbol->setPixmap(QPixmap::fromImage(Symbols::image(QString::fromStdString(*model.status->symbol),
                                                              Theme::kFooterFontSize, Theme::textTertiary(),
                                                              devicePixelRatioF())));
    // Hidden when there is no status or no symbol; the old pixmap is kept but not shown.
    m_symbol->setVisible(hasSymbol);
    m_quit->setText(QString::fromStdString(model.quit));

    if (updateChanged) {
        // Deleting a null pointer does nothing. Deleting a widget takes it out of the layout, so
        // the old control disappears before the new one is inserted.
        delete m_update;
        m_update = model.update ? makeUpdateControl(*model.update) : nullptr;
        // Inserting at Quit's index places the control immediately to the left of Quit.
        if (m_update)
            m_row->insertWidget(m_row->indexOf(m_quit), m_update, 0, Qt::AlignVCenter);
    }
}

QWidget* PopoverFooter::makeUpdateControl(const UpdateControlModel& model) {
    using Look = UpdateControlModel::Look;
    const QString text = QString::fromStdString(model.text);
    if (model.look == Look::text) {
        const QFont font = Theme::font(Theme::kFooterFontSize);
        // The full text goes in the tooltip, while the label shows at most half the popover's
        // width.
        auto* label = themedLabel({}, font, Theme::textTertiary(), this);
        // A long error stays on one line, cut short at the end.
        label->setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, int(Theme::kPopoverWidth / 2)));
        label->setToolTip(text);
        return label;
    }
    // A prominent button is semibold in the accent colour; the plain one is medium weight in the
    // secondary text colour.
    const bool prominent = model.look == Look::prominentButton;
    auto* button =
        new TextButton(text, Theme::font(Theme::kFooterFontSize, prominent ? QFont::DemiBold : QFont::Medium),
                       prominent ? Theme::accent() : Theme::textSecondary(), this);
    // Copies the action so the click handler does not depend on the model outliving this call.
    const auto action = model.action;
    connect(button, &QAbstractButton::clicked, this, [this, action] {
        if (action == UpdateControlModel::Action::install)
            m_actions.install();
        else
            m_actions.checkForUpdates();
    });
    return button;
}

// The hairline is as tall as the theme's divider height and spans the full width.
void PopoverFooter::paintEvent(QPaintEvent*) {
    // A hairline along the top edge.
    QPainter(this).fillRect(QRectF(0, 0, width(), Theme::kDividerHeight), Theme::divider());
}

} // namespace lumetra
