#pragma once

#include "core/Presenters/ScenarioCardPresenter.h"

#include <QWidget>

class QVBoxLayout;

namespace lumetra {

// The dashboard's what-ifs for the focused window: the header with the current pace, then two columns of
// glass tiles, each read as one. A new model builds the content again; the same model leaves it alone.
class ScenarioCard : public QWidget {
    Q_OBJECT
public:
    explicit ScenarioCard(ScenarioCardModel model, QWidget* parent = nullptr);

    void setModel(ScenarioCardModel model);
    const ScenarioCardModel& model() const { return m_model; }

private:
    void build();

    ScenarioCardModel m_model;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
};

} // namespace lumetra
