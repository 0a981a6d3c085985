#pragma once

#include "app/Tray/TrayHost.h"

#include <QImage>
#include <QMenu>

#include <optional>
#include <vector>

namespace lumetra::testing {

// A tray that keeps what it is given and clicks when the test says.
class FakeTray final : public TrayHost {
public:
    void setIcon(const std::vector<QImage>& images) override { icons.push_back(images); }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setContextMenu(QMenu* menu) override { contextMenu = menu; }
    void show() override { shown = true; }
    std::optional<QRect> geometry() const override { return iconGeometry; }

    void click() { emit clicked(); }
    void changeTray() { emit trayChanging(); }

    std::vector<std::vector<QImage>> icons;
    QString toolTip;
    QMenu* contextMenu = nullptr;
    bool shown = false;
    std::optional<QRect> iconGeometry;
};

} // namespace lumetra::testing
