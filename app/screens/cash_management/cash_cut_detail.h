#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QWidget>

#include "app/models/cash_cut.h"
#include "app/models/cash_register.h"
#include "app/repositories/turn_sales.h"
#include "platform/core/date_time.h"

class AppState;
class DataListView;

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
    // Latest first, a compact row each, cancelled ones too.
    std::shared_ptr<const std::vector<TurnTicket>> tickets =
        std::make_shared<const std::vector<TurnTicket>>();
    // The tickets' payment texts by method key.
    std::shared_ptr<const QHash<QString, QString>> methodNames =
        std::make_shared<const QHash<QString, QString>>();
    // The tickets that count (all but those cancelled in the turn) and what they sold, the
    // rentals' deposits apart.
    qint64 counted = 0;
    double totalSold = 0;
    double deposits = 0;
    double discounts = 0;
    // What the turn's receipts printed as tax.
    double taxes = 0;
    bool pricesIncludeTax = true;
    double items = 0;
    double income = 0;
    double expense = 0;
    std::optional<double> variance;

    qint64 ticketCount() const { return counted; }

    // Reads the turn's sales on the worker (a busy turn holds thousands); its movements, names
    // and printed taxes here. Throws LocalStoreError; answers nothing when the state is gone, or
    // once `wanted` (asked on the worker) answers false.
    static QCoro::Task<std::optional<CutSummary>> read(AppState *state, CutLookups lookups,
                                                       CashCut cut, DateTime now,
                                                       std::function<bool()> wanted = {});
};

// "Efectivo", "Tarjeta", "Crédito + Efectivo", "Efectivo + Tarjeta": every way a ticket was paid.
QString ticketMethods(const TurnTicket &ticket, const QHash<QString, QString> &methodNames);

// The turn's detail: result, turn, sales, cash, notes and its tickets, these in a data list that
// paints only the rows in view.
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
    // The tickets' list; null when the turn sold nothing.
    DataListView *tickets() const { return m_tickets; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitTickets();

    QString m_result;
    DataListView *m_tickets = nullptr;
    int m_ticketRows = 0;
};

// The turn sheet, with the buttons that act on its register's present turn.
QCoro::Task<void> showCutDetails(QWidget *context, CutSummary summary);
