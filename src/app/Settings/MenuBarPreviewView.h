#pragma once

#include "app/Tray/TrayIconPainter.h"
#include "core/Presenters/DisplaySectionPresenter.h"

#include <QWidget>

#include <optional>

class QBoxLayout;
class QLabel;

namespace lumetra {

class MenuBarMarkTitle;

// A live miniature of the status item: the tray's icon, painted as the tray paints it, and beside it the
// title or the provider marks the status item shows, on a small pill; the legend below. The row reads as
// one text.
class MenuBarPreviewView final : public QWidget {
    Q_OBJECT
public:
    explicit MenuBarPreviewView(QWidget* parent = nullptr);

    void setModel(const DisplaySectionPresenter::MenuBarPreview& model);

    QWidget* row() const { return m_row; }
    QWidget* pill() const { return m_pill; }
    QLabel* caption() const { return m_caption; }

private:
    void arrange(bool labelAbove);

    // The icon last painted: a publish that leaves it as it was paints nothing.
    std::optional<StatusItemPresenter::TrayIcon> m_shownIcon;
    TrayIconPainter m_painter;
    QWidget* m_row;
    QBoxLayout* m_rowLayout = nullptr;
    QLabel* m_label;
    QWidget* m_pill;
    QLabel* m_icon;
    MenuBarMarkTitle* m_marks;
    QLabel* m_title;
    QLabel* m_caption;
};

} // namespace lumetra
