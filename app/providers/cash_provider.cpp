#include "app/providers/cash_provider.h"

#include <algorithm>

#include <QDebug>

#include "app/models/audit_log.h"
#include "app/providers/auth_provider.h"
#include "app/repositories/audit_repository.h"
#include "app/repositories/cash_repository.h"
#include "app/utils/app_format.h"
#include "platform/core/clock.h"
#include "platform/core/date_time.h"
#include "platform/store/database.h"

CashProvider::CashProvider(store::Database &db, QObject *parent) : QObject(parent), m_db(db)
{
    loadAll();
}

QCoro::Task<void> CashProvider::loadAll()
{
    m_isLoading = true;
    emit changed();
    reload(true, true);
    m_isLoading = false;
    emit changed();
    co_return;
}

void CashProvider::reload(const bool registersAndCuts, const bool movements)
{
    try {
        LocalCashRepository repository(m_db);
        // Read everything first, so a failure leaves the lists as they were.
        std::vector<CashRegister> registers;
        std::vector<CashCut> cuts;
        std::vector<CashMovement> moves;
        if (registersAndCuts) {
            registers = repository.getRegisters();
            cuts = repository.getCuts();
        }
        if (movements)
            moves = repository.getMovements();
        if (registersAndCuts) {
            m_registers = std::move(registers);
            m_cuts = std::move(cuts);
        }
        if (movements)
            m_movements = std::move(moves);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Caja] No se pudieron cargar los datos de caja:" << e.what();
    }
}

bool CashProvider::hasOpenTurn(const CashRegister &cashRegister)
{
    return cashRegister.currentCutId && !cashRegister.currentCutId->isEmpty();
}

const CashRegister *CashProvider::registerByUid(const QString &uid) const
{
    const auto found = std::find_if(m_registers.begin(), m_registers.end(),
                                    [&uid](const CashRegister &r) { return r.uid == uid; });
    return found == m_registers.end() ? nullptr : &*found;
}

std::vector<CashRegister> CashProvider::availableRegistersByBranch(const QString &branchUid) const
{
    std::vector<CashRegister> out;
    for (const CashRegister &r : m_registers) {
        if (r.branchId == branchUid && r.isActive)
            out.push_back(r);
    }
    // Plain code order of the lower-cased names: "caja 10" before "caja 2".
    std::stable_sort(out.begin(), out.end(), [](const CashRegister &a, const CashRegister &b) {
        return a.name.toLower() < b.name.toLower();
    });
    return out;
}

std::vector<CashRegister> CashProvider::sellableRegistersByBranch(const QString &branchUid,
                                                                  const AuthProvider &auth) const
{
    const QString userUid = auth.currentUser() ? auth.currentUser()->uid : QString();
    const bool flag = auth.can(PermissionAction::useOthersRegister);
    std::vector<CashRegister> out;
    for (CashRegister &r : availableRegistersByBranch(branchUid)) {
        if (canManageCut(r, flag, userUid))
            out.push_back(std::move(r));
    }
    return out;
}

bool CashProvider::canManageCut(const CashRegister &cashRegister, const bool mayActOnOthers,
                                const QString &userUid) const
{
    QString opener;
    if (cashRegister.currentCutId) {
        const QString &cutUid = *cashRegister.currentCutId;
        const auto found = std::find_if(m_cuts.begin(), m_cuts.end(),
                                        [&cutUid](const CashCut &c) { return c.uid == cutUid; });
        if (found != m_cuts.end())
            opener = found->openedByUserId;
    }
    if (!opener.isEmpty() && opener != userUid)
        return mayActOnOthers;
    return true;
}

std::optional<CashCut> CashProvider::currentOpenCutForRegister(const QString &registerUid) const
{
    for (const CashCut &cut : m_cuts) {
        if (cut.registerId == registerUid && cut.status == CashCutStatus::open)
            return cut;
    }
    return std::nullopt;
}

std::optional<CashRegister>
CashProvider::openRegisterFor(const std::optional<QString> &branchUid, const AuthProvider &auth,
                              const std::optional<QString> &preferida) const
{
    if (!branchUid)
        return std::nullopt;
    std::optional<CashRegister> first;
    for (CashRegister &r : sellableRegistersByBranch(*branchUid, auth)) {
        if (!currentOpenCutForRegister(r.uid))
            continue;
        if (preferida && r.uid == *preferida)
            return r;
        if (!first)
            first = std::move(r);
    }
    return first;
}

QCoro::Task<std::optional<QString>> CashProvider::openCut(std::optional<QString> notes,
                                                          QString userUid,
                                                          CashRegister cashRegister,
                                                          const double openingAmount)
{
    if (hasOpenTurn(cashRegister))
        co_return kCutAlreadyOpen;
    const DateTime now = DateTime::now();
    CashCut cut;
    cut.uid = QString::number(UniqueClockIds::nextMicros());
    cut.registerId = cashRegister.uid;
    cut.branchId = cashRegister.branchId;
    cut.openedAt = now;
    cut.openingAmount = openingAmount;
    cut.openedByUserId = userUid;
    cut.notes = std::move(notes);
    cut.status = CashCutStatus::open;
    cut.syncStatus = QStringLiteral("pendiente");

    CashRegister::Changes pointAtTurn;
    pointAtTurn.currentCutId = cut.uid;
    const CashRegister busy = cashRegister.copyWith(pointAtTurn);

    AuditLog entry;
    entry.uid = AuditLog::nuevoUid(QStringLiteral("cut"));
    entry.createdAt = now;
    entry.userId = userUid;
    entry.branchId = cashRegister.branchId;
    entry.entity = AuditEntity::cashCut;
    entry.action = AuditAction::open;
    entry.entityId = cut.uid;
    entry.description = QStringLiteral("Corte abierto para caja \"") + cashRegister.name +
                        QStringLiteral("\" por ") + AppFormat::money(openingAmount) +
                        QStringLiteral(".");
    entry.syncStatus = QStringLiteral("pendiente");

    // One write: a turn never exists without its register pointing at it.
    m_db.writeTxn([&] {
        LocalCashRepository repository(m_db);
        repository.saveCut(cut);
        repository.saveRegister(busy);
        LocalAuditRepository(m_db).save(entry);
    });
    reload(true, false);
    emit changed();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>>
CashProvider::registerMovement(QString userUid, const bool mayActOnOthers, QString reason,
                               CashRegister cashRegister, const CashMovementType type,
                               const double amount)
{
    if (!hasOpenTurn(cashRegister))
        co_return kNoOpenTurn;
    if (!canManageCut(cashRegister, mayActOnOthers, userUid))
        co_return kNotYourTurn;
    if (!(amount > 0))
        co_return kAmountNotPositive;
    const QString trimmed = reason.trimmed();
    if (trimmed.isEmpty())
        co_return kReasonMissing;

    CashMovement movement;
    movement.uid = QString::number(UniqueClockIds::nextMicros());
    movement.branchId = cashRegister.branchId;
    movement.registerId = cashRegister.uid;
    movement.cashCutId = *cashRegister.currentCutId;
    movement.createdAt = DateTime::now();
    movement.amount = amount;
    movement.reason = trimmed;
    movement.createdByUserId = userUid;
    movement.type = type;
    movement.syncStatus = QStringLiteral("pendiente");

    AuditLog entry;
    entry.uid = AuditLog::nuevoUid(QStringLiteral("movement"));
    entry.createdAt = movement.createdAt;
    entry.userId = userUid;
    entry.branchId = cashRegister.branchId;
    entry.entity = AuditEntity::cashMovement;
    entry.action = AuditAction::create;
    entry.entityId = movement.uid;
    entry.description =
        QStringLiteral("Movimiento de caja ") +
        (type == CashMovementType::income ? QStringLiteral("entrada") : QStringLiteral("salida")) +
        QStringLiteral(" por ") + AppFormat::money(amount) + QStringLiteral(" en \"") +
        cashRegister.name + QStringLiteral("\". Motivo: ") + trimmed;
    entry.syncStatus = QStringLiteral("pendiente");

    m_db.writeTxn([&] {
        LocalCashRepository(m_db).saveMovement(movement);
        LocalAuditRepository(m_db).save(entry);
    });
    reload(false, true);
    emit changed();
    co_return std::nullopt;
}
