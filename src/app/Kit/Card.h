#pragma once

#include <QWidget>

class QVBoxLayout;

namespace lumetra {

// The padded glass container of the dashboard's cards: its content spans the full width, aligned to the
// leading edge, on the frosted surface with rounded corners.
class Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(double padding, QWidget* parent = nullptr);

    // The card's content; it stacks widgets vertically. Callers add their rows here.
    QVBoxLayout* contentLayout() const { return m_layout; }
    // Takes everything out of the content, for a card to build it again; the widgets go on the next turn.
    void clearContent();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
};

} // namespace lumetra
