#pragma once

#include "app/Kit/MenuBarLogoTide.h"
#include "core/Models/SettingsModels.h"
#include "core/Platform/RunLoop.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace lumetra {

// A provider mark that the logo tide sweeps through while its agent works. The tide lives as long as the
// view, so its phase survives every update.
class ProviderActivityMark : public QWidget {
    Q_OBJECT
public:
    // `clock` gives the steady time the tide is drawn at; empty: the view loop's.
    explicit ProviderActivityMark(std::function<Seconds()> clock = {}, QWidget* parent = nullptr);
    ~ProviderActivityMark() override;

    // `animated` is working without the desktop asking for reduced motion.
    void set(DisplayProvider provider, bool working, bool animated);

    bool isAnimating() const { return m_tide.isAnimating(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    RunLoop& m_loop;
    std::function<Seconds()> m_clock;
    MenuBarLogoTide m_tide;
    std::optional<DisplayProvider> m_provider;
    bool m_working = false;
    bool m_animated = false;
    RunLoop::TimerId m_frames = 0;
};

} // namespace lumetra
