/*
 * Tests ObserverList tokens, which remove their observer when reset, destroyed or moved from, even
 * after the list is gone. It also tests observers that change the list during notify: a removal
 * takes effect at once, and an addition only from the next notification.
 */
#include "core/Utilities/ObserverList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace lumetra;

TEST(ObserverList, TokensRemoveTheirObserverEvenAfterTheList) {
    auto list = std::make_unique<ObserverList<int>>();
    std::vector<int> heard;
    ObserverToken first = list->add([&](int value) { heard.push_back(value); });
    {
        ObserverToken second = list->add([&](int value) { heard.push_back(value * 10); });
        list->notify(1);
    }
    list->notify(2);
    ObserverToken moved = std::move(first);
    list->notify(3);
    // second heard only the first notify, being destroyed at the end of its block, and moving
    // first into moved kept it registered.
    EXPECT_EQ(heard, (std::vector<int>{1, 10, 2, 3}));
    moved.reset();
    EXPECT_TRUE(list->empty());

    ObserverToken late = list->add([](int) {});
    list.reset();
    late.reset(); // the list is gone: nothing to remove
    EXPECT_FALSE(late);
}

TEST(ObserverList, ObserversChangingTheListWhileNotified) {
    ObserverList<> list;
    std::vector<int> order;
    ObserverToken second;
    ObserverToken added;
    ObserverToken first = list.add([&] {
        order.push_back(1);
        second.reset(); // removed before its turn: not called
        if (!added)     // added: heard from the next notification on
            added = list.add([&] { order.push_back(3); });
    });
    second = list.add([&] { order.push_back(2); });
    list.notify();
    EXPECT_EQ(order, (std::vector<int>{1}));
    list.notify();
    // The second notify calls first and then the observer it added, while second never runs again.
    EXPECT_EQ(order, (std::vector<int>{1, 1, 3}));
}
