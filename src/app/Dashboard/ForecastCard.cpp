/*
 * Shows the forecast card: provider tabs, an optional Antigravity note, a head with the title,
 * focus menu and summary facts, then the chart, the basis control and a team note. Each new model
 * goes through present, which updates the tabs in place and rebuilds the note only when it
 * changed. The head is compared twice: a change of shape, the head with its texts blanked, builds
 * its widgets again, while a change of texts alone is set on the labels in m_headLabels, whose
 * order must match headTexts. The chart, basis control and team note are made once and only
 * updated, shown or hidden.
 */
#include "app/Dashboard/ForecastCard.h"

#include "app/Dashboard/ForecastControlView.h"
#include "app/Dashboard/ProviderReadingLabel.h"
#include "app/Dashboard/RangeChartView.h"
#include "app/Dashboard/SegmentRow.h"
#include "app/Kit/CardText.h"
#include "app/Kit/KeyboardFocus.h"
#include "app/Kit/PressableButton.h"
#include "app/Kit/QtColour.h"
#include "app/Kit/QuickHelp.h"
#include "app/Kit/StatusPill.h"
#include "app/Kit/Symbols.h"
#include "app/Kit/Theme.h"
#include "core/Presenters/Palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace lumetra {

namespace {

namespace Content = ForecastContentPresenter;
namespace CardLayout = ForecastCardPresenter;

QLabel* fact(const std::string& text, QWidget* parent) {
    return CardText::label(text, Content::kFactSize, QFont::Medium, Palette::textSecondary, parent, true);
}

// A text with hover help that a screen reader gives as the text's hint.
void addHelp(QWidget* target, const std::optional<std::string>& help) {
    // An absent or empty help adds neither a description nor hover help.
    if (!help || help->empty())
        return;
    target->setAccessibleDescription(QString::fromStdString(*help));
    new QuickHelp(target, QString::fromStdString(*help));
}

// A negative spacing, as the default argument gives, keeps the layout's own default spacing.
QHBoxLayout* row(QWidget* parent = nullptr, double spacing = -1) {
    auto* line = parent ? new QHBoxLayout(parent) : new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0)
        line->setSpacing(int(spacing));
    return line;
}

QVBoxLayout* column(QWidget* parent = nullptr, double spacing = 0) {
    auto* stack = parent ? new QVBoxLayout(parent) : new QVBoxLayout;
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(int(spacing));
    return stack;
}

// The focus menu's borderless button: a symbol and a word, opening the menu below it.
PressableButton* focusButton(const ForecastFocusMenu& menu, QWidget* parent) {
    auto* button = new PressableButton(1.0, parent);
    const QString text = QString::fromStdString(menu.label);
    const QString symbol = QString::fromStdString(menu.symbol);
    const QColor colour = qColour(menu.colour);
    const QFont font = Theme::font(Content::kMenuLabelSize, QFont::Medium);
    const QFontMetrics metrics(font);
    // The symbol is a square two pixels shorter than a text line: with a 16-pixel line it is 14
    // pixels, and a 40-pixel word with a spacing of 4 gives a hint of 14 + 4 + 40 + 2 = 60 by 18.
    const int symbolSide = metrics.height() - 2;
    button->setText(text);
    button->setAccessibleName(QString::fromStdString(menu.accessibleName));
    button->setAccessibleDescription(QString::fromStdString(menu.accessibleDescription));
    button->setSizeHint({symbolSide + int(Content::kMenuLabelSpacing) + metrics.horizontalAdvance(text) + 2,
                         metrics.height() + 2});
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setCursor(Qt::PointingHandCursor);
    // Rebuilt whenever a pick changes the head: the new button takes the focus over from the old.
    KeyboardFocus::setKey(button, QStringLiteral("forecast-focus-menu"));
    button->setLabelPainter([=](QPainter& painter, const QRectF& rect) {
        // The mark sits at the left edge, centred vertically; the text starts past the mark and
        // the spacing.
        const QRectF mark(rect.left(), rect.center().y() - symbolSide / 2.0, symbolSide, symbolSide);
        Symbols::paint(painter, symbol, mark, colour);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(rect.adjusted(symbolSide + Content::kMenuLabelSpacing, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
    });
    return button;
}

// The summary facts: on one line when they fit the width, else one under another.
class FactsRow final : public QWidget {
public:
    explicit FactsRow(QWidget* parent)
        : QWidget(parent), m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(int(Content::kFactRowSpacing));
        m_layout->addStretch(1);
    }
    // Each fact goes in before the trailing stretch: with two facts placed, the third takes index
    // 2 and the stretch stays last.
    void add(QWidget* fact) {
        m_layout->insertWidget(int(m_facts.size()), fact);
        m_facts.push_back(fact);
    }

    // Lays the facts out again for the width they have; after a text changed in place.
    void relayout() {
        // The width the facts need on one line is their size hints plus one gap between each pair;
        // three facts 50, 60 and 40 wide with a spacing of 8 need 2 × 8 + 150 = 166. With no facts
        // it is 0, which always fits.
        int needed = std::max(0, int(m_facts.size()) - 1) * int(Content::kFactRowSpacing);
        for (QWidget* fact : m_facts)
            needed += fact->sizeHint().width();
        const bool fits = needed <= width();
        const auto direction = fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // Direction and spacing change together, and only when the direction flips.
        if (m_layout->direction() != direction) {
            m_layout->setDirection(direction);
            m_layout->setSpacing(int(fits ? Content::kFactRowSpacing : Content::kFactColumnSpacing));
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Every resize measures the facts again against the new width.
        relayout();
    }

private:
    QBoxLayout* m_layout;
    std::vector<QWidget*> m_facts;
};

// The part of the content that the texts above the chart show: the chart, the basis control and the team
// note below them are updated in place, so a change there alone keeps the texts' nodes.
std::optional<ForecastContentModel> headOf(const std::optional<ForecastContentModel>& content) {
    // A copy of the content with the chart, basis control and team note cleared; no content gives
    // no head.
    if (!content)
        return std::nullopt;
    ForecastContentModel head = *content;
    head.chart.reset();
    head.basisControl.reset();
    head.teamNote.reset();
    return head;
}

// The plain texts of the head, in the order its labels are made.
std::vector<std::string*> headTexts(ForecastContentModel& head) {
    // The pointers aim into `head` and hold only while it lives. The order is the one in which
    // headerRow and summary push labels onto m_headLabels: title, message, headline value and
    // fact, facts, confidence, pace.
    std::vector<std::string*> texts{&head.title};
    if (head.message)
        texts.push_back(&*head.message);
    if (head.headline) {
        texts.push_back(&head.headline->value);
        if (head.headline->fact)
            texts.push_back(&*head.headline->fact);
    }
    for (auto& item : head.facts)
        texts.push_back(&item.text);
    if (head.context) {
        texts.push_back(&head.context->confidence);
        if (head.context->pace)
            texts.push_back(&*head.context->pace);
    }
    return texts;
}

// What decides the head's widgets: the head without its plain texts. Heads of one shape differ only in
// texts their labels take in place.
std::optional<ForecastContentModel> shapeOf(std::optional<ForecastContentModel> head) {
    // Two heads that differ only in a text, e.g. a headline of 42% against 43%, blank to the same
    // shape and compare equal.
    if (head)
        for (std::string* text : headTexts(*head))
            text->clear();
    return head;
}

// Puts `built` in place of what `holder` showed before.
void replaceInside(QWidget* holder, QWidget* built) {
    // The holder and its layout stay and only the widgets inside are deleted, so the holder keeps
    // its place in the card.
    QLayout* layout = holder->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    layout->addWidget(built);
    // A widget added to one already on screen would otherwise show only on a later turn of the loop.
    built->show();
}

} // namespace

ForecastCard::ForecastCard(ForecastCardModel model, RunLoop& loop, bool reduceMotion, Actions actions,
                           QWidget* parent)
    : Card(CardLayout::kPadding, parent), m_actions(std::move(actions)), m_model(std::move(model)),
      m_tabs(new SegmentRow({.cornerRadius = CardLayout::kTabCornerRadius,
                             .labelSize = CardLayout::kTabLabelSize,
                             .verticalPadding = CardLayout::kTabVerticalPadding,
                             .padding = CardLayout::kTabPadding,
                             .spacing = CardLayout::kTabSpacing,
                             .pillCornerRadius = CardLayout::kTabPillCornerRadius,
                             .pressedScale = 0.96,
                             .pillResponse = CardLayout::kTabSpring.response,
                             .pillDamping = CardLayout::kTabSpring.dampingFraction,
                             .role = QAccessible::PageTab},
                            {.pressed =
                                 [this](int index) {
                                     // A press past the end of the current model's tabs is
                                     // ignored.
                                     if (index < int(m_model.tabs.size()))
                                         m_actions.chooseTab(m_model.tabs[std::size_t(index)].provider);
                                 },
                             .hovered = [](int, bool) {}},
                            this)),
      m_note(new QWidget(this)), m_head(new QWidget(this)),
      m_chart(new RangeChartView(loop, reduceMotion, this)),
      m_basis(new ForecastControlView(
          ForecastBasis::smart, [this](ForecastBasis basis) { m_actions.chooseBasis(basis); }, reduceMotion,
          this)),
      m_teamNote(
          CardText::label("", Content::kNoteSize, QFont::Normal, Palette::textTertiary, this, false, true)) {
    auto* stack = contentLayout();
    stack->setSpacing(int(CardLayout::kSpacing));
    stack->addWidget(m_tabs);
    // Holders that stay in place, so that readers meet the texts in card order whenever they are rebuilt.
    column(m_note);
    stack->addWidget(m_note);
    column(m_head);
    stack->addWidget(m_head);
    stack->addWidget(m_chart);
    stack->addWidget(m_basis);
    stack->addWidget(m_teamNote);
    // The first present builds the note and head whatever they compare to, since the built copies
    // start empty and an empty model would match them.
    present(true);
}

void ForecastCard::setModel(ForecastCardModel model) {
    // An equal model changes nothing, so no widget is touched.
    if (model == m_model)
        return;
    m_model = std::move(model);
    present(false);
}

void ForecastCard::settle() {
    m_tabs->settle();
    m_basis->row()->settle();
    // The chart switches to reduced motion and stays so; settle never switches it back.
    m_chart->setReduceMotion(true);
}

void ForecastCard::present(bool first) {
    std::vector<SegmentRow::Segment> tabs;
    for (const auto& tab : m_model.tabs)
        tabs.push_back({tab.label, "", tab.textColour, tab.selected, std::nullopt});
    m_tabs->setSegments(std::move(tabs));
    // With no tabs the whole tab row is hidden.
    m_tabs->setVisible(!m_model.tabs.empty());

    if (first || m_noteBuilt != m_model.antigravityNote)
        rebuildNote();
    const auto head = headOf(m_model.content);
    // Shape first: a change of shape rebuilds the head, while the same shape with other texts only
    // sets the labels' texts.
    if (first || shapeOf(m_headBuilt) != shapeOf(head))
        rebuildHead();
    else if (m_headBuilt != head)
        updateHeadTexts();

    const auto& content = m_model.content;
    // Without content or a chart the chart view is hidden and keeps its last input.
    const bool chart = content && content->chart;
    if (chart)
        m_chart->setInput(*content->chart);
    m_chart->setVisible(chart);
    const bool basis = content && content->basisControl;
    if (basis)
        m_basis->setSelected(*content->basisControl);
    m_basis->setVisible(basis);
    const bool team = content && content->teamNote;
    // The team note's text is set only when it differs, so an unchanged label is left alone.
    if (team && m_teamNote->text() != QString::fromStdString(*content->teamNote))
        m_teamNote->setText(QString::fromStdString(*content->teamNote));
    m_teamNote->setVisible(team);
}

void ForecastCard::rebuildNote() {
    // The note is recorded before it is built, for the next present to compare against.
    m_noteBuilt = m_model.antigravityNote;
    auto* built = new QWidget(m_note);
    if (const auto& note = m_model.antigravityNote) {
        auto* stack = column(built, CardLayout::kNoteSpacing);
        auto* line = row();
        line->addWidget(CardText::label(note->title, CardLayout::kNoteTitleSize, QFont::DemiBold,
                                        Palette::textPrimary, built),
                        0, Qt::AlignBaseline);
        line->addStretch(1);
        auto* freshness = new ProviderReadingLabel(note->freshness, built);
        line->addWidget(freshness, 0, Qt::AlignBaseline);
        stack->addLayout(line);
        stack->addWidget(CardText::label(note->text, CardLayout::kNoteTextSize, QFont::Normal,
                                         Palette::textSecondary, built, false, true));
    }
    replaceInside(m_note, built);
    // Without a note the holder is hidden, and what it holds is an empty widget.
    m_note->setVisible(m_model.antigravityNote.has_value());
}

void ForecastCard::updateHeadTexts() {
    m_headBuilt = headOf(m_model.content);
    const auto texts = headTexts(*m_headBuilt);
    // Both counts bound the walk, so a text without a label, or a label without a text, is
    // skipped.
    for (std::size_t i = 0; i < texts.size() && i < m_headLabels.size(); ++i) {
        const QString text = QString::fromStdString(*texts[i]);
        if (m_headLabels[i]->text() == text)
            continue;
        // The title is a heading named with its text: the name follows it.
        if (m_headLabels[i]->accessibleName() == m_headLabels[i]->text())
            m_headLabels[i]->setAccessibleName(text);
        m_headLabels[i]->setText(text);
    }
    // New texts change the facts' widths, so each facts row decides again whether it fits on one
    // line.
    for (QWidget* widget : m_head->findChildren<QWidget*>())
        if (auto* facts = dynamic_cast<FactsRow*>(widget))
            facts->relayout();
}

void ForecastCard::rebuildHead() {
    m_headBuilt = headOf(m_model.content);
    // headerRow and summary push the labels anew; the old ones go with the widget that
    // replaceInside deletes.
    m_headLabels.clear();
    auto* built = new QWidget(m_head);
    if (const auto& content = m_model.content) {
        auto* stack = column(built, CardLayout::kSpacing);
        stack->addWidget(headerRow(*content, built));
        stack->addWidget(summary(*content, built));
    }
    replaceInside(m_head, built);
    m_head->setVisible(m_model.content.has_value());
}

QWidget* ForecastCard::headerRow(const ForecastContentModel& content, QWidget* parent) {
    auto* result = new QWidget(parent);
    auto* line = row(result);
    // The title is the first head label, as it is the first of headTexts.
    m_headLabels.push_back(
        CardText::heading(content.title, Content::kTitleSize, QFont::DemiBold, Palette::textPrimary, result));
    line->addWidget(m_headLabels.back());
    line->addStretch(1);
    if (const auto& menu = content.focusMenu) {
        auto* button = focusButton(*menu, result);
        auto* popup = new QMenu(button);
        for (const auto& item : menu->items) {
            // A separator goes in once, before a series item when exactly one action precedes it:
            // automatic, A, B gives automatic, separator, A, B, while a list that starts with a
            // series gets none.
            if (item.series)
                if (popup->actions().size() == 1)
                    popup->addSeparator();
            QAction* action = popup->addAction(QString::fromStdString(item.text));
            // Items with a symbol get a 14-pixel icon drawn for the widget's current pixel ratio.
            if (!item.symbol.empty())
                action->setIcon(QIcon(QPixmap::fromImage(Symbols::image(
                    QString::fromStdString(item.symbol), 14, Theme::textPrimary(), devicePixelRatioF()))));
            if (item.checked) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            // An item without a series picks the automatic focus.
            connect(action, &QAction::triggered, this, [this, series = item.series] {
                if (series)
                    m_actions.chooseSeries(*series);
                else
                    m_actions.chooseAutomaticFocus();
            });
        }
        // The menu opens at the button's bottom-left corner; as the button's child, it is deleted
        // with the button.
        connect(button, &QAbstractButton::clicked, button,
                [button, popup] { popup->popup(button->mapToGlobal(QPoint(0, button->height()))); });
        line->addWidget(button);
    }
    return result;
}

QWidget* ForecastCard::summary(const ForecastContentModel& content, QWidget* parent) {
    auto* result = new QWidget(parent);
    auto* stack = column(result, Content::kSummarySpacing);
    // A message stands alone: the headline, facts and context are not built.
    if (content.message) {
        m_headLabels.push_back(fact(*content.message, result));
        stack->addWidget(m_headLabels.back());
        return result;
    }
    if (content.headline) {
        // The headline's value and optional fact stack on the left and take the spare width, with
        // any status pill at the top right.
        auto* line = row(nullptr, Content::kHeadlineRowSpacing);
        auto* head = column(nullptr, Content::kHeadlineSpacing);
        m_headLabels.push_back(CardText::label(content.headline->value, Content::kValueSize, QFont::DemiBold,
                                               content.headline->colour, result, true, true));
        head->addWidget(m_headLabels.back());
        if (content.headline->fact) {
            m_headLabels.push_back(fact(*content.headline->fact, result));
            head->addWidget(m_headLabels.back());
        }
        line->addLayout(head, 1);
        if (content.pill) {
            auto* pill = new StatusPill(*content.pill, result);
            line->addWidget(pill, 0, Qt::AlignTop);
        }
        stack->addLayout(line);
    }
    if (!content.facts.empty()) {
        auto* facts = new FactsRow(result);
        for (const auto& item : content.facts) {
            auto* label = fact(item.text, facts);
            m_headLabels.push_back(label);
            addHelp(label, item.help);
            facts->add(label);
        }
        stack->addWidget(facts);
    }
    if (const auto& context = content.context) {
        auto* line = row(nullptr, Content::kContextSpacing);
        // One pixel of top margin sets the context line a little apart from what is above it.
        line->setContentsMargins(0, 1, 0, 0);
        auto* confidence = CardText::label(context->confidence, Content::kContextSize, QFont::Normal,
                                           Palette::textSecondary, result);
        m_headLabels.push_back(confidence);
        addHelp(confidence, context->confidenceHelp);
        line->addWidget(confidence);
        line->addStretch(1);
        if (context->pace) {
            auto* pace = CardText::label(*context->pace, Content::kContextSize, QFont::Normal,
                                         Palette::textSecondary, result);
            m_headLabels.push_back(pace);
            addHelp(pace, context->paceHelp);
            line->addWidget(pace);
        }
        stack->addLayout(line);
    }
    return result;
}

} // namespace lumetra
