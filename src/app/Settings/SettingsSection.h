#pragma once

#include "app/Settings/PopoverScreenView.h"

#include <QWidget>

class QVBoxLayout;

namespace lumetra {

class SettingsScreen;

// The content of one settings card: built once per showing of the screen, then fed each published change.
// Its rows stand 8 px apart, as the card's own rows do; it reads and writes the screen's local state
// through the screen that owns it.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    SettingsSection(SettingsScreen& screen, QWidget* parent);

    virtual void setInputs(const PopoverScreenInputs& inputs) = 0;
    // The screen's local state changed (a confirmation answered, an outcome recorded).
    virtual void screenStateChanged() {}

protected:
    QVBoxLayout* rows() const { return m_rows; }
    SettingsScreen& screen() const { return m_screen; }

private:
    SettingsScreen& m_screen;
    QVBoxLayout* m_rows;
};

} // namespace lumetra
