#pragma once

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/models/warehouse.h"
#include "app/screens/inventory/inventory_views.h"

class QWidget;

// The "Filtros" sheets of the inventory tabs. Each edits a copy of the tab's filters and
// answers it after "Aplicar", the defaults after "Restablecer", none when dismissed.
QCoro::Task<std::optional<StockFilters>>
showStockFiltersSheet(QWidget *context, StockFilters current, std::vector<Warehouse> warehouses);
QCoro::Task<std::optional<KardexFilters>>
showKardexFiltersSheet(QWidget *context, KardexFilters current, std::vector<Warehouse> warehouses);
