#pragma once

#include "app/Kit/FramedButton.h"

namespace lumetra {

// The settings screen's compact button: its title in a faint rounded plate with a hairline border, at its
// natural size. Screen readers read it as a push button named by its title and can press it; the
// keyboard reaches it with Tab, and its border shows when it has the focus.
class SmallButton final : public FramedButton {
    Q_OBJECT
public:
    explicit SmallButton(const QString& title, QWidget* parent = nullptr);
};

} // namespace lumetra
