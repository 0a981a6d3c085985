#pragma once

#include <QWidget>

class QVBoxLayout;

namespace lumetra {

// One titled card of the settings screen: the title in capitals, then the section's rows 8 px apart, on
// a darkened rounded panel with a faint edge. Sections add their rows to `content()`.
class SettingsSectionCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowSpacing = 8;

    explicit SettingsSectionCard(const QString& title, QWidget* parent = nullptr);

    QVBoxLayout* content() const { return m_column; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_column;
};

} // namespace lumetra
