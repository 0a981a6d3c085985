#pragma once

#include "app/Kit/BoundAction.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace lumetra {

class GlassIconButton;

// The strip above the dashboard: the application's mark and name, then Refresh and Settings.
class HeaderView final : public QWidget {
    Q_OBJECT
public:
    HeaderView(BoundAction<void()> onSettings, BoundAction<void()> onRefresh,
               std::optional<QImage> mark = appMark(), QWidget* parent = nullptr);

    // The application's icon from the resources, loaded once; none when it is not installed.
    static const std::optional<QImage>& appMark();

    GlassIconButton* refreshButton() const { return m_refresh; }
    GlassIconButton* settingsButton() const { return m_settings; }

private:
    GlassIconButton* m_refresh;
    GlassIconButton* m_settings;
};

} // namespace lumetra
