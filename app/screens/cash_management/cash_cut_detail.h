#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include "app/models/cash_cut.h"
#include "app/models/cash_register.h"
#include "app/models/sale.h"
#include "platform/core/date_time.h"

class AppState;

// The names a turn list shows: registers and users by uid.
struct CutLookups
{
    std::map<QString, CashRegister> registers;
    std::map<QString, QString> users;

    // Every register and user known now; the logged user added or overriding.
    static CutLookups of(AppState &state);
    QString registerName(const QString &uid) const;
    QString userName(const QString &uid) const;
};

// What one turn sold and how its cash went, computed from the store when it is needed.
struct CutSummary
{
    CashCut cut;
    QString registerName;
    std::optional<CashRegister> cashRegister;
    QString openedByName;
    QString closedByName;
    // Latest first.
    std::vector<Sale> sales;
    double totalSold = 0;
    double discounts = 0;
    double taxes = 0;
    bool pricesIncludeTax = true;
    double items = 0;
    double income = 0;
    double expense = 0;
    std::optional<double> variance;

    static CutSummary of(AppState &state, const CutLookups &lookups, const CashCut &cut,
                         const DateTime &now);
};

// The turn's detail: result, turn, sales, cash, notes and its tickets.
class CutDetailBody final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CutDetailBody)

public:
    explicit CutDetailBody(const CutSummary &summary, QWidget *parent = nullptr);

    // Every label and value shown in the sections, top to bottom.
    QList<std::pair<QString, QString>> rows() const;
    QStringList headings() const;
    // The result line: the alert's title or the badge's label.
    QString resultText() const { return m_result; }

private:
    QString m_result;
};

// The turn sheet, with the buttons that act on its register's present turn.
QCoro::Task<void> showCutDetails(QWidget *context, CutSummary summary);
