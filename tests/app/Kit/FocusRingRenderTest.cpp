#include "app/Dashboard/SegmentRow.h"
#include "app/Kit/FramedButton.h"
#include "app/Kit/GlassIconButton.h"
#include "app/Kit/GlassScroll.h"
#include "app/Kit/IconButton.h"
#include "app/Kit/KeyboardFocus.h"
#include "app/Kit/Picker.h"
#include "app/Kit/PressableButton.h"
#include "app/Kit/SwitchToggle.h"
#include "app/Kit/TextButton.h"
#include "app/Kit/Theme.h"
#include "app/support/RenderHarness.h"
#include "core/Presenters/KeyboardFocusPresenter.h"
#include "core/Presenters/Palette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace lumetra;
namespace RH = lumetra::RenderHarness;

namespace {

const QString kGroup = "focus-ring";

bool activate(QWidget& window) {
    window.show();
    // Never on a screen, so the platform does not activate it: the application is told directly.
    QApplication::setActiveWindow(&window);
    QElapsedTimer waited;
    waited.start();
    while (QApplication::activeWindow() != &window && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return QApplication::activeWindow() == &window;
}

// Every kind of control that takes the focus, on the popover's dark surface, one under the other.
struct Controls {
    std::unique_ptr<QWidget> stage = RH::makeStage({300, 330});
    std::vector<std::pair<QString, QWidget*>> all;
    SegmentRow* basis = nullptr;

    Controls() {
        KeyboardFocus::manage(stage.get());
        auto add = [&](const QString& kind, QWidget* control, QRect at) {
            control->setGeometry(at);
            all.emplace_back(kind, control);
        };
        add("glass-icon-button",
            new GlassIconButton(
                "arrow.clockwise", "Refresh", [] {}, stage.get()),
            {20, 20, 24, 24});
        auto* back = new IconButton("chevron.left", stage.get());
        back->setAccessibleName("Back");
        add("icon-button", back, {70, 20, 24, 24});
        add("text-button", new TextButton("Quit", Theme::font(12), Theme::textSecondary(), stage.get()),
            {20, 64, 40, 16});
        add("framed-button",
            new FramedButton("Done", QColor(255, 255, 255, 15), Theme::stroke(), stage.get()),
            {20, 96, 120, 30});
        add("switch-toggle", new SwitchToggle("Show cost", stage.get()), {20, 144, 120, 18});
        auto* picker = new PickerBox(stage.get());
        picker->addItems({"Percent left", "Percent used"});
        add("picker", picker, {20, 180, 140, 22});
        auto* menu = new PressableButton(1.0, stage.get());
        menu->setText("Auto");
        menu->setLabelPainter([](QPainter& painter, const QRectF& rect) {
            painter.setPen(Theme::textSecondary());
            painter.drawText(rect, Qt::AlignCenter, "Auto");
        });
        add("menu-button", menu, {20, 218, 50, 18});
        basis = new SegmentRow({}, {.pressed = [](int) {}, .hovered = [](int, bool) {}}, stage.get());
        std::vector<SegmentRow::Segment> segments;
        for (const char* label : {"30m", "1h", "3h", "Smart"})
            segments.push_back(
                {label, "", Palette::textPrimary, std::string(label) == "Smart", std::nullopt});
        basis->setSegments(segments);
        basis->settle();
        basis->setGeometry(20, 256, 260, 30);
        all.emplace_back("segment-row", basis->button(3));
    }
};

} // namespace

class RenderFocusRing : public ::testing::Test {
protected:
    void SetUp() override { RH::pinFonts(); }
};

// The ring: an accent band touching the control's edge outside it, the same for every kind of control,
// and nothing while the focus came from the pointer.
TEST_F(RenderFocusRing, EveryKindOfControlShowsTheRingInTheAccentColour) {
    Controls controls;
    ASSERT_TRUE(activate(*controls.stage)) << "the offscreen window did not become active";
    const QColor accent = Theme::accent();

    const QImage before = RH::render(*controls.stage, 1);
    for (const auto& [kind, control] : controls.all) {
        SCOPED_TRACE(kind.toStdString());
        // The window gave its first control the focus when it became active: Tab comes to it afresh.
        control->clearFocus();
        control->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(control->hasFocus());
        ASSERT_TRUE(KeyboardFocus::ringShown(controls.stage.get()));
        const QRect box(control->mapTo(controls.stage.get(), QPoint(0, 0)), control->size());
        const QPointF left(box.left() - 0.5, box.center().y() + 0.5);
        const QPointF below(box.center().x() + 0.5, box.bottom() + 1.5);
        // A segment lies on its row's glass; the other controls on the bare surface.
        const bool onSurface = kind != "segment-row";
        if (onSurface) {
            EXPECT_TRUE(RH::pixelNear(before, left, RH::backdrop(), 12)) << "no ring before the focus";
        } else {
            EXPECT_FALSE(RH::pixelNear(before, left, accent, 40)) << "no ring before the focus";
        }

        RH::renderAndCheck(*controls.stage, kGroup, kind, [&](const QImage& image) {
            EXPECT_TRUE(RH::pixelNear(image, left, accent, 12)) << "left edge";
            EXPECT_TRUE(RH::pixelNear(image, below, accent, 12)) << "bottom edge";
            // The band is two points wide: three points out the surface shows again.
            if (onSurface) {
                EXPECT_TRUE(
                    RH::pixelNear(image, {box.left() - 3.5, box.center().y() + 0.5}, RH::backdrop(), 12));
            }
        });
        const QImage shot = RH::render(*controls.stage, 2);
        RH::save(shot.copy(QRect(box.topLeft() * 2, box.size() * 2).adjusted(-24, -24, 24, 24)), kGroup,
                 kind + "_zoomed");
    }

    // A click hides the ring (the pointer is in use); the next key shows it again.
    QWidget* last = controls.all.back().second;
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), last->mapToGlobal(QPointF(2, 2)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(controls.stage.get(), &click);
    EXPECT_FALSE(KeyboardFocus::ringShown(controls.stage.get()));
    EXPECT_FALSE(KeyboardFocus::ring(controls.stage.get())->isVisible());
}

// Tab follows the layout, the basis row is one stop and Return presses.
TEST_F(RenderFocusRing, TabFollowsTheLayoutAndGroupsAreOneStop) {
    Controls controls;
    ASSERT_TRUE(activate(*controls.stage));
    // Made in another order than they show: the chain follows the places, not the making.
    controls.all.front().second->move(200, 300);
    std::vector<QWidget*> expected;
    for (std::size_t i = 1; i < controls.all.size(); ++i)
        expected.push_back(controls.all[i].second);
    expected.push_back(controls.all.front().second);
    // The segment row's one stop (its selected segment) sits where the row is; the stray button is below.
    EXPECT_EQ(KeyboardFocus::chain(controls.stage.get()), expected);

    expected.front()->setFocus(Qt::OtherFocusReason);
    for (std::size_t i = 1; i < expected.size(); ++i) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &tab);
        EXPECT_EQ(QApplication::focusWidget(), expected[i]) << i;
    }
    QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &backtab);
    EXPECT_EQ(QApplication::focusWidget(), expected[expected.size() - 2]);

    int pressed = 0;
    auto* framed = static_cast<QAbstractButton*>(controls.all[3].second);
    QObject::connect(framed, &QAbstractButton::clicked, [&] { ++pressed; });
    framed->setFocus(Qt::TabFocusReason);
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QApplication::sendEvent(framed, &press);
    }
    EXPECT_EQ(pressed, 2);
}

// A control hidden under the focus hands it to the one that shows at its place in its card, not to the
// next one Qt would pick (in the order they were made, here a control of another card); a hide elsewhere,
// and the window closing, leave the focus where it is.
TEST_F(RenderFocusRing, AHiddenFocusedControlHandsTheFocusToWhatTakesItsPlace) {
    const auto stage = RH::makeStage({300, 200});
    KeyboardFocus::manage(stage.get());
    auto* card = new QWidget(stage.get());
    card->setGeometry(0, 0, 300, 100);
    KeyboardFocus::setGroup(card);
    auto* row = new QHBoxLayout(card);
    const auto button = [](const QString& text, QWidget* parent) {
        return new TextButton(text, Theme::font(12), Theme::textPrimary(), parent);
    };
    QWidget* pause = button("Pause", card);
    QWidget* resume = button("Resume", card);
    QWidget* snooze = button("Snooze", card);
    button("Other card", stage.get())->setGeometry(10, 150, 100, 20);
    row->addWidget(pause);
    row->addStretch(1);
    row->addWidget(resume);
    row->addWidget(snooze);
    resume->hide();
    ASSERT_TRUE(activate(*stage));
    snooze->setFocus(Qt::TabFocusReason);
    const auto focusBecomes = [](QWidget* wanted) {
        QElapsedTimer waited;
        waited.start();
        while (QApplication::focusWidget() != wanted && waited.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return QApplication::focusWidget() == wanted;
    };
    const auto focused = [] {
        const auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        return button ? button->text().toStdString() : std::string("no button");
    };

    pause->hide();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), snooze) << "a hide elsewhere moved the focus";
    pause->show();

    resume->show();
    snooze->hide();
    EXPECT_TRUE(focusBecomes(resume)) << "the focus is on " << focused();
    snooze->show();
    resume->hide();
    EXPECT_TRUE(focusBecomes(snooze)) << "the focus is on " << focused();

    // Closed and opened again, the window gives the focus back to the control that had it.
    stage->hide();
    QApplication::processEvents();
    ASSERT_TRUE(activate(*stage));
    EXPECT_TRUE(focusBecomes(snooze)) << "the focus is on " << focused();
}

// A view scrolled away from the focused control (by a key the control does not take, or from outside)
// takes the focus along to a control it shows; with none in view the focus rests on the view, where keys
// only scroll and Tab goes on below; the next control to come into view takes it again.
TEST_F(RenderFocusRing, AViewScrolledAwayFromTheFocusHandsItToAControlInView) {
    const auto stage = RH::makeStage({300, 200});
    KeyboardFocus::manage(stage.get());
    auto* scroll = new GlassScroll(stage.get());
    scroll->setGeometry(0, 0, 300, 200);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);
    std::vector<QWidget*> buttons;
    const auto button = [&](const QString& text) {
        auto* made = new TextButton(text, Theme::font(12), Theme::textPrimary(), content);
        made->setFixedHeight(20);
        column->addWidget(made);
        buttons.push_back(made);
    };
    const auto gap = [&](int height) {
        auto* space = new QWidget(content);
        space->setFixedHeight(height);
        column->addWidget(space);
    };
    // 0 at 10, 1 at 40, 2 at 70; a gap of no control to 610; 3 at 620, 4 at 650.
    for (const char* text : {"First", "Second", "Third"})
        button(text);
    gap(510);
    for (const char* text : {"Fourth", "Fifth"})
        button(text);
    scroll->setContent(content);
    ASSERT_TRUE(activate(*stage));
    const auto focused = [] {
        const auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        return button ? button->text().toStdString() : std::string("no button");
    };
    const auto key = [](int code) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        QApplication::processEvents();
    };

    buttons[2]->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(scroll->offset(), 0);
    // Down 50: the first two went above the view; the third, in view, keeps the focus.
    scroll->setOffset(50);
    EXPECT_EQ(QApplication::focusWidget(), buttons[2]) << focused();
    buttons[0]->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(scroll->offset(), 2) << "the first control was not scrolled into view";
    scroll->setOffset(50);
    EXPECT_EQ(QApplication::focusWidget(), buttons[2]) << "the first in view: " << focused();

    // Page Down is no key of a button: the view scrolls a page into the gap, and the focus rests on it.
    key(Qt::Key_PageDown);
    EXPECT_GT(scroll->offset(), 100);
    EXPECT_EQ(QApplication::focusWidget(), scroll) << focused();
    // The view holds the focus, and shows it: the ring runs along the inside of its edge.
    EXPECT_TRUE(KeyboardFocus::ring(stage.get())->isVisible()) << "no ring shows where the focus is";
    RH::renderAndCheck(*stage, kGroup, "focus-resting-on-the-view", [&](const QImage& image) {
        for (const QPointF at :
             {QPointF(0.5, 100.5), QPointF(299.5, 100.5), QPointF(150.5, 0.5), QPointF(150.5, 199.5)})
            EXPECT_TRUE(RH::pixelNear(image, at, Theme::accent(), 12)) << at.x() << "," << at.y();
        EXPECT_TRUE(RH::pixelNear(image, {3.5, 100.5}, RH::backdrop(), 12)) << "the band is two points wide";
    });
    // Keys scroll it on; once the last two show, the first of them takes the focus.
    for (int i = 0; i < 10 && QApplication::focusWidget() == scroll; ++i)
        key(Qt::Key_PageDown);
    EXPECT_EQ(QApplication::focusWidget(), buttons[3]) << focused();
    RH::renderAndCheck(*stage, kGroup, "scrolled-focus-in-view", [&](const QImage& image) {
        const QRect box(buttons[3]->mapTo(stage.get(), QPoint(0, 0)), buttons[3]->size());
        EXPECT_TRUE(RH::pixelNear(image, {box.left() - 0.5, box.center().y() + 0.5}, Theme::accent(), 12));
    });

    // Page Up past it: the last control in view, the one nearest where it was, takes the focus.
    scroll->setOffset(scroll->verticalScrollBar()->maximum());
    buttons[4]->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    scroll->setOffset(0);
    EXPECT_EQ(QApplication::focusWidget(), buttons[2]) << focused();

    // From the view at rest, Tab goes to the first control below what shows.
    scroll->setOffset(200);
    ASSERT_EQ(QApplication::focusWidget(), scroll) << focused();
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), buttons[3]) << focused();
}

TEST(KeyboardFocusPresenter, RingReadingOrderAndGroupSteps) {
    namespace P = KeyboardFocusPresenter;
    const auto ring = P::ring({10, 20, 30, 40}, 8);
    EXPECT_EQ(ring.path, (P::Box{9, 19, 32, 42}));
    EXPECT_DOUBLE_EQ(ring.cornerRadius, 9);
    EXPECT_EQ(ring.colour, Palette::accent);

    // A header row of a title and two buttons centred on one line, a tall chart, a row below it, and one
    // box made first that shows last.
    const std::vector<P::Box> boxes = {{0, 300, 50, 20}, {0, 0, 100, 30},   {300, 6, 24, 24},
                                       {260, 6, 24, 24}, {0, 40, 400, 200}, {200, 250, 40, 20},
                                       {10, 252, 40, 16}};
    EXPECT_EQ(P::readingOrder(boxes), (std::vector<std::size_t>{1, 3, 2, 4, 6, 5, 0}));
    EXPECT_TRUE(P::readingOrder({}).empty());

    EXPECT_EQ(P::groupStep(P::GroupKey::previous, 3, 7), 2);
    EXPECT_EQ(P::groupStep(P::GroupKey::next, 6, 7), std::nullopt) << "the ends do not wrap";
    EXPECT_EQ(P::groupStep(P::GroupKey::previous, 0, 7), std::nullopt);
    EXPECT_EQ(P::groupStep(P::GroupKey::first, 4, 7), 0);
    EXPECT_EQ(P::groupStep(P::GroupKey::last, 4, 7), 6);
    EXPECT_EQ(P::groupStep(P::GroupKey::next, 0, 0), std::nullopt);
    // A control on its own is a group of one: no key takes the focus off it.
    for (const auto key : {P::GroupKey::previous, P::GroupKey::next, P::GroupKey::first, P::GroupKey::last})
        EXPECT_EQ(P::groupStep(key, 0, 1), std::nullopt);

    // A view's ring lies inside its edge: the band's outer edge is the view's.
    const auto inside = P::viewRing({0, 50, 460, 600}, 4);
    EXPECT_EQ(inside.path, (P::Box{1, 51, 458, 598}));
    EXPECT_DOUBLE_EQ(inside.cornerRadius, 3);
    EXPECT_EQ(inside.colour, Palette::accent);
    EXPECT_EQ(P::viewRing({0, 0, 1, 1}, 0).path, (P::Box{1, 1, 0, 0})) << "never of negative size";
}
