#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/models/cash_register.h"
#include "app/widgets/ui/app_badge_variant.h"
#include "platform/core/json.h"

class DateTime;

// A count of one denomination: its value and how many there are.
using CashCount = std::pair<double, int>;

// What the close of a turn hands from the result page to the done dialog.
struct CierreTurno
{
    CashRegister caja;
    double contado = 0;
    // The denominations counted, in denomination order; empty for a typed total.
    std::vector<CashCount> desglose;
    std::optional<double> esperado;
    QString nota;
};

// The label and tone of a turn's difference (counted minus expected).
struct CutResult
{
    QString label;
    AppBadgeVariant variant = AppBadgeVariant::success;
};

CutResult cutResult(double difference);

// The bills and coins of a count, largest first.
const std::vector<double> &cashDenominations();
// "Billete de $500.00" from 20 up, "Moneda de $0.50" below.
QString denominationName(double value);

// A number of the server's answer, read leniently: absent or not a number is 0.
double turnNumber(const Json *value);
// The cash the server says should be in the drawer, when this user may see it.
std::optional<double> turnExpectedAmount(const Json &answer);
// The sales the server lists per payment method other than cash: label and amount, in order.
std::vector<std::pair<QString, double>> turnOtherPayments(const Json &answer);

// The printed close ticket.
QStringList closeTurnTicketLines(const CierreTurno &cierre, const QString &userName,
                                 const DateTime &now);
