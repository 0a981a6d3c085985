#pragma once

#include <string>

class QWidget;

namespace lumetra {

// The row of a dashboard provider without local history, shared by the trends and daily-usage cards: its
// name and "No local history", read as one.
QWidget* noDashboardHistoryRow(const std::string& name, QWidget* parent);

} // namespace lumetra
