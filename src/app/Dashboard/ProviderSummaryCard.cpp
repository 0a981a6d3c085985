/*
 * Builds a provider's summary card: a header row with the mark, the name, an optional team badge,
 * an optional reading line and an optional status pill, then one widget per model element. Each
 * widget registers a follow callback that copies texts, colours, bar values and help from a later
 * model by element index. These callbacks fit only while layoutOf gives the same list for both
 * models, which is what sameLayout checks. Otherwise rebuild makes every widget again and hands
 * each new usage bar the old bar with the same row label, so it moves from there; settle ends the
 * bars' motion.
 */
#include "app/Dashboard/ProviderSummaryCard.h"

#include "app/Dashboard/ProviderReadingLabel.h"
#include "app/Kit/Accessibility.h"
#include "app/Kit/ProviderCardMark.h"
#include "app/Kit/QtColour.h"
#include "app/Kit/QuickHelp.h"
#include "app/Kit/StatusPill.h"
#include "app/Kit/Symbols.h"
#include "app/Kit/Theme.h"
#include "app/Kit/UsageBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <map>

namespace lumetra {

namespace {

using namespace SummaryCardTheme;

// Labels are made without a parent; adding them to a layout gives them the layout's widget as
// parent.
QLabel* text(const std::string& value, double size, QFont::Weight weight, const QColor& colour,
             bool wraps = false, bool tabular = false) {
    auto* label = new QLabel(QString::fromStdString(value));
    label->setFont(Theme::font(size, weight, tabular));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    // Plain text, so a model string that looks like markup is shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wraps);
    // A wrapping text takes the height its width needs; the others keep their natural size.
    if (wraps) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        label->setSizePolicy(policy);
    } else {
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    return label;
}

// A symbol before a text, as one label.
QWidget* iconLabel(const QString& symbol, double iconSize, const QColor& iconColour, QLabel* label,
                   int spacing) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    auto* icon = new QLabel;
    icon->setPixmap(
        QPixmap::fromImage(Symbols::image(symbol, iconSize, iconColour, box->devicePixelRatioF())));
    // The icon is hidden from screen readers, so the box reads as its label alone.
    Accessibility::hide(icon);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    return box;
}

// "Team · Max 5x" on a faint capsule.
class TeamBadge final : public QWidget {
public:
    // Goes through setText, so the accessible name and geometry are set in one place. An empty
    // text equals the empty m_text and sets nothing.
    explicit TeamBadge(QString text) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setText(std::move(text));
    }
    void setText(QString text) {
        if (text == m_text)
            return;
        m_text = std::move(text);
        Accessibility::readAsOne(this, m_text);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(badgeFont());
        // Text advance plus padding on both sides, and font height plus padding above and below,
        // each rounded up.
        return {int(std::ceil(metrics.horizontalAdvance(m_text) + 2 * kBadgeHorizontalPadding)),
                int(std::ceil(metrics.height() + 2 * kBadgeVerticalPadding))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(rect());
        // Insetting by half the border width keeps the stroke, which is centred on the path,
        // inside the widget. A radius of half the height makes the ends round.
        const double inset = kBadgeBorderWidth / 2;
        const QRectF capsule = bounds.adjusted(inset, inset, -inset, -inset);
        const double radius = capsule.height() / 2;
        painter.setPen(QPen(qColour(RgbaColour::white(1, kBadgeBorderOpacity)), kBadgeBorderWidth));
        painter.setBrush(qColour(RgbaColour::white(1, kBadgeFillOpacity)));
        painter.drawRoundedRect(capsule, radius, radius);
        painter.setFont(badgeFont());
        painter.setPen(Theme::textSecondary());
        painter.drawText(bounds, Qt::AlignCenter, m_text);
    }

private:
    static QFont badgeFont() { return Theme::font(kBadgeFontSize, QFont::DemiBold); }

    QString m_text;
};

QColor colour(const RgbaColour& value) {
    return qColour(value);
}

void setText(QLabel* label, const std::string& value) {
    const QString text = QString::fromStdString(value);
    if (label->text() != text)
        label->setText(text);
}

void setText(QLabel* label, const std::string& value, const RgbaColour& shade) {
    // The colour form also writes the text; the palette is replaced only when the colour differs.
    setText(label, value);
    QPalette palette = label->palette();
    if (palette.color(QPalette::WindowText) == colour(shade))
        return;
    palette.setColor(QPalette::WindowText, colour(shade));
    label->setPalette(palette);
}

// What decides which widgets a model needs: models alike in this update the widgets in place.
std::vector<std::string> layoutOf(const ProviderSummaryModel& model) {
    const SummaryHeader& header = model.header;
    // The header adds its mark and whether badge, reading and pill exist. Each element adds kind
    // and padding, and for a usage row its label and whether it has a reset line. E.g. kind 2,
    // padding 8.0 and row "5h" with a reset give "2/8.000000/5h/reset", since std::to_string
    // prints doubles with six decimals. Readings, texts, colours and bars are left out, so changes
    // in them update in place.
    std::vector<std::string> layout{rawString(header.mark), header.teamBadge ? "badge" : "",
                                    header.reading ? "reading" : "", header.pill ? "pill" : ""};
    for (const SummaryElement& element : model.elements) {
        std::string shape = std::to_string(int(element.kind)) + "/" + std::to_string(element.leadingPadding);
        if (element.row)
            shape += "/" + element.row->label + (element.row->resetText ? "/reset" : "");
        layout.push_back(std::move(shape));
    }
    return layout;
}

// How a usage row reads: "5h, 70% left, Resets 17:30 (2h 5m)".
QString rowName(const SummaryUsageRow& row) {
    return Accessibility::joined(
        {row.label, row.percent + " " + row.word, row.resetText ? "Resets " + *row.resetText : ""});
}

} // namespace

ProviderSummaryCard::ProviderSummaryCard(ProviderSummaryModel model, bool reduceMotion, QWidget* parent)
    : ModelCard(kCardPadding, std::move(model), parent), m_reduceMotion(reduceMotion) {
    contentLayout()->setSpacing(kStackSpacing);
    // With no bars yet, rebuild is the first build here; m_reduceMotion is already set for the
    // bars it makes.
    rebuild();
}

bool ProviderSummaryCard::sameLayout(const ProviderSummaryModel& a, const ProviderSummaryModel& b) const {
    return layoutOf(a) == layoutOf(b);
}

void ProviderSummaryCard::settle() {
    // Only the bars animate here, so settling them is enough for a rendered frame.
    for (UsageBar* bar : m_bars)
        bar->settle();
}

void ProviderSummaryCard::rebuild() {
    // The bars of the rows shown now, by row label, so that a new reading moves them instead of growing
    // them from empty again.
    std::map<std::string, UsageBar*> previous;
    // Bars and labels are paired index by index, as usageRow pushes them together. With two rows
    // of the same label, emplace keeps the first bar for that label.
    for (std::size_t i = 0; i < m_bars.size() && i < m_barLabels.size(); ++i)
        previous.emplace(m_barLabels[i], m_bars[i]);
    clearContent();
    QVBoxLayout* stack = contentLayout();
    m_bars.clear();
    m_barLabels.clear();
    stack->addLayout(header());
    for (std::size_t i = 0; i < model().elements.size(); ++i)
        stack->addWidget(element(i));
    // A new bar whose label matches an old one continues from it; a new label starts fresh.
    for (std::size_t i = 0; i < m_bars.size(); ++i)
        if (auto found = previous.find(m_barLabels[i]); found != previous.end())
            m_bars[i]->continueFrom(*found->second);
}

// The QuickHelp sits in a shared QPointer, which turns null if the help is destroyed elsewhere.
// The first call and the followed callback share it and the last shown text.
void ProviderSummaryCard::addHelp(QWidget* target,
                                  std::function<std::string(const ProviderSummaryModel&)> help) {
    // A help whose text changes is made again; one showing now stays up while its text stays.
    auto made = std::make_shared<QPointer<QuickHelp>>();
    auto shown = std::make_shared<std::string>();
    Apply apply = [target, help = std::move(help), made, shown](const ProviderSummaryModel& model) {
        std::string text = help(model);
        // Nothing changes when the text is the same and the help still exists or there is none to
        // show. A help that was destroyed while its text stays non-empty is made again.
        if (text == *shown && (*made || text.empty()))
            return;
        // Deleting a null pointer does nothing, so this also covers the first call.
        delete made->data();
        *made = text.empty() ? nullptr : new QuickHelp(target, QString::fromStdString(text));
        if (text.empty())
            target->setAccessibleDescription({});
        *shown = std::move(text);
    };
    // The help is applied once now for the current model, then kept to follow later ones.
    apply(model());
    follow(std::move(apply));
}

QLayout* ProviderSummaryCard::header() {
    const SummaryHeader& model = this->model().header;
    auto* row = new QHBoxLayout;
    row->setSpacing(kHeaderSpacing);

    // The cards' one mark: the brand mark, or the fallback symbol for a provider without one.
    auto* markColumn = new QVBoxLayout;
    markColumn->setContentsMargins(0, kMarkTopPadding, 0, 0);
    // The mark is not followed; layoutOf includes it, so a different mark rebuilds the card.
    markColumn->addWidget(new ProviderCardMark(model.mark), 0, Qt::AlignTop);
    row->addLayout(markColumn);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(kHeaderLineSpacing);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(kNameSpacing);
    auto* name = text(model.name, kNameFontSize, QFont::DemiBold, Theme::textPrimary());
    follow([name](const ProviderSummaryModel& next) { setText(name, next.header.name); });
    nameRow->addWidget(name, 0, Qt::AlignVCenter);
    // Badge, reading and pill exist in a later model only if they exist now, since layoutOf
    // records them; the checks in their callbacks still guard against an empty value.
    if (model.teamBadge) {
        auto* badge = new TeamBadge(QString::fromStdString(*model.teamBadge));
        follow([badge](const ProviderSummaryModel& next) {
            badge->setText(QString::fromStdString(next.header.teamBadge.value_or("")));
        });
        nameRow->addWidget(badge, 0, Qt::AlignVCenter);
    }
    nameRow->addStretch();
    lines->addLayout(nameRow);
    if (model.reading) {
        auto* reading = new ProviderReadingLabel(model.reading->label);
        follow([reading](const ProviderSummaryModel& next) {
            if (next.header.reading)
                reading->setModel(next.header.reading->label);
        });
        addHelp(reading, [](const ProviderSummaryModel& next) {
            return next.header.reading ? next.header.reading->help : std::string();
        });
        lines->addWidget(reading);
    }
    row->addLayout(lines);
    row->addStretch();
    if (model.pill) {
        auto* pill = new StatusPill(*model.pill);
        follow([pill](const ProviderSummaryModel& next) {
            if (next.header.pill)
                pill->setModel(*next.header.pill);
        });
        row->addWidget(pill, 0, Qt::AlignTop);
    }
    return row;
}

QWidget* ProviderSummaryCard::element(std::size_t index) {
    using Kind = SummaryElement::Kind;
    const SummaryElement& item = model().elements[index];
    // Help, like the texts, is read from the next model at this element's index.
    const auto helpOf = [index](const ProviderSummaryModel& next) { return next.elements[index].help; };
    // A line of text following the element's text and colour.
    const auto line = [&](double size, QFont::Weight weight, bool wraps) {
        QLabel* label = text(item.text, size, weight, colour(item.colour), wraps);
        follow([label, index](const ProviderSummaryModel& next) {
            setText(label, next.elements[index].text, next.elements[index].colour);
        });
        return label;
    };
    QWidget* widget = nullptr;
    switch (item.kind) {
    case Kind::reason:
        widget = line(kReasonFontSize, QFont::Normal, true);
        break;
    case Kind::usageRow:
        // Usage rows build their own widget and help and return here, so the leading padding and
        // element help below do not apply to them.
        return usageRow(index);
    case Kind::inactiveRow: {
        widget = new QWidget;
        auto* row = new QHBoxLayout(widget);
        row->setContentsMargins(0, 0, 0, 0);
        auto* label = text(ProviderSummaryPresenter::kInactiveLabel, kLabelFontSize, QFont::Normal,
                           colour(item.colour));
        // A fixed width equal to the usage rows' minimum label width.
        label->setFixedWidth(kLabelWidth);
        follow([label, index](const ProviderSummaryModel& next) {
            // The label text is a constant; only its colour follows the element.
            setText(label, ProviderSummaryPresenter::kInactiveLabel, next.elements[index].colour);
        });
        row->addWidget(label);
        row->addWidget(line(kLabelFontSize, QFont::Normal, false));
        row->addStretch();
        break;
    }
    case Kind::outlook:
    case Kind::runOut:
        widget = line(kLineFontSize, QFont::Medium, true);
        break;
    case Kind::resetCredits: {
        widget = new QWidget;
        auto* row = new QHBoxLayout(widget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(kCreditsSpacing);
        auto* icon = new QLabel;
        icon->setPixmap(QPixmap::fromImage(
            Symbols::image(QString::fromUtf8(ProviderSummaryPresenter::kResetCreditsSymbol), kCreditsIconSize,
                           Theme::textTertiary(), devicePixelRatioF())));
        Accessibility::hide(icon);
        row->addWidget(icon);
        auto* label = line(kLineFontSize, QFont::Normal, false);
        // Help goes on the text label rather than the whole row, which is why the step below skips
        // resetCredits.
        addHelp(label, helpOf);
        row->addWidget(label);
        row->addStretch();
        break;
    }
    case Kind::disclaimer:
        widget = line(kDisclaimerFontSize, QFont::Normal, true);
        break;
    }
    // Padding is rounded to whole pixels, e.g. 7.5 becomes 8 because lround rounds halves away
    // from zero; zero or less leaves the margins as they are.
    if (item.leadingPadding > 0)
        widget->setContentsMargins(int(std::lround(item.leadingPadding)), 0, 0, 0);
    if (item.kind != Kind::resetCredits)
        addHelp(widget, helpOf);
    return widget;
}

QWidget* ProviderSummaryCard::usageRow(std::size_t index) {
    // A usageRow element must carry a row; it is dereferenced here and in the callback without a
    // check.
    const SummaryUsageRow& model = *this->model().elements[index].row;
    // The row reads as one: its label, reading and reset.
    auto* widget = new QWidget;
    Accessibility::readAsOne(widget, rowName(model));
    auto* lines = new QVBoxLayout(widget);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(kRowSpacing);

    auto* first = new QHBoxLayout;
    auto* label = text(model.label, kLabelFontSize, QFont::Medium, Theme::textSecondary());
    // A minimum width, so percent and word start at the same offset in every row whose label fits.
    label->setMinimumWidth(kLabelWidth);
    first->addWidget(label, 0, Qt::AlignBottom);
    auto* percent = text(model.percent, kPercentFontSize, QFont::DemiBold, Theme::textPrimary(), false, true);
    first->addWidget(percent, 0, Qt::AlignBottom);
    auto* word = text(model.word, kWordFontSize, QFont::Normal, Theme::textTertiary());
    first->addWidget(word, 0, Qt::AlignBottom);
    first->addStretch();
    // Stays null without a reset; layoutOf ties the reset's presence to the layout, and the
    // callback checks both sides.
    QLabel* resetText = nullptr;
    if (model.resetText) {
        resetText = text(*model.resetText, kLineFontSize, QFont::Normal, Theme::textSecondary());
        auto* reset = iconLabel(QString::fromUtf8(ProviderSummaryPresenter::kResetSymbol), kResetIconSize,
                                Theme::textSecondary(), resetText, kRowSpacing);
        addHelp(reset,
                [index](const ProviderSummaryModel& next) { return next.elements[index].row->resetHelp; });
        first->addWidget(reset, 0, Qt::AlignBottom);
    }
    lines->addLayout(first);

    // The same conversion serves the first values and every later one, so height and square fill
    // never differ between them.
    const auto valuesOf = [](const SummaryUsageRow& row) {
        UsageBar::Values values;
        values.used = row.barUsed;
        values.projected = row.barProjected;
        values.color = row.barColour;
        values.height = kBarHeight;
        values.roundedFill = false;
        return values;
    };
    auto* bar = new UsageBar(valuesOf(model), m_reduceMotion);
    // Bar and label are pushed together, keeping the index pairing that rebuild relies on.
    m_bars.push_back(bar);
    m_barLabels.push_back(model.label);
    lines->addWidget(bar);

    // Captures the widget pointers and index by value; the row label is not updated because a
    // different label rebuilds the card.
    follow([=](const ProviderSummaryModel& next) {
        const SummaryUsageRow& row = *next.elements[index].row;
        setText(percent, row.percent);
        setText(word, row.word);
        if (resetText && row.resetText)
            setText(resetText, *row.resetText);
        bar->setValues(valuesOf(row));
        Accessibility::readAsOne(widget, rowName(row));
    });
    return widget;
}

} // namespace lumetra
