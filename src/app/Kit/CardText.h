#pragma once

#include "core/Presenters/RgbaColour.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <string>

namespace lumetra::CardText {

// A label of the cards: one text in one font and colour. Wrapping labels grow in height only.
QLabel* label(const std::string& text, double size, QFont::Weight weight, RgbaColour colour,
              QWidget* parent = nullptr, bool tabularDigits = false, bool wrap = false);
// Makes `label` wrap its words and take the width its layout gives it, as tall as its lines at that width.
void wrapToWidth(QLabel* label);
// A card's title: such a label that screen readers read as a heading.
QLabel* heading(const std::string& text, double size, QFont::Weight weight, RgbaColour colour,
                QWidget* parent);

// The block of one quota window: a column whose first line starts with the window's label in its fixed
// frame. The caller adds the rest of the line and the rows below.
struct WindowBlock {
    QWidget* widget;
    QVBoxLayout* column;
    QHBoxLayout* line;
};
WindowBlock windowBlock(const std::string& label, QWidget* parent);

} // namespace lumetra::CardText
