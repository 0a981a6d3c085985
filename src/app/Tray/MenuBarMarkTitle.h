#pragma once

#include "core/Presenters/MenuBarQuotaReading.h"

#include <QWidget>

#include <set>
#include <vector>

namespace lumetra {

// The provider-marks title as the settings preview shows it: the same drawing as the menu bar, with every
// logo drawn in place (nothing layered). It never shrinks below its title.
class MenuBarMarkTitle final : public QWidget {
    Q_OBJECT
public:
    explicit MenuBarMarkTitle(QWidget* parent = nullptr);

    void setTitle(std::vector<MenuBarQuotaReading> readings, bool stacked, std::set<DisplayProvider> working);
    void setDarkAppearance(bool dark);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF titleSize() const;

    std::vector<MenuBarQuotaReading> m_readings;
    bool m_stacked = false;
    std::set<DisplayProvider> m_working;
    bool m_dark = false;
};

} // namespace lumetra
