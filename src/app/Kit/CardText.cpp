#include "app/Kit/CardText.h"

#include "app/Kit/QtColour.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"
#include "core/Presenters/Palette.h"

namespace lumetra::CardText {

QLabel* label(const std::string& text, double size, QFont::Weight weight, RgbaColour colour, QWidget* parent,
              bool tabularDigits, bool wrap) {
    auto* result = new QLabel(QString::fromStdString(text), parent);
    result->setTextFormat(Qt::PlainText);
    result->setFont(Theme::font(size, weight, tabularDigits));
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, qColour(colour));
    result->setPalette(palette);
    result->setWordWrap(wrap);
    if (wrap)
        wrapToWidth(result);
    return result;
}

void wrapToWidth(QLabel* label) {
    label->setWordWrap(true);
    // The width is the layout's to give and the height follows from it. A policy set after the wrap
    // would drop the height-for-width the label asks for, and layouts would then size it by its
    // preferred shape, a column a fraction of the width and several lines tall.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
}

QLabel* heading(const std::string& text, double size, QFont::Weight weight, RgbaColour colour,
                QWidget* parent) {
    return themedHeading(QString::fromStdString(text), Theme::font(size, weight), qColour(colour), parent);
}

WindowBlock windowBlock(const std::string& text, QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(CardTheme::kBucketSpacing));
    auto* line = new QHBoxLayout;
    line->setSpacing(int(CardTheme::kBucketLineGap));
    auto* title = label(text, CardTheme::kTitleSize, QFont::Medium, Palette::textSecondary, widget);
    title->setFixedWidth(int(CardTheme::kWindowLabelWidth));
    line->addWidget(title, 0, Qt::AlignBaseline);
    column->addLayout(line);
    return {widget, column, line};
}

} // namespace lumetra::CardText
