#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "app/models/cash_cut.h"
#include "app/models/cash_movement.h"
#include "app/models/cash_register.h"
#include "app/models/sale.h"
#include "app/repositories/turn_sales.h"
#include "platform/core/date_time.h"

namespace store {
class Database;
}

// The sales that belong to a turn: those stored with its uid, and those stored without a turn
// (older or pulled sales) of its branch and register dated from its opening up to its close.
struct TurnWindow
{
    QString cutUid;
    QString branchId;
    QString registerId;
    DateTime openedAt;
    // Inclusive: the turn's close, or the moment the window was taken for an open turn.
    DateTime end;
    // None while the turn is open: a sale cancelled after a close still counts in that turn.
    std::optional<DateTime> closedAt;
};

// How many sales count in a turn (those cancelled in it do not) and what they sold, the
// rentals' deposits left out.
struct TurnSalesTotals
{
    qint64 count = 0;
    double total = 0;
};

// Cash registers, their turns (cuts) and the cash put in or taken out, stored as given. The
// history (turns, movements, a turn's sales) is read through indexes, a page or a turn at a
// time, never whole.
class ICashRepository
{
public:
    virtual ~ICashRepository() = default;

    // By name, as plain text ("Caja 10" before "Caja 2").
    virtual std::vector<CashRegister> getRegisters() = 0;
    // Latest opening first.
    virtual std::vector<CashCut> getCuts() = 0;
    // Latest first.
    virtual std::vector<CashMovement> getMovements() = 0;
    virtual void saveRegister(const CashRegister &cashRegister) = 0;
    virtual void saveCut(const CashCut &cut) = 0;
    virtual void saveMovement(const CashMovement &movement) = 0;
};

class LocalCashRepository final : public ICashRepository
{
public:
    // Keeps the handle for its whole life.
    explicit LocalCashRepository(store::Database &db) : m_db(db) {}

    // The indexes the history reads go through; made once per database (the first call on a
    // large store builds them).
    static void ensureIndexes(store::Database &db);

    std::vector<CashRegister> getRegisters() override;
    std::vector<CashCut> getCuts() override;
    std::vector<CashMovement> getMovements() override;
    void saveRegister(const CashRegister &cashRegister) override;
    void saveCut(const CashCut &cut) override;
    void saveMovement(const CashMovement &movement) override;

    std::optional<CashRegister> registerByUid(const QString &uid);
    std::optional<CashCut> cutByUid(const QString &uid);
    // Every turn still open, latest opening first.
    std::vector<CashCut> openCuts();
    // The newest open turn of the register, none when it has none.
    std::optional<CashCut> newestOpenCutOf(const QString &registerUid);
    // One page of the turns of a branch (every branch when none), latest opening first.
    std::vector<CashCut> cutsPage(const std::optional<QString> &branchUid, qint64 offset,
                                  qint64 limit);
    qint64 cutCount(const std::optional<QString> &branchUid);
    // The turns of one register, latest opening first.
    std::vector<CashCut> cutsOfRegister(const QString &registerUid);
    // A turn's movements, latest first.
    std::vector<CashMovement> movementsOfCut(const QString &cutUid);

    // The turn's window as of `now` (the end of an open turn).
    static TurnWindow turnWindow(const CashCut &cut, const DateTime &now);
    // The window's sales, latest first, cancelled ones too.
    std::vector<Sale> salesOf(const TurnWindow &window);
    TurnSalesTotals salesTotalsOf(const TurnWindow &window);
    // The window's sales as compact tickets with the detail's totals (but the printed tax), in
    // one pass through the turn and (register, date) indexes on `db` (a worker's connection
    // too). Only the columns a ticket shows and the line fields its tax reads are decoded, never
    // a whole sale; each ticket keeps its lines, and the result the stored products they name,
    // for the tax; with `printedTax`, each ticket's is computed as it is read instead and its
    // lines let go.
    static TurnSales turnSales(store::Database &db, const TurnWindow &window, bool pricesIncludeTax,
                               const PrintedTaxOf *printedTax = nullptr);

private:
    store::Database &m_db;
};
