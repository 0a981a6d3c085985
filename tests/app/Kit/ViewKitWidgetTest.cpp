/*
 * Widget tests for the kit. They drive widgets with synthetic mouse and key events, move time
 * forward with RenderHarness::advance, and read Qt's accessibility interfaces, then check scroll
 * offsets, thumb activity, displayed values, fonts and what a screen reader is given. Every widget
 * is shown with WA_DontShowOnScreen or never shown, so the tests run without a visible window. The
 * accessibility tests call Accessibility::install first, before any interface is queried, so the
 * kit's readings are the ones returned.
 */
#include "app/Kit/Accessibility.h"
#include "app/Kit/GlassIconButton.h"
#include "app/Kit/GlassScroll.h"
#include "app/Kit/QuickHelp.h"
#include "app/Kit/SmallButton.h"
#include "app/Kit/StatusPill.h"
#include "app/Kit/Stepper.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"
#include "app/Kit/UsageBar.h"
#include "app/support/RenderHarness.h"
#include "core/Presenters/GlassScrollActivity.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

using namespace lumetra;

namespace {

// The changing button is always LeftButton; `buttons` is the set still held after the event, so a
// release passes Qt::NoButton. The global position comes from mapToGlobal so handlers that read
// either coordinate agree.
void mouse(QWidget* target, QEvent::Type type, QPointF position, Qt::MouseButtons buttons) {
    QMouseEvent event(type, position, target->mapToGlobal(position), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Builds a 200 by 200 scroll over content of the given height. show and processEvents let the
// layout size the viewport and content before a test reads or sets the offset.
std::unique_ptr<GlassScroll> scrollOver(int contentHeight) {
    auto scroll = std::make_unique<GlassScroll>();
    scroll->setAttribute(Qt::WA_DontShowOnScreen);
    scroll->resize(200, 200);
    auto* content = new QWidget;
    content->setMinimumHeight(contentHeight);
    scroll->setContent(content);
    scroll->show();
    QApplication::processEvents();
    return scroll;
}

} // namespace

// The offset range is 0 to content height minus viewport height, 400 for 600 over 200. Traces:
// start 200 with drag -100 gives 300; start 50 with drag +300 gives -250, held at 0; start 350
// with drag -500 gives 850, held at 400; content of 150 is shorter than the viewport, so the range
// is only 0.
TEST(ViewKitWidgets, DraggingTheContentScrollsWithinItsRange) {
    struct Case {
        int content;
        double start;
        double dragY; // pointer travel, down is positive
        double offset;
    };
    const Case cases[] = {
        {600, 200, -100, 300}, {600, 200, 80, 120}, {600, 50, 300, 0},
        {600, 350, -500, 400}, {150, 0, -100, 0},
    };
    for (const auto& c : cases) {
        auto scroll = scrollOver(c.content);
        scroll->setOffset(c.start);
        QWidget* viewport = scroll->viewport();
        // The move to the halfway point and then to the full travel give the drag two steps. The
        // expected offsets depend only on the total travel, clamped to the range.
        mouse(viewport, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
        mouse(viewport, QEvent::MouseMove, {100, 100 + c.dragY / 2}, Qt::LeftButton);
        mouse(viewport, QEvent::MouseMove, {100, 100 + c.dragY}, Qt::LeftButton);
        mouse(viewport, QEvent::MouseButtonRelease, {100, 100 + c.dragY}, Qt::NoButton);
        EXPECT_DOUBLE_EQ(scroll->offset(), c.offset) << c.content << " " << c.start << " " << c.dragY;
    }
}

// The thumb activity is set by content movement and lapses on its own after a pause. Resizing the
// viewport alone does not set it.
TEST(ViewKitWidgets, ThumbActivityFollowsScrollingNotResizing) {
    auto scroll = scrollOver(600);
    EXPECT_TRUE(scroll->activity().active()); // the first showing pings once
    // 1.3 seconds of harness time is enough for the activity to lapse, so each later check starts
    // from inactive.
    RenderHarness::advance(Seconds(1.3));
    EXPECT_FALSE(scroll->activity().active());
    scroll->resize(200, 180); // the viewport alone changes
    RenderHarness::advance(Seconds(0.02));
    EXPECT_FALSE(scroll->activity().active());
    // Raising the content's minimum height changes the scroll range, and that counts as movement.
    // processEvents lets the relayout run before the check.
    scroll->widget()->setMinimumHeight(800); // the content growing counts as movement
    QApplication::processEvents();
    EXPECT_TRUE(scroll->activity().active());
    RenderHarness::advance(Seconds(1.3));
    scroll->setOffset(40);
    EXPECT_TRUE(scroll->activity().active());
}

// The bubble appears after the pointer has rested for between 0.1 and 0.3 seconds, and it goes
// away at once on Leave. The third argument is the gap that the render test measures as the
// plate's left offset from the target; it is 0 here.
TEST(ViewKitWidgets, QuickHelpShowsAfterThePointerRests) {
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(200, 100);
    auto* target = new QWidget(&window);
    target->setGeometry(20, 20, 30, 20);
    window.show();
    QuickHelp help(target, "Help", 0);

    // Enter and Leave go straight to the target, so no real pointer is needed on the offscreen
    // platform.
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(target, &enter);
    RenderHarness::advance(Seconds(0.1));
    EXPECT_FALSE(help.shown());
    RenderHarness::advance(Seconds(0.2));
    EXPECT_TRUE(help.shown());
    EXPECT_TRUE(help.bubble()->isVisible());
    QApplication::sendEvent(target, &leave);
    EXPECT_FALSE(help.shown());
}

// With the second argument true, the bar shows its value at once, both on show and on setValues.
// With it false, the bar starts near empty and springs toward the value on the harness clock,
// reaching exactly 64 within 3 seconds.
TEST(ViewKitWidgets, UsageBarWithReducedMotionShowsItsValueAtOnce) {
    UsageBar bar({64, std::nullopt, std::nullopt, {}, 8, true}, true);
    bar.setAttribute(Qt::WA_DontShowOnScreen);
    bar.show();
    EXPECT_DOUBLE_EQ(bar.shown(), 64);
    bar.setValues({12, std::nullopt, std::nullopt, {}, 8, true});
    EXPECT_DOUBLE_EQ(bar.shown(), 12);

    UsageBar animated({64, std::nullopt, std::nullopt, {}, 8, true}, false);
    animated.setAttribute(Qt::WA_DontShowOnScreen);
    animated.show();
    EXPECT_LT(animated.shown(), 5); // grows from empty
    RenderHarness::advance(Seconds(0.1));
    EXPECT_GT(animated.shown(), 5) << "on its way after a tenth of a second";
    EXPECT_LT(animated.shown(), 64);
    RenderHarness::advance(Seconds(3));
    EXPECT_DOUBLE_EQ(animated.shown(), 64) << "settled";
}

// Tabular digits mean every digit has the same advance, so checking a few against "8" shows the
// figures line up in columns.
TEST(ViewKitWidgets, ThemeFontsAreInPixelsWithTabularDigitsOnRequest) {
    const QFont digits = Theme::font(12, QFont::DemiBold, true);
    EXPECT_EQ(digits.pixelSize(), 12);
    EXPECT_EQ(digits.weight(), QFont::DemiBold);
    const QFontMetricsF metrics(digits);
    for (const char* digit : {"0", "1", "4", "7"})
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(digit), metrics.horizontalAdvance("8")) << digit;
    // Half sizes round up: Qt has whole pixel sizes only.
    EXPECT_EQ(Theme::font(9.5).pixelSize(), 10);
}

// Each kit widget is read by its text: the heading by its string, the icon button by its second
// string rather than the icon name, and the pill by its model text.
TEST(ViewKitWidgets, KitWidgetsReadAsTheirTextsWithDecorationsLeftOut) {
    lumetra::Accessibility::install();
    QWidget box;
    auto* heading = lumetra::themedHeading(QStringLiteral("Lumetra"), QFont(), Qt::white, &box);
    auto* button = new lumetra::GlassIconButton(
        QStringLiteral("gearshape"), QStringLiteral("Settings"), [] {}, &box);
    auto* pill = new lumetra::StatusPill({}, &box);
    pill->setModel({"On track", {}, {}});
    auto* mark = new QWidget(&box);
    lumetra::Accessibility::hide(mark);
    auto* row = new QWidget(&box);
    // This inner child exists to show that readAsOne leaves the row with no readable children,
    // only its own name.
    new QWidget(row);
    lumetra::Accessibility::readAsOne(row, QStringLiteral("5h, 70% left"));

    const auto read = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); };
    EXPECT_EQ(read(heading)->role(), QAccessible::Heading);
    EXPECT_EQ(read(heading)->text(QAccessible::Name), QStringLiteral("Lumetra"));
    EXPECT_EQ(read(button)->role(), QAccessible::Button);
    EXPECT_EQ(read(button)->text(QAccessible::Name), QStringLiteral("Settings"));
    EXPECT_EQ(read(pill)->role(), QAccessible::StaticText);
    EXPECT_EQ(read(pill)->text(QAccessible::Name), QStringLiteral("On track"));
    EXPECT_EQ(read(row)->childCount(), 0);
    // The box reads its heading, button, pill and row; the hidden mark is not among them.
    QAccessibleInterface* container = read(&box);
    ASSERT_EQ(container->childCount(), 4);
    EXPECT_EQ(container->indexOfChild(read(mark)), -1);
    EXPECT_EQ(container->child(3)->text(QAccessible::Name), QStringLiteral("5h, 70% left"));
}

// The press action runs asynchronously, so the test pumps events until clicked fires and then
// checks that it fired exactly once.
TEST(ViewKitWidgets, SmallButtonIsAPushButtonAScreenReaderCanPress) {
    lumetra::Accessibility::install();
    lumetra::SmallButton button(QStringLiteral("Copy redacted diagnostics"));
    int pressed = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++pressed; });

    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Copy redacted diagnostics"));
    ASSERT_NE(node->actionInterface(), nullptr);
    EXPECT_TRUE(node->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The press shows briefly as down (an animated click), then the button is clicked once.
    QElapsedTimer waited;
    // The five-second cap stops the loop if no click arrives; each processEvents call waits at
    // most 20 ms.
    waited.start();
    while (pressed == 0 && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(pressed, 1);
    // The keyboard reaches it; a click does not leave a focus border behind.
    EXPECT_EQ(button.focusPolicy(), Qt::TabFocus);
}

// The popup must be listed among the application's children only while it is shown.
TEST(ViewKitWidgets, APopupThatShowsIsReachedFromTheTopOfTheTree) {
    // Qt's own reading of the application leaves popup windows out of its children, and the popover and
    // the tray menu are popups: a reader walking down from the application would never find them.
    Accessibility::install();
    QWidget window;
    window.resize(100, 100);
    window.show();
    QWidget popup(nullptr, Qt::Popup);
    popup.resize(100, 100);
    popup.show();
    QApplication::processEvents();

    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(application, nullptr);
    // This re-reads the application's child list on each call, so the later checks see the popup
    // hidden. A null child is recorded as nullptr so the list indices still match.
    const auto children = [&] {
        QList<QObject*> objects;
        for (int i = 0; i < application->childCount(); ++i)
            objects.append(application->child(i) ? application->child(i)->object() : nullptr);
        return objects;
    };
    ASSERT_TRUE(children().contains(&window));
    ASSERT_TRUE(children().contains(&popup));
    QAccessibleInterface* popupNode = QAccessible::queryAccessibleInterface(&popup);
    // indexOfChild must agree with the child list, and the popup's parent must be the application,
    // so a reader can walk both up and down.
    EXPECT_EQ(application->indexOfChild(popupNode), children().indexOf(&popup));
    EXPECT_EQ(popupNode->parent(), application);

    popup.hide();
    QApplication::processEvents();
    EXPECT_FALSE(children().contains(&popup));
    EXPECT_TRUE(children().contains(&window));
}

// The order is: laid-out widgets in layout order, going into the nested row, then widgets outside
// the layout.
TEST(ViewKitWidgets, ChildrenReadInTheOrderTheyAreLaidOut) {
    // A card made earlier and placed later (the dashboard reuses its cards when it restacks them) is read
    // where it shows, not where it was made; widgets outside the layout follow the laid-out ones.
    Accessibility::install();
    QWidget box;
    auto* column = new QVBoxLayout(&box);
    auto* last = new QLabel(QStringLiteral("made first, shown last"), &box);
    auto* first = new QLabel(QStringLiteral("shown first"), &box);
    new QLabel(QStringLiteral("not laid out"), &box);
    auto* nested = new QLabel(QStringLiteral("in a nested row"), &box);
    auto* row = new QHBoxLayout;
    column->addWidget(first);
    column->addLayout(row);
    row->addWidget(nested);
    column->addWidget(last);

    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&box);
    ASSERT_EQ(node->childCount(), 4);
    QStringList names;
    for (int i = 0; i < node->childCount(); ++i)
        names.append(node->child(i)->text(QAccessible::Name));
    EXPECT_EQ(names, (QStringList{QStringLiteral("shown first"), QStringLiteral("in a nested row"),
                                  QStringLiteral("made first, shown last"), QStringLiteral("not laid out")}));
    for (int i = 0; i < node->childCount(); ++i)
        EXPECT_EQ(node->indexOfChild(node->child(i)), i);
}

// The stepper only emits stepRequested with the value it wants. It never changes its own model,
// which the loop confirms by finding the model value unchanged after every case.
TEST(ViewKitWidgets, StepperAsksForTheNextValueWithinItsRange) {
    Stepper stepper;
    stepper.setLabel(QStringLiteral("Overage budget: off"), Theme::font(12), Theme::textPrimary());
    stepper.setAttribute(Qt::WA_DontShowOnScreen);
    stepper.resize(stepper.sizeHint());
    stepper.show();
    std::vector<int> asked;
    QObject::connect(&stepper, &Stepper::stepRequested, [&asked](int value) { asked.push_back(value); });
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&stepper);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::SpinBox);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Overage budget: off"));
    QAccessibleValueInterface* value = node->valueInterface();
    QAccessibleActionInterface* actions = node->actionInterface();
    ASSERT_NE(value, nullptr);
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), QStringList({QAccessibleActionInterface::increaseAction(),
                                                   QAccessibleActionInterface::decreaseAction()}));

    struct Case {
        StepperModel model;
        std::function<void()> act;
        std::vector<int> asked;
    };
    // Sends a press and a release at the same local point, which counts as a click.
    const auto press = [&stepper](QPointF at) {
        QMouseEvent down(QEvent::MouseButtonPress, at, stepper.mapToGlobal(at), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&stepper, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, stepper.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(&stepper, &up);
    };
    // The plus half lies 6 px in from the right edge and the minus half 38 px in, both at
    // mid-height.
    const QPointF plus(stepper.width() - 6, stepper.height() / 2.0),
        minus(stepper.width() - 38, stepper.height() / 2.0);
    const auto key = [&stepper](int code) {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(&stepper, &event);
    };
    // Model fields in order: value, minimum, maximum, step, and an optional larger step. Examples:
    // 0 decreased is already at the minimum, so nothing is asked. 1000 with plus is already at the
    // maximum, so nothing is asked. Up and Down from 60 ask 65 and 55, each from the unchanged 60.
    const Case cases[] = {
        // The reader's actions run on the next turn, as a click does.
        {{0, 0, 1000, 5},
         [&] {
             actions->doAction(QAccessibleActionInterface::increaseAction());
             QApplication::processEvents();
         },
         {5}},
        {{0, 0, 1000, 5},
         [&] {
             actions->doAction(QAccessibleActionInterface::decreaseAction());
             QApplication::processEvents();
         },
         {}},
        {{1000, 0, 1000, 5}, [&] { press(plus); }, {}},
        {{1000, 0, 1000, 5}, [&] { press(minus); }, {995}},
        {{60, 10, 120, 5},
         [&] {
             key(Qt::Key_Up);
             key(Qt::Key_Down);
         },
         {65, 55}},
        // Page Up and Page Down take the larger step, Home and End go to the ends; all are taken, also
        // where they cannot move the value, so they never scroll the view under the stepper.
        {{60, 10, 120, 5, 50},
         [&] {
             key(Qt::Key_PageUp);
             key(Qt::Key_PageDown);
             key(Qt::Key_Home);
             key(Qt::Key_End);
         },
         {110, 10, 10, 120}},
        {{1000, 0, 1000, 5, 50},
         [&] {
             QKeyEvent event(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
             QApplication::sendEvent(&stepper, &event);
             // The key must be accepted even when it asks for nothing, so it does not propagate to
             // a parent scroll area.
             EXPECT_TRUE(event.isAccepted()) << "Page Up at the top went on to the view";
         },
         {}},
        // A value written by a reader snaps to the step and stays in the range.
        {{0, 0, 1000, 5}, [&] { value->setCurrentValue(12.7); }, {15}},
        {{0, 0, 1000, 5}, [&] { value->setCurrentValue(1e300); }, {1000}},
        {{70, 50, 100, 5}, [&] { value->setCurrentValue(-3.0); }, {50}},
        {{70, 50, 100, 5}, [&] { value->setCurrentValue(std::nan("")); }, {}},
        // A stored value off the step still steps by 5 and is held in the range.
        {{138, 50, 140, 5},
         [&] {
             // 138 + 5 = 143 is held to 140. Stepping down gives 138 - 5 = 133, which is not
             // snapped to the grid, because the model still holds 138.
             stepper.stepUp();
             stepper.stepDown();
         },
         {140, 133}},
    };
    // Each case installs its model and clears the record, so requests from earlier cases cannot
    // leak in.
    for (const auto& c : cases) {
        stepper.setModel(c.model);
        asked.clear();
        c.act();
        EXPECT_EQ(asked, c.asked) << c.model.value;
        EXPECT_EQ(value->currentValue().toInt(), c.model.value);
        EXPECT_EQ(value->maximumValue().toInt(), c.model.maximum);
    }
}
