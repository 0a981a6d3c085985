#pragma once

#include "core/Presenters/ProviderConnectListPresenter.h"

#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace lumetra {

// The compact connection block of the first-run and settings screens: one row per provider, its name
// above its status line. It paints the presenter's rows and keeps no state of its own; setting rows of
// the same count updates the texts in place, so a screen reader's tree stays as it was.
class ProviderConnectList final : public QWidget {
    Q_OBJECT
public:
    explicit ProviderConnectList(std::vector<ProviderConnectRow> rows = {}, QWidget* parent = nullptr);

    void setRows(std::vector<ProviderConnectRow> rows);
    const std::vector<ProviderConnectRow>& rows() const { return m_rows; }
    // The name and status labels of row `index`.
    QLabel* nameLabel(int index) const;
    QLabel* statusLabel(int index) const;

private:
    struct Row {
        QWidget* widget = nullptr;
        QLabel* name = nullptr;
        QLabel* status = nullptr;
    };
    Row makeRow();
    void show(const Row& row, const ProviderConnectRow& content);

    QVBoxLayout* m_column;
    std::vector<Row> m_widgets;
    std::vector<ProviderConnectRow> m_rows;
};

} // namespace lumetra
