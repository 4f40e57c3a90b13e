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

// A figure of the server's answer as the result page shows it: money that left the drawer
// (`out`) reads with its sign.
struct TurnFigureRow
{
    QString label;
    double amount = 0;
    bool out = false;

    QString value() const;
    bool operator==(const TurnFigureRow &) const = default;
};

// A heading and its rows.
struct TurnFigureGroup
{
    QString heading;
    std::vector<TurnFigureRow> rows;

    bool operator==(const TurnFigureGroup &) const = default;
};

// What the close of a turn hands from the result page to the done dialog.
struct CierreTurno
{
    CashRegister caja;
    double contado = 0;
    // The denominations counted, in denomination order; empty for a typed total.
    std::vector<CashCount> desglose;
    std::optional<double> esperado;
    QString nota;
    // The server's figures as the result page showed them, printed with the count.
    std::vector<TurnFigureGroup> cifras;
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
// The money the server lists per payment method other than cash: label and amount, in order;
// what each took is its sales and the rentals' deposits it took (what its terminal's batch
// says), a method that took only deposits last.
std::vector<std::pair<QString, double>> turnOtherPayments(const Json &answer);
// Of that, the deposits each method other than cash took, where it took any.
std::vector<std::pair<QString, double>> turnOtherDeposits(const Json &answer);
// The groups of rows under the result: where the expected cash comes from (only `withCash`),
// the money of the other methods and, of it, the deposits. Groups without rows are left out.
std::vector<TurnFigureGroup> turnFigureGroups(const Json &answer, bool withCash);

// The printed close ticket.
QStringList closeTurnTicketLines(const CierreTurno &cierre, const QString &userName,
                                 const DateTime &now);
