#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include "app/models/cash_cut.h"
#include "app/models/cash_movement.h"
#include "app/models/cash_register.h"
#include "app/models/sale.h"
#include "app/models/tax.h"
#include "app/repositories/cash_repository.h"

class AuthProvider;
struct CashHistoryWorker;

namespace store {
class Database;
}

// What a turn's printed tax is computed with, taken where the business's settings live: its
// taxes, whether its prices include them and the currency's decimals.
struct TurnTaxRules
{
    bool pricesIncludeTax = true;
    std::vector<Tax> taxes;
    int decimals = 2;
};

// Registers, their turns (cash cuts) and the cash moved in and out of them, for the active
// company. One per company epoch. It holds the registers and the turns still open; the history
// of turns, movements and a turn's sales is read from the store through indexes, a page or a
// turn at a time, so it costs the same in a shop with years of turns as in a new one.
class CashProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CashProvider)

public:
    static inline const QString kCutAlreadyOpen =
        QStringLiteral("La caja ya tiene un corte abierto.");
    static inline const QString kNoCutToClose = QStringLiteral("La caja no tiene corte abierto.");
    static inline const QString kOpenCutMissing =
        QStringLiteral("No se encontró el corte abierto de la caja.");
    static inline const QString kNoOpenTurn = QStringLiteral("La caja no tiene un turno abierto.");
    static inline const QString kNotYourTurn =
        QStringLiteral("Este turno lo abrió otra persona: solo ella o un encargado puede "
                       "cerrarlo o mover su dinero.");
    static inline const QString kAmountNotPositive =
        QStringLiteral("El monto debe ser mayor a cero.");
    static inline const QString kReasonMissing =
        QStringLiteral("Debes indicar el motivo del movimiento.");

    // Starts loadAll().
    explicit CashProvider(store::Database &db, QObject *parent = nullptr);
    ~CashProvider() override;

    bool isLoading() const { return m_isLoading; }
    const std::vector<CashRegister> &registers() const { return m_registers; }
    // The turns still open, latest opening first.
    const std::vector<CashCut> &openCuts() const { return m_openCuts; }

    // Reloads the registers and the open turns (after a synchronisation too).
    QCoro::Task<void> loadAll();

    // A register has a turn while its current cut id is set; an empty id counts as none.
    static bool hasOpenTurn(const CashRegister &cashRegister);
    // The loaded register with that uid; null when none.
    const CashRegister *registerByUid(const QString &uid) const;

    // The registers of the branch, active or not, in name order.
    std::vector<CashRegister> registersByBranch(const QString &branchUid) const;
    // The active registers of the branch, by name in lower case compared code by code.
    std::vector<CashRegister> availableRegistersByBranch(const QString &branchUid) const;
    // The available registers of the branch the logged user may sell on: their turn is free,
    // the user's own, or the user may use other people's registers.
    std::vector<CashRegister> sellableRegistersByBranch(const QString &branchUid,
                                                        const AuthProvider &auth) const;
    // Where money taken outside the sale screen goes: a sellable register of the branch with an
    // open turn, `preferida` first; none without a branch or such a register.
    std::optional<CashRegister>
    openRegisterFor(const std::optional<QString> &branchUid, const AuthProvider &auth,
                    const std::optional<QString> &preferida = std::nullopt) const;
    // The ownership rule: a turn opened by someone else is manageable only with the flag.
    bool canManageCut(const CashRegister &cashRegister, bool mayActOnOthers,
                      const QString &userUid) const;
    // The newest open turn of the register; none when it has none.
    std::optional<CashCut> currentOpenCutForRegister(const QString &registerUid) const;

    // Opens a turn on the register: answers the refusal, or none when it was opened. The turn,
    // the register and the audit entry are written together.
    QCoro::Task<std::optional<QString>> openCut(std::optional<QString> notes, QString userUid,
                                                CashRegister cashRegister, double openingAmount);
    // Closes the register's open turn with the counted cash: answers the refusal, or none when
    // it was closed. Notes given as none keep the turn's own.
    QCoro::Task<std::optional<QString>> closeCut(bool mayActOnOthers, QString userUid,
                                                 std::optional<QString> notes,
                                                 CashRegister cashRegister, double counted);
    // Records cash put in or taken out of the register's open turn: answers the refusal, or
    // none when it was stored with its audit entry.
    QCoro::Task<std::optional<QString>> registerMovement(QString userUid, bool mayActOnOthers,
                                                         QString reason, CashRegister cashRegister,
                                                         CashMovementType type, double amount);
    // Creates or replaces the register by uid, with its audit entry. The link to its open turn
    // is the stored one: a form opened before a turn was opened or closed cannot undo that.
    QCoro::Task<void> saveRegister(CashRegister cashRegister, QString userUid);

    // The history, read from the store. A page of the turns of a branch (every branch when
    // none), latest opening first, and how many there are.
    std::vector<CashCut> cutsByBranch(const std::optional<QString> &branchUid, qint64 offset,
                                      qint64 limit) const;
    qint64 cutCountByBranch(const std::optional<QString> &branchUid) const;
    std::vector<CashCut> cutsByRegister(const QString &registerUid) const;
    std::vector<CashMovement> movementsByCut(const QString &cutUid) const;
    // The sales of a turn: those stored with it, and those stored without a turn on its register
    // from its opening up to its close (or `now` while it is open), latest first, cancelled ones
    // too.
    TurnWindow turnWindow(const CashCut &cut, const DateTime &now) const;
    std::vector<Sale> salesOfTurn(const TurnWindow &window) const;
    TurnSalesTotals salesTotalsOfTurn(const TurnWindow &window) const;
    // Opens the worker's connection ahead, so that the first turn's read does not wait for it.
    void prepareHistory();
    // The window's sales as compact tickets with the turn's totals, read on the worker (a turn
    // of a busy day holds thousands). With `rules`, their printed taxes are computed there too
    // without any product's tax (right for a business without taxes); without, the products the
    // lines name are listed for the caller to look up. A store failure is a LocalStoreError.
    // `wanted` is asked on the worker, before and while it reads: false (its screen is gone)
    // stops the read, which then answers no sales.
    QCoro::Task<TurnSales> turnSales(TurnWindow window, bool pricesIncludeTax,
                                     std::optional<TurnTaxRules> rules = std::nullopt,
                                     std::function<bool()> wanted = {});
    // The tax each ticket's receipt printed and their sum, computed on the worker from the lines
    // and the products' taxes the caller put in `sales`.
    QCoro::Task<TurnSales> printedTaxes(TurnSales sales, TurnTaxRules rules);

signals:
    void changed();

private:
    // The stored register (or the given one when it was never stored), with the turn link
    // rebuilt from its newest open turn when a pull dropped it.
    CashRegister freshRegister(const CashRegister &given);
    void reload();

    store::Database &m_db;
    // One thread with its own connection for the reads of many sales.
    QThreadPool m_pool;
    std::shared_ptr<CashHistoryWorker> m_worker;
    bool m_isLoading = false;
    std::vector<CashRegister> m_registers;
    std::vector<CashCut> m_openCuts;
};
