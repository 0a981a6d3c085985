#pragma once

#include <QWidget>

namespace lumetra {

// A full-width hairline in the theme's divider colour.
class DividerLine final : public QWidget {
    Q_OBJECT
public:
    explicit DividerLine(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lumetra
