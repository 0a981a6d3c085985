#include "app/AppDelegate.h"
#include "app/Platform/TerminationSignals.h"
#include "core/Platform/Paths.h"
#include "core/Platform/ProcessMemory.h"
#include "core/SelfTest/DesktopSession.h"
#include "core/Utilities/AppLogger.h"

#include <QApplication>
#include <QIcon>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace lumetra;
    // Started directly rather than through `lumetra`, it still answers the console flags.
    if (auto code = DesktopSession::runBeforeDesktop(argc, argv))
        return *code;
    // Before Qt or the application starts any thread.
    ProcessMemory::limitArenas();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumetra"));
    QApplication::setDesktopFileName(QStringLiteral("lumetra"));
    // A tray application lives on with no window open; quitting goes through the delegate.
    QApplication::setQuitOnLastWindowClosed(false);
    if (auto icon = Paths::resource("lumetra.svg"))
        QApplication::setWindowIcon(QIcon(QString::fromStdString(icon->string())));

    AppDelegate delegate(std::vector<std::string>(argv, argv + argc));
    if (delegate.launch() == AppDelegate::Launch::handedOver)
        return 0;
    // Ended by the session (logout): as a quit, without asking anything, as nobody is there to answer.
    TerminationSignals ending([&](int signal) {
        AppLogger::shared().info("Ending on signal " + std::to_string(signal));
        delegate.endSession();
    });
    return app.exec();
}
