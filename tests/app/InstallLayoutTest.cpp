/*
 * Checks two things. First, installing the build tree into a temporary prefix with cmake gives the
 * expected layout, and the installed binary's --bundletest finds its bridge script under that
 * prefix. Second, the installed desktop entry reads as an application launching lumetra. Another
 * test renders the SVG icon at 256 by 256 on a transparent image and samples two pixels.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSettings>
#include <QSvgRenderer>
#include <QTemporaryDir>

namespace {

// Keeps status -1 and empty output when the process times out or crashes, so checks against 0 fail
// for these too.
struct Run {
    int status = -1;
    QString output;
};

Run run(const QString& program, const QStringList& arguments) {
    QProcess process;
    // Merged channels put standard error into output, so a failed install prints both streams.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

} // namespace

// The installed tree and the build tree hold the same layout, so the hook installers and the bundle
// check work alike from either.
TEST(InstallLayout, AnInstalledPrefixHasTheExecutableResourcesDesktopEntryAndIcon) {
    QTemporaryDir prefix;
    auto install =
        run(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(LUMETRA_BUILD_DIR),
                                      QStringLiteral("--prefix"), prefix.path()});
    ASSERT_EQ(install.status, 0) << install.output.toStdString();

    QDir root(prefix.path());
    for (const char* file :
         {"bin/lumetra", "bin/lumetra-desktop", "share/lumetra/lumetra-claude-statusline-bridge.py",
          "share/lumetra/lumetra-activity.py", "share/lumetra/lumetra-codex-notify.py",
          "share/lumetra/lumetra.svg", "share/applications/lumetra.desktop",
          "share/icons/hicolor/scalable/apps/lumetra.svg"})
        EXPECT_TRUE(root.exists(QString::fromLatin1(file))) << file;
    // The desktop entry belongs only under share/applications, not beside the resources.
    EXPECT_FALSE(root.exists(QStringLiteral("share/lumetra/lumetra.desktop")));

    auto check = run(root.filePath(QStringLiteral("bin/lumetra")), {QStringLiteral("--bundletest")});
    EXPECT_EQ(check.status, 0);
    // The check prints one line whose path must sit under this prefix, not the build tree.
    EXPECT_EQ(check.output,
              QStringLiteral("Bundle.main bridge resource: %1\n")
                  .arg(root.filePath(QStringLiteral("share/lumetra/lumetra-claude-statusline-bridge.py"))));

    // The desktop entry's key=value lines read as an INI group named "Desktop Entry".
    QSettings entry(root.filePath(QStringLiteral("share/applications/lumetra.desktop")),
                    QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
    EXPECT_EQ(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("lumetra"));
    EXPECT_EQ(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("lumetra"));
    EXPECT_EQ(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Lumetra"));
}

TEST(InstallLayout, TheApplicationIconDrawsOnAClearSquare) {
    QSvgRenderer icon(QStringLiteral(LUMETRA_BUILD_DIR "/share/lumetra/lumetra.svg"));
    ASSERT_TRUE(icon.isValid());
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.render(&painter);
    painter.end();
    // Saved before the checks, so the rendering is kept even when they fail.
    image.save(QStringLiteral(LUMETRA_RENDER_DIR "/app-icon-256.png"));
    // Pixel (1, 1) lies in the rounded-off corner; (128, 230) lies near the bottom middle, inside
    // the tile.
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0) << "rounded corners leave the corner clear";
    EXPECT_EQ(qAlpha(image.pixel(128, 230)), 255) << "the tile is opaque";
}
