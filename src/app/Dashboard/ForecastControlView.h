#pragma once

#include "app/Kit/BoundAction.h"
#include "core/Models/Enumerations.h"

#include <QWidget>

#include <optional>

namespace lumetra {

class SegmentRow;

// The forecast basis control: seven segments, the stored basis on the sliding pill, the hovered one washed.
// It keeps only which segment the pointer is on; the selection is the stored setting it is given.
class ForecastControlView : public QWidget {
    Q_OBJECT
public:
    // `reduceMotion` is the desktop's setting: with it the hover wash comes and goes at once.
    ForecastControlView(ForecastBasis selected, BoundAction<void(ForecastBasis)> choose, bool reduceMotion,
                        QWidget* parent = nullptr);

    void setSelected(ForecastBasis basis);
    SegmentRow* row() const { return m_row; }

private:
    void hover(ForecastBasis basis, bool inside);
    void present();

    BoundAction<void(ForecastBasis)> m_choose;
    SegmentRow* m_row;
    ForecastBasis m_selected;
    std::optional<ForecastBasis> m_hovered;
};

} // namespace lumetra
