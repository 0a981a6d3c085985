#include "app/Dashboard/ProviderSummaryCard.h"

#include "app/Dashboard/ProviderReadingLabel.h"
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
#include <QVBoxLayout>

#include <cmath>
#include <map>

namespace lumetra {

namespace {

constexpr double kCardPadding = 12;
constexpr int kStackSpacing = 10;
constexpr int kHeaderSpacing = 8;
constexpr int kHeaderLineSpacing = 1;
constexpr int kNameSpacing = 6;
constexpr int kMarkTopPadding = 1;
constexpr double kNameFontSize = 13;
constexpr double kBadgeFontSize = 9;
constexpr double kBadgeHorizontalPadding = 5;
constexpr double kBadgeVerticalPadding = 1.5;
constexpr double kBadgeFillOpacity = 0.1;
constexpr double kBadgeBorderOpacity = 0.18;
constexpr double kBadgeBorderWidth = 0.5;
constexpr double kReasonFontSize = 11;
constexpr int kRowSpacing = 5;
constexpr int kLabelWidth = 48;
constexpr double kLabelFontSize = 11;
constexpr double kPercentFontSize = 13;
constexpr double kWordFontSize = 9.5;
constexpr double kLineFontSize = 10.5;
constexpr double kResetIconSize = 10.5;
constexpr double kCreditsIconSize = 10;
constexpr int kCreditsSpacing = 5;
constexpr double kDisclaimerFontSize = 9.5;
constexpr double kBarHeight = 9;

QLabel* text(const std::string& value, double size, QFont::Weight weight, const QColor& colour,
             bool wraps = false, bool tabular = false) {
    auto* label = new QLabel(QString::fromStdString(value));
    label->setFont(Theme::font(size, weight, tabular));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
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
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    return box;
}

// "Team · Max 5x" on a faint capsule.
class TeamBadge final : public QWidget {
public:
    explicit TeamBadge(QString text) : m_text(std::move(text)) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(badgeFont());
        return {int(std::ceil(metrics.horizontalAdvance(m_text) + 2 * kBadgeHorizontalPadding)),
                int(std::ceil(metrics.height() + 2 * kBadgeVerticalPadding))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(rect());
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

} // namespace

ProviderSummaryCard::ProviderSummaryCard(ProviderSummaryModel model, bool reduceMotion, QWidget* parent)
    : Card(kCardPadding, parent), m_model(std::move(model)), m_reduceMotion(reduceMotion) {
    contentLayout()->setSpacing(kStackSpacing);
    rebuild();
}

void ProviderSummaryCard::setModel(ProviderSummaryModel model) {
    if (model == m_model)
        return;
    m_model = std::move(model);
    rebuild();
}

void ProviderSummaryCard::settle() {
    for (UsageBar* bar : m_bars)
        bar->settle();
}

void ProviderSummaryCard::rebuild() {
    // The bars of the rows shown now, by row label, so that a new reading moves them instead of growing
    // them from empty again.
    std::map<std::string, UsageBar*> previous;
    for (std::size_t i = 0; i < m_bars.size() && i < m_barLabels.size(); ++i)
        previous.emplace(m_barLabels[i], m_bars[i]);
    QVBoxLayout* stack = contentLayout();
    while (QLayoutItem* item = stack->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        if (QLayout* layout = item->layout()) {
            auto* holder = new QWidget;
            holder->setLayout(layout);
            holder->deleteLater();
        }
        delete item;
    }
    m_bars.clear();
    m_barLabels.clear();
    stack->addLayout(header());
    for (const SummaryElement& item : m_model.elements)
        stack->addWidget(element(item));
    for (std::size_t i = 0; i < m_bars.size(); ++i)
        if (auto found = previous.find(m_barLabels[i]); found != previous.end())
            m_bars[i]->continueFrom(*found->second);
}

void ProviderSummaryCard::addHelp(QWidget* target, const std::string& help) {
    if (!help.empty())
        new QuickHelp(target, QString::fromStdString(help));
}

QLayout* ProviderSummaryCard::header() {
    const SummaryHeader& model = m_model.header;
    auto* row = new QHBoxLayout;
    row->setSpacing(kHeaderSpacing);

    // The cards' one mark: the brand mark, or the fallback symbol for a provider without one.
    auto* markColumn = new QVBoxLayout;
    markColumn->setContentsMargins(0, kMarkTopPadding, 0, 0);
    markColumn->addWidget(new ProviderCardMark(model.mark), 0, Qt::AlignTop);
    row->addLayout(markColumn);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(kHeaderLineSpacing);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(kNameSpacing);
    nameRow->addWidget(text(model.name, kNameFontSize, QFont::DemiBold, Theme::textPrimary()), 0,
                       Qt::AlignVCenter);
    if (model.teamBadge)
        nameRow->addWidget(new TeamBadge(QString::fromStdString(*model.teamBadge)), 0, Qt::AlignVCenter);
    nameRow->addStretch();
    lines->addLayout(nameRow);
    if (model.reading) {
        auto* reading = new ProviderReadingLabel(model.reading->label);
        addHelp(reading, model.reading->help);
        lines->addWidget(reading);
    }
    row->addLayout(lines);
    row->addStretch();
    if (model.pill)
        row->addWidget(new StatusPill(*model.pill), 0, Qt::AlignTop);
    return row;
}

QWidget* ProviderSummaryCard::element(const SummaryElement& item) {
    using Kind = SummaryElement::Kind;
    QWidget* widget = nullptr;
    switch (item.kind) {
    case Kind::reason:
        widget = text(item.text, kReasonFontSize, QFont::Normal, colour(item.colour), true);
        break;
    case Kind::usageRow:
        return usageRow(*item.row);
    case Kind::inactiveRow: {
        widget = new QWidget;
        auto* row = new QHBoxLayout(widget);
        row->setContentsMargins(0, 0, 0, 0);
        auto* label = text("5h", kLabelFontSize, QFont::Normal, colour(item.colour));
        label->setFixedWidth(kLabelWidth);
        row->addWidget(label);
        row->addWidget(text(item.text, kLabelFontSize, QFont::Normal, colour(item.colour)));
        row->addStretch();
        break;
    }
    case Kind::outlook:
    case Kind::runOut:
        widget = text(item.text, kLineFontSize, QFont::Medium, colour(item.colour), true);
        break;
    case Kind::resetCredits: {
        widget = new QWidget;
        auto* row = new QHBoxLayout(widget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(kCreditsSpacing);
        auto* icon = new QLabel;
        icon->setPixmap(
            QPixmap::fromImage(Symbols::image(QStringLiteral("arrow.clockwise.circle"), kCreditsIconSize,
                                              Theme::textTertiary(), devicePixelRatioF())));
        row->addWidget(icon);
        auto* label = text(item.text, kLineFontSize, QFont::Normal, colour(item.colour));
        addHelp(label, item.help);
        row->addWidget(label);
        row->addStretch();
        break;
    }
    case Kind::disclaimer:
        widget = text(item.text, kDisclaimerFontSize, QFont::Normal, colour(item.colour), true);
        break;
    }
    if (item.leadingPadding > 0)
        widget->setContentsMargins(int(std::lround(item.leadingPadding)), 0, 0, 0);
    if (item.kind != Kind::resetCredits)
        addHelp(widget, item.help);
    return widget;
}

QWidget* ProviderSummaryCard::usageRow(const SummaryUsageRow& model) {
    auto* widget = new QWidget;
    auto* lines = new QVBoxLayout(widget);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(kRowSpacing);

    auto* first = new QHBoxLayout;
    auto* label = text(model.label, kLabelFontSize, QFont::Medium, Theme::textSecondary());
    label->setMinimumWidth(kLabelWidth);
    first->addWidget(label, 0, Qt::AlignBottom);
    first->addWidget(
        text(model.percent, kPercentFontSize, QFont::DemiBold, Theme::textPrimary(), false, true), 0,
        Qt::AlignBottom);
    first->addWidget(text(model.word, kWordFontSize, QFont::Normal, Theme::textTertiary()), 0,
                     Qt::AlignBottom);
    first->addStretch();
    if (model.resetText) {
        auto* reset = iconLabel(QStringLiteral("clock"), kResetIconSize, Theme::textSecondary(),
                                text(*model.resetText, kLineFontSize, QFont::Normal, Theme::textSecondary()),
                                kRowSpacing);
        addHelp(reset, model.resetHelp);
        first->addWidget(reset, 0, Qt::AlignBottom);
    }
    lines->addLayout(first);

    UsageBar::Values values;
    values.used = model.barUsed;
    values.projected = model.barProjected;
    values.color = model.barColour;
    values.height = kBarHeight;
    values.roundedFill = false;
    auto* bar = new UsageBar(values, m_reduceMotion);
    m_bars.push_back(bar);
    m_barLabels.push_back(model.label);
    lines->addWidget(bar);
    return widget;
}

} // namespace lumetra
