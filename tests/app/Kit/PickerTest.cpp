/*
 * Tests that the Picker reports a choice only when a person makes one: setting its items or index
 * from code stays silent, while a menu action, an arrow key or a screen reader's press reports the
 * index. OpenPicker shows a picker off screen, records every index it reports and opens its menu,
 * so the menu tests share one starting state. The last test checks how the box reads to assistive
 * tools: as a combo box with the chosen item as its value and labelled by the title.
 */
#include "app/Kit/Picker.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

using namespace lumetra;

namespace {

// Three items, so the valid indices are 0 to 2; every test here builds from this list except the
// two-item cases.
std::vector<QString> items() {
    return {QStringLiteral("Icon only"), QStringLiteral("Auto"), QStringLiteral("Provider marks")};
}

// A shown picker (on no screen) with its menu open and its choices gathered.
struct OpenPicker {
    Picker picker{QStringLiteral("Menu bar mode")};
    std::vector<int> chosen;
    QMenu* menu = nullptr;

    // The order matters: the attribute is set before show() so nothing reaches a screen, and
    // chosen is connected before showPopup() so that any index the menu reports is recorded.
    OpenPicker() {
        picker.setAttribute(Qt::WA_DontShowOnScreen);
        picker.setItems(items(), 0);
        picker.show();
        QObject::connect(&picker, &Picker::chosen, [this](int index) { chosen.push_back(index); });
        picker.box()->showPopup();
        // Read only after showPopup(), because the tests below find menu() null once the menu has
        // closed.
        menu = picker.box()->menu();
    }
};

} // namespace

TEST(Picker, FollowingTheStateNeverTellsAChoice) {
    Picker picker(QStringLiteral("Menu bar mode"));
    std::vector<int> chosen;
    QObject::connect(&picker, &Picker::chosen, [&](int index) { chosen.push_back(index); });
    picker.setItems(items(), 1);
    picker.setCurrentIndex(2);
    picker.setItems(items(), 0);
    // Index 7 is past the end of two items, so the picker shows no item and currentIndex() reads
    // -1 rather than a clamped 1.
    picker.setItems({QStringLiteral("5-hour"), QStringLiteral("Weekly")}, 7);
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(picker.currentIndex(), -1) << "an index out of range shows no item";
    picker.setItems(items(), 2);
    EXPECT_EQ(picker.box()->currentText(), QStringLiteral("Provider marks"));
}

TEST(Picker, ChoosingFromTheMenuOrWithTheKeysTellsTheIndex) {
    OpenPicker open;
    Picker& picker = open.picker;
    const std::vector<int>& chosen = open.chosen;
    QMenu* menu = open.menu;
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    EXPECT_EQ(menu->actions()[2]->text(), QStringLiteral("Provider marks"));
    menu->actions()[2]->trigger();
    EXPECT_EQ(chosen, std::vector<int>{2});
    EXPECT_EQ(picker.currentIndex(), 2);
    menu->close();
    QApplication::processEvents();
    // Once the close has been processed, the box no longer hands out a menu.
    EXPECT_EQ(picker.box()->menu(), nullptr);

    // The menu is closed and the current index is 2, so Up steps to 1 and reports it as a choice:
    // {2, 1}.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(picker.box(), &up);
    EXPECT_EQ(chosen, (std::vector<int>{2, 1}));
}

TEST(Picker, AReadersPressOfAMenuItemChoosesItAndClosesTheMenu) {
    OpenPicker open;
    ASSERT_NE(open.menu, nullptr);
    const QPointer<QMenu> watched(open.menu);
    QAccessibleInterface* menuNode = QAccessible::queryAccessibleInterface(open.menu);
    ASSERT_NE(menuNode, nullptr);
    ASSERT_EQ(menuNode->childCount(), 3);
    // Child 1 is "Auto", so the press should report index 1.
    QAccessibleInterface* item = menuNode->child(1);
    ASSERT_EQ(item->text(QAccessible::Name), QStringLiteral("Auto"));
    ASSERT_NE(item->actionInterface(), nullptr);
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QApplication::processEvents();

    EXPECT_EQ(open.chosen, std::vector<int>{1});
    EXPECT_EQ(open.picker.currentIndex(), 1);
    EXPECT_EQ(open.picker.box()->menu(), nullptr) << "the menu is closed";
    // The QPointer is null if the menu was deleted; either a deleted menu or a hidden one passes.
    EXPECT_TRUE(watched.isNull() || !watched->isVisible()) << "the menu no longer shows";
}

TEST(Picker, ReadsAsAComboBoxLabelledByItsTitleWithTheChosenItemAsValue) {
    Picker picker(QStringLiteral("Menu bar window"));
    picker.setItems({QStringLiteral("5-hour"), QStringLiteral("Weekly")}, 1);
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(picker.box());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->role(), QAccessible::ComboBox);
    EXPECT_EQ(box->text(QAccessible::Value), QStringLiteral("Weekly"));
    bool labelled = false;
    // Passes if any label relation carries the title as its name; the other relations are ignored.
    for (const auto& [other, relation] : box->relations(QAccessible::Label)) {
        labelled = labelled || other->text(QAccessible::Name) == QStringLiteral("Menu bar window");
    }
    EXPECT_TRUE(labelled) << "the title labels the box";
    ASSERT_NE(box->actionInterface(), nullptr);
    EXPECT_FALSE(box->actionInterface()->actionNames().isEmpty());
}
