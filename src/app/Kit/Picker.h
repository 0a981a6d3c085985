#pragma once

#include <QComboBox>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QMenu;

namespace lumetra {

// The box of a picker: read as a combo box labelled by the picker's title, whose name and value are the
// chosen item.
// Pressing it (a click, Space, or a reader's action) opens a menu of the items, each a menu item a reader
// can press; the arrow keys step through the items without opening it.
class PickerBox final : public QComboBox {
    Q_OBJECT
public:
    explicit PickerBox(QWidget* parent = nullptr);

    void showPopup() override;
    void hidePopup() override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The menu while it shows, else null.
    QMenu* menu() const { return m_menu; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QMenu* m_menu = nullptr;
};

// A titled pop-up picker: the title, then the box with the chosen item at the row's trailing edge.
// Only a user's choice is told (`chosen`); setting the items or the shown index never is, so a view can
// follow the state without writing it back.
class Picker final : public QWidget {
    Q_OBJECT
public:
    explicit Picker(const QString& title, QWidget* parent = nullptr);

    // Replaces the items when they differ, and shows `current` (none when out of range).
    void setItems(const std::vector<QString>& items, int current);
    void setCurrentIndex(int index);
    int currentIndex() const;
    QString title() const;

    PickerBox* box() const { return m_box; }

signals:
    void chosen(int index);

private:
    QLabel* m_title;
    PickerBox* m_box;
};

} // namespace lumetra
