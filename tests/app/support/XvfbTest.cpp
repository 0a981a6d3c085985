#include "app/ChildApp.h"
#include "app/support/Xvfb.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using lumetra::testing::ChildApp;
using lumetra::testing::Xvfb;

namespace {

// Sends a request with a reply and waits for it: every event the server made before it is queued by then.
xcb_query_keymap_reply_t* keymap(xcb_connection_t* connection) {
    return xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
}

} // namespace

// A key that xdotool lets go of late is still one key: the suite's servers do not repeat held keys, or a
// stalled release would type Return again into whatever has the focus after the first one.
TEST(Xvfb, AKeyHeldPastTheRepeatDelayIsPressedOnce) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
    Xvfb server(320, 240);
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(server.display().toLatin1().constData(), nullptr), xcb_disconnect);
    ASSERT_EQ(xcb_connection_has_error(connection.get()), 0);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    const xcb_window_t window = xcb_generate_id(connection.get());
    const uint32_t events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
    xcb_create_window(connection.get(), XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    xcb_map_window(connection.get(), window);
    xcb_set_input_focus(connection.get(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    std::free(keymap(connection.get()));

    ASSERT_TRUE(server.holdKey(QStringLiteral("Return"), 1000));
    // Once the server has the key up, each press and release it made is in our queue.
    ASSERT_TRUE(ChildApp::waitFor([&] {
        std::unique_ptr<xcb_query_keymap_reply_t, decltype(&std::free)> keys(keymap(connection.get()),
                                                                             std::free);
        return keys &&
               std::all_of(std::begin(keys->keys), std::end(keys->keys), [](uint8_t k) { return k == 0; });
    })) << "the key stays down";
    int presses = 0;
    int releases = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection.get())) {
        presses += (event->response_type & 0x7f) == XCB_KEY_PRESS;
        releases += (event->response_type & 0x7f) == XCB_KEY_RELEASE;
        std::free(event);
    }
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 1);
}
