#pragma once

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include "app/models/cash_cut.h"
#include "app/models/cash_movement.h"
#include "app/models/cash_register.h"

class AuthProvider;

namespace store {
class Database;
}

// Registers, cash cuts and cash movements of the active company. One per company epoch; the
// cash operations join it with the cash module.
class CashProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CashProvider)

public:
    static inline const QString kCutAlreadyOpen =
        QStringLiteral("La caja ya tiene un corte abierto.");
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

    bool isLoading() const { return m_isLoading; }
    const std::vector<CashRegister> &registers() const { return m_registers; }
    const std::vector<CashCut> &cuts() const { return m_cuts; }
    const std::vector<CashMovement> &movements() const { return m_movements; }

    QCoro::Task<void> loadAll();

    // A register has a turn while its current cut id is set; an empty id counts as none.
    static bool hasOpenTurn(const CashRegister &cashRegister);
    // The loaded register with that uid; null when none.
    const CashRegister *registerByUid(const QString &uid) const;

    // The active registers of the branch, by name in lower case compared code by code.
    std::vector<CashRegister> availableRegistersByBranch(const QString &branchUid) const;
    // The available registers of the branch the logged user may sell on: their turn is free,
    // the user's own, or the user may use other people's registers.
    std::vector<CashRegister> sellableRegistersByBranch(const QString &branchUid,
                                                        const AuthProvider &auth) const;
    // The ownership rule: a turn opened by someone else is manageable only with the flag.
    bool canManageCut(const CashRegister &cashRegister, bool mayActOnOthers,
                      const QString &userUid) const;
    // The newest open turn of the register; none when it has none.
    std::optional<CashCut> currentOpenCutForRegister(const QString &registerUid) const;
    // Where money taken outside the sale screen goes: a sellable register of the branch with an
    // open turn, `preferida` first. None without a branch or without such a register.
    std::optional<CashRegister> openRegisterFor(const std::optional<QString> &branchUid,
                                                const AuthProvider &auth,
                                                const std::optional<QString> &preferida = {}) const;

    // Opens a turn on the register: answers the refusal, or none when it was opened. The turn,
    // the register and the audit entry are written together.
    QCoro::Task<std::optional<QString>> openCut(std::optional<QString> notes, QString userUid,
                                                CashRegister cashRegister, double openingAmount);
    // Records cash put in or taken out of the register's open turn: answers the refusal, or
    // none when it was stored with its audit entry.
    QCoro::Task<std::optional<QString>> registerMovement(QString userUid, bool mayActOnOthers,
                                                         QString reason, CashRegister cashRegister,
                                                         CashMovementType type, double amount);

signals:
    void changed();

private:
    void reload(bool registersAndCuts, bool movements);

    store::Database &m_db;
    bool m_isLoading = false;
    std::vector<CashRegister> m_registers;
    std::vector<CashCut> m_cuts;
    std::vector<CashMovement> m_movements;
};
