#pragma once

#include "core/Presenters/PreviewWindowLayout.h"

#include <QWidget>

#include <functional>

namespace lumetra {

// The "--preview" window: the popover's content in an ordinary window, for looking at it and for
// screenshots. Closing it or the quit shortcut asks `quitRequest`, which may refuse.
class PreviewWindow final : public QWidget {
    Q_OBJECT
public:
    PreviewWindow(const PreviewWindowLayout& layout, QWidget* root, std::function<bool()> quitRequest);

    const PreviewWindowLayout& layout() const { return m_layout; }
    // Puts the window where the layout says, or centred on the screen it is on, and brings it forward.
    void present();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    PreviewWindowLayout m_layout;
    std::function<bool()> m_quitRequest;
};

} // namespace lumetra
