/*
 * Builds the card of remembered accounts: a title, then for each account a heading and one block
 * per window, then a footnote. Each piece registers a follow callback that rewrites its texts,
 * colours and bar from a later model. The callbacks look that model up by the account and window
 * positions captured at build time, so they fit only while sameLayout holds. Otherwise rebuild
 * clears the content and builds it again from model().
 */
#include "app/Dashboard/OtherAccountsCard.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/CardText.h"
#include "app/Kit/DepletionBar.h"
#include "app/Kit/QtColour.h"
#include "app/Kit/SymbolText.h"
#include "app/Kit/Theme.h"
#include "core/Presenters/Palette.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace lumetra {

namespace {

// Text and palette are written only when they differ, so an in-place update with equal values
// leaves the label as it is.
void setText(QLabel* label, const std::string& value, const RgbaColour& colour) {
    const QString text = QString::fromStdString(value);
    if (label->text() != text)
        label->setText(text);
    QPalette palette = label->palette();
    if (palette.color(QPalette::WindowText) != qColour(colour)) {
        palette.setColor(QPalette::WindowText, qColour(colour));
        label->setPalette(palette);
    }
}

// The accessible name joins label, percent with its unit, reset title and reset detail, e.g. label
// "5h" and percent "70" lead with "5h" and "70 " followed by kUsedUnit.
QString windowName(const OtherAccountWindowRow& window) {
    return Accessibility::joined({window.label, window.percent + " " + OtherAccountsCardPresenter::kUsedUnit,
                                  window.resetTitle, window.resetDetail});
}

QString warningSymbol(const OtherAccountWindowRow& window) {
    return QString::fromUtf8(OtherAccountsCardPresenter::resetTitleSymbol(window));
}

} // namespace

OtherAccountsCard::OtherAccountsCard(const OtherAccountsCardModel& model, QWidget* parent)
    : ModelCard(CardTheme::kPadding, model, parent) {
    contentLayout()->setSpacing(int(CardTheme::kCardSpacing));
    build();
}

// Layouts match when the accounts pair up one for one by id and each account's windows pair up by
// label, reset state and warning icon. The four-iterator std::equal also fails on different
// counts, e.g. two accounts against three. Percent, bar and reset texts are left out because the
// callbacks update them.
bool OtherAccountsCard::sameLayout(const OtherAccountsCardModel& a, const OtherAccountsCardModel& b) const {
    return std::equal(a.accounts.begin(), a.accounts.end(), b.accounts.begin(), b.accounts.end(),
                      [](const OtherAccountRow& x, const OtherAccountRow& y) {
                          return x.id == y.id &&
                                 std::equal(
                                     x.windows.begin(), x.windows.end(), y.windows.begin(), y.windows.end(),
                                     [](const OtherAccountWindowRow& v, const OtherAccountWindowRow& w) {
                                         return v.label == w.label && v.resetState == w.resetState &&
                                                v.warningIcon == w.warningIcon;
                                     });
                      });
}

void OtherAccountsCard::rebuild() {
    // Drops the current widgets and builds anew from model(), the path for any model that
    // sameLayout rejects.
    clearContent();
    build();
}

void OtherAccountsCard::build() {
    auto* column = contentLayout();
    auto* title =
        CardText::label(model().title, CardTheme::kTitleSize, QFont::DemiBold, Palette::textSecondary, this);
    column->addWidget(title);

    // The index a is captured by the callbacks below and in rememberedWindow, so they find this
    // account in the next model.
    for (std::size_t a = 0; a < model().accounts.size(); ++a) {
        const OtherAccountRow& account = model().accounts[a];
        auto* block = new QVBoxLayout;
        block->setSpacing(int(CardTheme::kAccountSpacing));
        auto* heading = new QHBoxLayout;
        heading->setSpacing(int(CardTheme::kAccountLineGap));
        auto* provider = CardText::label(account.providerName, CardTheme::kProviderNameSize, QFont::Medium,
                                         Palette::textPrimary, this);
        heading->addWidget(provider);
        auto* label = CardText::label(account.label, CardTheme::kAccountLabelSize, QFont::Normal,
                                      Palette::textTertiary, this);
        // One line at most: a long label is cut rather than widening the card.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        heading->addWidget(label, 1);
        // Both heading labels follow the account at the same position in the next model, keeping
        // their colours.
        follow([provider, label, a](const OtherAccountsCardModel& next) {
            setText(provider, next.accounts[a].providerName, Palette::textPrimary);
            setText(label, next.accounts[a].label, Palette::textTertiary);
        });
        block->addLayout(heading);
        for (std::size_t w = 0; w < account.windows.size(); ++w)
            block->addWidget(rememberedWindow(a, w));
        column->addLayout(block);
    }

    auto* footnote = CardText::label(model().footnote, CardTheme::kFootnoteSize, QFont::Normal,
                                     Palette::textTertiary, this, false, true);
    column->addWidget(footnote);
    follow([title, footnote](const OtherAccountsCardModel& next) {
        setText(title, next.title, Palette::textSecondary);
        setText(footnote, next.footnote, Palette::textTertiary);
    });
}

QWidget* OtherAccountsCard::resetDetail(std::size_t a, std::size_t w, QWidget* parent) {
    const OtherAccountWindowRow& window = model().accounts[a].windows[w];
    auto* result = new QWidget(parent);
    // An expected reset puts the title, after its symbol, on the left and the detail after
    // kResetDetailSymbol on the right, on one line. Any other state stacks the title over the
    // detail.
    if (window.resetState == RememberedResetState::Kind::expected) {
        auto* line = new QHBoxLayout(result);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(int(CardTheme::kBucketSpacing));
        auto* status = new SymbolText(warningSymbol(window), window.barColor, window.resetTitle,
                                      window.resetTitleColor, CardTheme::kDetailSize, result, QFont::Medium);
        line->addWidget(status);
        line->addStretch(1);
        auto* clock = new SymbolText(QString::fromUtf8(OtherAccountsCardPresenter::kResetDetailSymbol),
                                     Palette::textSecondary, window.resetDetail, Palette::textSecondary,
                                     CardTheme::kDetailSize, result);
        line->addWidget(clock);
        // The symbol picked at build stays as it is; only texts and colours follow the next model.
        follow([status, clock, a, w](const OtherAccountsCardModel& next) {
            const OtherAccountWindowRow& shown = next.accounts[a].windows[w];
            status->setText(shown.resetTitle, shown.barColor, shown.resetTitleColor);
            clock->setText(shown.resetDetail, Palette::textSecondary, Palette::textSecondary);
        });
        return result;
    }
    // Every state other than expected takes this two-line form, the lines one pixel apart.
    auto* lines = new QVBoxLayout(result);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(1);
    auto* title = CardText::label(window.resetTitle, CardTheme::kResetTitleSize, QFont::Medium,
                                  window.resetTitleColor, result);
    lines->addWidget(title);
    auto* detail = CardText::label(window.resetDetail, CardTheme::kResetSecondSize, QFont::Normal,
                                   Palette::textSecondary, result);
    lines->addWidget(detail);
    // Title colour comes from the window; the detail always keeps textSecondary.
    follow([title, detail, a, w](const OtherAccountsCardModel& next) {
        const OtherAccountWindowRow& shown = next.accounts[a].windows[w];
        setText(title, shown.resetTitle, shown.resetTitleColor);
        setText(detail, shown.resetDetail, Palette::textSecondary);
    });
    return result;
}

QWidget* OtherAccountsCard::rememberedWindow(std::size_t a, std::size_t w) {
    const OtherAccountWindowRow& window = model().accounts[a].windows[w];
    const auto block = CardText::windowBlock(window.label, this);
    QWidget* result = block.widget;
    QVBoxLayout* column = block.column;
    QHBoxLayout* line = block.line;
    // The stretch pushes percent and unit to the right end of the block's line.
    line->addStretch(1);
    auto* percent =
        CardText::label(window.percent, CardTheme::kPercentSize, QFont::DemiBold, window.color, result, true);
    line->addWidget(percent, 0, Qt::AlignBaseline);
    line->addWidget(CardText::label(OtherAccountsCardPresenter::kUsedUnit, CardTheme::kUnitSize,
                                    QFont::Medium, Palette::textTertiary, result),
                    0, Qt::AlignBaseline);
    // The bar, then the reset detail, go under that line in the block's column.
    auto* bar = new DepletionBar(window.barFraction, window.barColor, CardTheme::kBarHeight, result);
    column->addWidget(bar);
    column->addWidget(resetDetail(a, w, result));
    // The window reads as one: its label, reading and reset.
    Accessibility::readAsOne(result, windowName(window));
    // The accessible name is rewritten with the texts, so a screen reader hears the new percent
    // and reset.
    follow([result, percent, bar, a, w](const OtherAccountsCardModel& next) {
        const OtherAccountWindowRow& shown = next.accounts[a].windows[w];
        setText(percent, shown.percent, shown.color);
        bar->setValue(shown.barFraction, shown.barColor);
        Accessibility::readAsOne(result, windowName(shown));
    });
    return result;
}

} // namespace lumetra
