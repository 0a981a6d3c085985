#pragma once

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace lumetra {

// One place on the dashboard that holds a card and follows its model. `update` gets the card shown now
// (null at first) and returns the card to show: the same one when it is unchanged or changed in place, a
// new one to take its place, or null for nothing. An empty slot takes no room in the dashboard's stack.
class CardSlot final : public QWidget {
    Q_OBJECT
public:
    using Update = std::function<QWidget*(QWidget* current)>;

    explicit CardSlot(Update update, QWidget* parent = nullptr);

    // Asks `update` again and shows what it returns.
    void refresh();
    QWidget* card() const { return m_card; }

private:
    Update m_update;
    QVBoxLayout* m_layout;
    QWidget* m_card = nullptr;
};

} // namespace lumetra
