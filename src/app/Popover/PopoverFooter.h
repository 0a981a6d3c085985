/*
 * Declares the footer widget and its three click callbacks. It also declares accessors that return
 * the last model set, the Quit button and the current update control, which is null whenever the
 * model has no update.
 */
#pragma once

#include "app/Kit/BoundAction.h"
#include "core/Presenters/PopoverRootPresenter.h"

#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;

namespace lumetra {

// The strip under the dashboard: demo or refresh status, the update control and "Quit", below a hairline.
class PopoverFooter final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        BoundAction<void()> quit;
        BoundAction<void()> checkForUpdates;
        BoundAction<void()> install;
    };

    explicit PopoverFooter(Actions actions, QWidget* parent = nullptr);

    void setModel(const PopoverFooterModel& model);
    const std::optional<PopoverFooterModel>& model() const { return m_model; }
    QAbstractButton* quitButton() const { return m_quit; }
    QWidget* updateControl() const { return m_update; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeUpdateControl(const UpdateControlModel& model);

    Actions m_actions;
    // Empty until the first setModel; it is the value each new model is compared against.
    std::optional<PopoverFooterModel> m_model;
    QHBoxLayout* m_row;
    QLabel* m_symbol;
    QLabel* m_status;
    // Null until a model carries an update, and replaced whenever that part changes, so a pointer
    // returned by updateControl() can be left dangling by a later setModel.
    QWidget* m_update = nullptr;
    QAbstractButton* m_quit;
};

} // namespace lumetra
