#pragma once

#include "core/Presenters/DataFolderNoticePresenter.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace lumetra {

// The data folder's notice at the top of every screen of the popover: a warm, rounded box with the
// warning symbol and the presenter's text, read by screen readers as one text. Hidden while there is
// no notice.
class DataFolderNoticeView final : public QWidget {
    Q_OBJECT
public:
    explicit DataFolderNoticeView(QWidget* parent = nullptr);

    void setNotice(const std::optional<DataFolderNotice>& notice);
    const std::optional<DataFolderNotice>& notice() const { return m_notice; }
    QLabel* label() const { return m_label; }
    // The symbol's place, for pixel checks.
    QRect symbolRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<DataFolderNotice> m_notice;
    QLabel* m_label;
};

} // namespace lumetra
