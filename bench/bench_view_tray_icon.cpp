// The tray icon's cost: one frame of the tide, and the whole process's CPU while the controller keeps
// the icon in step for a few seconds, with a working agent (the tide moves) and without (nothing moves).
// Uses the desktop's tray when there is one (run it under Xvfb with trayer for the real XEmbed path),
// else a stand-in that converts each frame as the real host does.

#include "app/Platform/StateSignals.h"
#include "app/Tray/StatusBarController.h"
#include "app/Tray/SystemTrayHost.h"
#include "app/Tray/TrayIconPainter.h"
#include "core/App/AppState.h"
#include "core/Platform/ManualRunLoop.h"
#include "core/Platform/ManualTaskQueue.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QIcon>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

using namespace lumetra;
namespace SP = StatusItemPresenter;

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_view_tray_icon";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Without a desktop tray: each frame becomes an icon, as QSystemTrayIcon's own setIcon does first.
class StandInTray final : public TrayHost {
public:
    void setIcon(const std::vector<QImage>& images) override {
        m_icon = QIcon();
        for (const QImage& image : images)
            m_icon.addPixmap(QPixmap::fromImage(image));
    }
    void setToolTip(const QString&) override {}
    void setContextMenu(QMenu*) override {}
    void show() override {}
    std::optional<QRect> geometry() const override { return std::nullopt; }

private:
    QIcon m_icon;
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_TideFrame(benchmark::State& state) {
    application();
    SP::IconInputs inputs;
    inputs.mode = MenuBarDisplayMode::compact;
    inputs.status = ForecastStatus::safe;
    inputs.leading = {DisplayProvider::claude, DisplayProvider::codex};
    const auto icon = SP::icon(inputs);
    TrayIconPainter painter;
    double now = 0;
    for (auto _ : state) {
        QImage frame = painter.render(icon, Seconds(now));
        benchmark::DoNotOptimize(frame.constBits());
        now += SP::kFrameInterval.count();
    }
}
BENCHMARK(BM_TideFrame)->Unit(benchmark::kMicrosecond);

// CPU of the whole process while the controller runs for 5 s: argument 1 with Claude working (the tide
// animates), 0 with nothing working.
void BM_TrayCpu(benchmark::State& state) {
    application();
    const bool working = state.range(0) == 1;
    QTemporaryDir folder;
    ManualRunLoop loop;
    ManualTaskQueue compute;
    ManualTaskQueue utility;
    AppState::Options options;
    options.dataFolder = folder.filePath("data").toStdString();
    options.homeDirectory = folder.path().toStdString();
    options.metricsDefaults = UserDefaults::inMemory();
    AppState appState(loop, compute, utility, std::move(options));
    appState.updateSettings([](AppSettings& s) {
        s.hasOnboarded = true;
        s.activityOrbEnabled = true;
        s.menuBarDisplayMode = MenuBarDisplayMode::compact;
        s.enabledProviders = {Provider::codex, Provider::claude};
    });
    const bool realTray = SystemTrayHost::available();
    StatusBarController::Environment environment{
        .trayAvailable = [] { return true; },
        .makeTray = [realTray]() -> std::unique_ptr<TrayHost> {
            if (realTray)
                return std::make_unique<SystemTrayHost>();
            return std::make_unique<StandInTray>();
        },
        .makePopoverRoot = [] { return new QWidget; },
        .quit = [] {},
        .trayColours = [] { return std::optional<StatusItemPresenter::TrayColours>(); },
        .notify = [](const std::string&, const std::string&) {},
        .globalHotKey = false,
    };
    StateSignals stateSignals(appState);
    StatusBarController controller(stateSignals, std::move(environment));
    if (working)
        controller.applyActivityState({ToolActivity::working, ToolActivity::idle, 1, 0});
    QApplication::processEvents();

    for (auto _ : state) {
        const int framesBefore = controller.framesSent();
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop idle;
        QTimer::singleShot(5000, &idle, &QEventLoop::quit);
        idle.exec();
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        state.counters["cpu_percent_of_one_core"] = 100 * (cpuSeconds() - cpuBefore) / seconds;
        state.counters["frames_per_second"] = double(controller.framesSent() - framesBefore) / seconds;
        state.counters["real_tray"] = realTray ? 1 : 0;
    }
}
BENCHMARK(BM_TrayCpu)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
