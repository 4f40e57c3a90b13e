#pragma once

#include <functional>

#include <QCoro/QCoroTask>

class QWidget;

// Runs a change of the screen's working copy of its filters, then rebuilds the sheet's content.
using FiltersRefresh = std::function<void(const std::function<void()> &change)>;

// The sheet in which a screen edits its filters: "Restablecer" resets and applies, "Aplicar"
// applies; both answer true, any other way out answers false. The content is built again by
// `builder` each time the refresh function runs.
QCoro::Task<bool> showFiltersSheet(QWidget *context,
                                   std::function<QWidget *(const FiltersRefresh &refresh)> builder,
                                   std::function<void()> onReset);
