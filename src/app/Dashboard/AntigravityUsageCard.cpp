/*
 * Shows the Antigravity model as a header, an optional status line and one block per group with a
 * row per bucket, built on ModelCard. sameLayout() decides whether a new model changes only
 * readings and times; rebuild() clears the content, builds it again and lets new bars continue
 * from the old ones. The lambdas passed to follow() take the next model and write its readings
 * into the widgets already built, looking rows up by group and row index, which only holds when
 * the next model has the same groups and rows, as sameLayout() checks.
 */
#include "app/Dashboard/AntigravityUsageCard.h"

#include "app/Dashboard/ProviderReadingLabel.h"
#include "app/Kit/Accessibility.h"
#include "app/Kit/CardText.h"
#include "app/Kit/ProviderCardMark.h"
#include "app/Kit/QtColour.h"
#include "app/Kit/QuickHelp.h"
#include "app/Kit/SymbolText.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"
#include "app/Kit/UsageBar.h"
#include "core/Presenters/Palette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace lumetra {

namespace {

// Sets the text only when it differs, so an unchanged reading leaves the label alone.
void setText(QLabel* label, const std::string& value) {
    const QString text = QString::fromStdString(value);
    if (label->text() != text)
        label->setText(text);
}

// How a bucket row reads: "5h, 42% left, Resets 17:30".
QString bucketName(const AntigravityBucketRow& bucket) {
    // For label "5h", percent "42%", unit "left" and a reset, the parts are "5h", "42% left", then
    // the reset's accessible text when given, else its shown text; a bucket that is not live reads
    // its label and the awaiting text only.
    std::vector<std::string> read{bucket.label};
    if (bucket.live) {
        read.push_back(bucket.percent + " " + bucket.unit);
        if (bucket.limitReached)
            read.emplace_back(AntigravityCardPresenter::kLimitReached);
        if (bucket.reset)
            read.push_back(bucket.resetAccessibility.value_or(*bucket.reset));
    } else {
        read.emplace_back(AntigravityCardPresenter::kAwaitingBucket);
    }
    return Accessibility::joined(read);
}

// Only the used share varies: projection and ideal marker are always absent, so every bar here
// differs in fill alone.
UsageBar::Values barValues(double used) {
    return {.used = used,
            .projected = std::nullopt,
            .idealMarker = std::nullopt,
            .color = AntigravityCardPresenter::kBarColour,
            .height = CardTheme::kBarHeight,
            .roundedFill = true};
}

// A one-pixel line filled with the theme's divider colour; autoFillBackground makes the frame
// paint its Window colour.
QWidget* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::divider());
    line->setPalette(palette);
    return line;
}

} // namespace

AntigravityUsageCard::AntigravityUsageCard(const AntigravityCardModel& model, bool reduceMotion,
                                           QWidget* parent)
    : ModelCard(CardTheme::kPadding, model, parent), m_reduceMotion(reduceMotion) {
    contentLayout()->setSpacing(int(CardTheme::kAntigravitySpacing));
    build();
}

// Compares which widgets exist, not what they say: the presence of status, freshness, reset and
// bar decides whether those widgets were built, while percent, unit, reset text and bar value are
// written by the follow() lambdas.
bool AntigravityUsageCard::sameLayout(const AntigravityCardModel& a, const AntigravityCardModel& b) const {
    const auto sameRow = [](const AntigravityBucketRow& x, const AntigravityBucketRow& y) {
        return x.label == y.label && x.live == y.live && x.limitReached == y.limitReached &&
               x.reset.has_value() == y.reset.has_value() && x.barUsed.has_value() == y.barUsed.has_value();
    };
    const auto sameGroup = [&](const AntigravityGroupModel& x, const AntigravityGroupModel& y) {
        return x.title == y.title && x.dividerAbove == y.dividerAbove && x.awaitingAll == y.awaitingAll &&
               std::equal(x.rows.begin(), x.rows.end(), y.rows.begin(), y.rows.end(), sameRow);
    };
    return a.freshness.has_value() == b.freshness.has_value() &&
           a.status.has_value() == b.status.has_value() &&
           std::equal(a.groups.begin(), a.groups.end(), b.groups.begin(), b.groups.end(), sameGroup);
}

void AntigravityUsageCard::rebuild() {
    // The bars shown now, so that the new ones move from where these are drawn when they match.
    const auto before = findChildren<UsageBar*>();
    clearContent();
    build();
    QList<UsageBar*> after;
    for (UsageBar* bar : findChildren<UsageBar*>())
        if (!before.contains(bar))
            after.append(bar);
    // Bars are paired by position and only when the counts agree: with three bars before and three
    // after, new bar 0 continues from old bar 0 and so on; with any other count none continue.
    if (before.size() == after.size())
        for (qsizetype i = 0; i < after.size(); ++i)
            after[i]->continueFrom(*before[i]);
}

void AntigravityUsageCard::build() {
    auto* column = contentLayout();
    column->addWidget(header());

    // The status label exists only when the model has a status; its lambda writes an empty text if
    // a later model has none.
    if (model().status) {
        auto* status = CardText::label(*model().status, CardTheme::kTitleSize, QFont::Normal,
                                       Palette::textSecondary, this, false, true);
        follow([status](const AntigravityCardModel& next) { setText(status, next.status.value_or("")); });
        column->addWidget(status);
    }

    for (std::size_t g = 0; g < model().groups.size(); ++g) {
        const AntigravityGroupModel& group = model().groups[g];
        // The divider goes above the group's title only when the group asks for it.
        if (group.dividerAbove)
            column->addWidget(divider(this));
        auto* block = new QVBoxLayout;
        block->setSpacing(int(CardTheme::kAntigravityGroupSpacing));
        block->addWidget(
            CardText::label(group.title, CardTheme::kTitleSize, QFont::DemiBold, Palette::textPrimary, this));
        // When the whole group awaits data, a clock line with the awaiting text comes before any
        // bucket rows.
        if (group.awaitingAll)
            block->addWidget(new SymbolText(QString::fromUtf8(AntigravityCardPresenter::kClockSymbol),
                                            Palette::textSecondary, AntigravityCardPresenter::kAwaitingAll,
                                            Palette::textSecondary, CardTheme::kDetailSize, this));
        // Rows get the group and row indexes rather than references, so their lambdas read each
        // next model at the same position.
        for (std::size_t r = 0; r < group.rows.size(); ++r)
            block->addWidget(bucketRow(g, r));
        column->addLayout(block);
    }
}

QWidget* AntigravityUsageCard::header() {
    auto* result = new QWidget(this);
    auto* line = new QHBoxLayout(result);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(int(CardTheme::kAntigravityHeaderGap));
    line->addWidget(new ProviderCardMark(DisplayProvider::antigravity, result), 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    names->addWidget(themedHeading(QString::fromStdString(model().title),
                                   Theme::font(CardTheme::kAntigravityNameSize, QFont::DemiBold),
                                   qColour(Palette::textPrimary), result));
    // The freshness line and its help bubble exist only with a freshness reading; the help text is
    // set once here, and the lambda updates only the reading.
    if (model().freshness) {
        auto* freshness = new ProviderReadingLabel(*model().freshness, result);
        new QuickHelp(freshness, QString::fromStdString(model().freshnessHelp));
        follow([freshness](const AntigravityCardModel& next) {
            if (next.freshness)
                freshness->setModel(*next.freshness);
        });
        names->addWidget(freshness);
    }
    line->addLayout(names, 1);
    return result;
}

QWidget* AntigravityUsageCard::bucketRow(std::size_t g, std::size_t r) {
    const AntigravityBucketRow& bucket = model().groups[g].rows[r];
    const auto block = CardText::windowBlock(bucket.label, this);
    QWidget* result = block.widget;
    QVBoxLayout* column = block.column;
    QHBoxLayout* line = block.line;
    QLabel* percent = nullptr;
    QLabel* unit = nullptr;
    // A live bucket shows percent and unit on one baseline, followed by the limit symbol when the
    // limit is reached.
    if (bucket.live) {
        percent = CardText::label(bucket.percent, CardTheme::kPercentSize, QFont::DemiBold,
                                  Palette::textPrimary, result, true);
        line->addWidget(percent, 0, Qt::AlignBaseline);
        unit =
            CardText::label(bucket.unit, CardTheme::kUnitSize, QFont::Normal, Palette::textSecondary, result);
        line->addWidget(unit, 0, Qt::AlignBaseline);
        if (bucket.limitReached)
            line->addWidget(new SymbolText(QString::fromUtf8(AntigravityCardPresenter::kLimitReachedSymbol),
                                           AntigravityCardPresenter::kLimitReachedSymbolColour,
                                           AntigravityCardPresenter::kLimitReached, Palette::textPrimary,
                                           CardTheme::kDetailSize, result));
    }
    line->addStretch(1);
    SymbolText* reset = nullptr;
    // A bucket that is not live shows the awaiting text where a reset would be; a live bucket
    // without a reset shows nothing after the stretch.
    if (!bucket.live) {
        line->addWidget(CardText::label(AntigravityCardPresenter::kAwaitingBucket, CardTheme::kDetailSize,
                                        QFont::Normal, Palette::textSecondary, result));
    } else if (bucket.reset) {
        reset =
            new SymbolText(QString::fromUtf8(AntigravityCardPresenter::kClockSymbol), Palette::textSecondary,
                           *bucket.reset, Palette::textSecondary, CardTheme::kDetailSize, result);
        line->addWidget(reset);
    }
    UsageBar* bar = nullptr;
    if (bucket.barUsed) {
        bar = new UsageBar(barValues(*bucket.barUsed), m_reduceMotion, result);
        column->addWidget(bar);
    }
    // The row reads as one: its label, reading and reset.
    Accessibility::readAsOne(result, bucketName(bucket));
    // Captures the widget pointers, which stay null for widgets this row did not build, and the
    // indexes by value; each pointer is checked before use.
    follow([=](const AntigravityCardModel& next) {
        const AntigravityBucketRow& shown = next.groups[g].rows[r];
        if (percent)
            setText(percent, shown.percent);
        if (unit)
            setText(unit, shown.unit);
        if (reset && shown.reset)
            reset->setText(*shown.reset, Palette::textSecondary, Palette::textSecondary);
        if (bar && shown.barUsed)
            bar->setValues(barValues(*shown.barUsed));
        Accessibility::readAsOne(result, bucketName(shown));
    });
    return result;
}

} // namespace lumetra
