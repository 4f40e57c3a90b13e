#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>

#include "app/models/branch.h"
#include "app/models/cash_register.h"
#include "app/models/enums.h"
#include "app/repositories/sale_repo/sale_history_index.h"
#include "app/screens/sales/widgets/sales_modals.h"

class QWidget;

// The history's filters and order as the screen holds them (the search apart).
struct SalesFilters
{
    std::optional<PaymentMethod> payment;
    std::optional<QString> branch;
    std::optional<QString> cashRegister;
    std::optional<DayRange> days;
    bool creditOnly = false;
    bool withReturn = false;
    SalesSortOption sort = SalesSortOption::dateDesc;

    // How many of the seven hold (0 to 7).
    int activeCount() const;
    bool operator==(const SalesFilters &) const = default;
};

// The toolbar's rules and the filters sheet of the sales history.
namespace SalesToolbarFilters {

// From `days` days before `today` to `today` ("Hoy" 0, "7 días" 6, "30 días" 29).
DayRange _presetRange(int days, QDate today);
// The instants a range of days covers: 00:00:00 of its first day to 23:59:59 of its last,
// local time, both included.
std::pair<qint64, qint64> periodOf(const DayRange &days);
// The choices of the register select: every register of the branch (all without one), each
// named with its branch.
std::vector<std::pair<QString, QString>>
registerChoices(const std::vector<CashRegister> &registers, const std::optional<QString> &branch,
                const std::function<QString(const QString &)> &branchName);

// The date range picker: from 1 January 2020 to 31 December two years ahead, opening on the
// current range or on the last 30 days.
QCoro::Task<std::optional<DayRange>> _pickDateRange(QWidget *context,
                                                    std::optional<DayRange> current);

// The filters sheet over a copy of `current`: the applied filters, or none when dismissed.
QCoro::Task<std::optional<SalesFilters>>
_openFilters(QWidget *context, SalesFilters current, std::vector<Branch> branches,
             std::vector<CashRegister> registers,
             std::function<QString(const QString &)> branchName);

} // namespace SalesToolbarFilters
