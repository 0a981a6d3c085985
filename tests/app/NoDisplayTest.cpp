/*
 * Launches the application binary with no display variables, once per platform setting (unset,
 * xcb, and a semicolon fallback list). For each, it checks that the binary ends normally with exit
 * code 1, writes a single stderr line that starts with the desktop-session message and names
 * --selftest and --logictest, and writes nothing to stdout.
 */
#include "ChildApp.h"

#include <gtest/gtest.h>

using lumetra::testing::ChildApp;

// Without a display Qt would abort with a core dump; the application says why in one line instead.
TEST(NoDisplay, SaysInOneLineThatADesktopSessionIsNeeded) {
    struct Case {
        const char* name;
        const char* platform; // null: unset
    };
    for (auto c : {Case{"no platform chosen", nullptr}, Case{"X11 chosen", "xcb"},
                   Case{"fallback list", "wayland;xcb"}}) {
        ChildApp app;
        // All three are removed so nothing inherited from the test's own session lets the child
        // find a display; QT_QPA_PLATFORM comes back only for cases that choose one.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            app.environment().remove(QString::fromLatin1(name));
        if (c.platform)
            app.environment().insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        QProcess process;
        process.setProcessEnvironment(app.environment());
        process.start(QStringLiteral(LUMETRA_BINARY), {});
        ASSERT_TRUE(process.waitForFinished(10000)) << c.name;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(process.exitCode(), 1) << c.name;
        QByteArray error = process.readAllStandardError();
        EXPECT_EQ(error.count('\n'), 1) << c.name << ": " << error.toStdString();
        EXPECT_TRUE(error.startsWith("Lumetra needs a desktop session")) << c.name;
        EXPECT_TRUE(error.contains("--selftest")) << c.name;
        EXPECT_TRUE(error.contains("--logictest")) << c.name;
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty()) << c.name;
    }
}
