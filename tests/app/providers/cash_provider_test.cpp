#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/models/audit_log.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_movement_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/providers/auth_provider.h"
#include "app/providers/cash_provider.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/utils/app_format.h"
#include "platform/store/database.h"
#include "tests/app/providers/auth_test_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;

namespace {

CashRegister cashRegister(const QString &uid, const QString &name, const QString &branch,
                          std::optional<QString> cut = std::nullopt, const bool active = true)
{
    CashRegister r;
    r.uid = uid;
    r.name = name;
    r.branchId = branch;
    r.currentCutId = std::move(cut);
    r.isActive = active;
    return r;
}

CashCut openTurn(const QString &uid, const QString &registerUid, const QString &opener)
{
    CashCut cut;
    cut.uid = uid;
    cut.registerId = registerUid;
    cut.branchId = u"b1"_s;
    cut.openedByUserId = opener;
    cut.openedAt = DateTime::now();
    return cut;
}

class CashProviderTest : public ::testing::Test
{
protected:
    store::Database &db() { return *fixture.localStore->store(); }

    void put(CashRegister r)
    {
        db().writeTxn([&] { db().collection<CashRegister>().put(r); });
    }
    void put(CashCut c)
    {
        db().writeTxn([&] { db().collection<CashCut>().put(c); });
    }

    // A cashier of the server whose permission list is `codes`.
    std::unique_ptr<AuthProvider> cashier(const QStringList &codes)
    {
        QStringList permissions;
        for (const QString &code : codes)
            permissions.append(u"usuarios."_s + code);
        User user;
        user.uid = u"yo"_s;
        user.name = u"Luis"_s;
        user.email = u"luis@tienda.mx"_s;
        user.role = UserRole::cashier;
        user.companyName = u"tienda"_s;
        user.permissions = permissions;
        fixture.repository().saveUser(user);
        fixture.logIn(user);
        return fixture.makeAuth();
    }

    std::vector<AuditLog> audit() { return auditLogs(db()).query().findAll(); }

    AuthFixture fixture;
};

QStringList namesOf(const std::vector<CashRegister> &registers)
{
    QStringList names;
    for (const CashRegister &r : registers)
        names.append(r.name);
    return names;
}

TEST_F(CashProviderTest, RegistersOfABranchAndWhoMaySellOnThem)
{
    put(cashRegister(u"r1"_s, u"Caja 2"_s, u"b1"_s));
    put(cashRegister(u"r2"_s, u"caja 10"_s, u"b1"_s, u"t-otro"_s));
    put(cashRegister(u"r3"_s, u"Caja 3"_s, u"b1"_s, u"t-mio"_s));
    put(cashRegister(u"r4"_s, u"Caja 1"_s, u"b1"_s, std::nullopt, false));
    put(cashRegister(u"r5"_s, u"Caja Norte"_s, u"b2"_s));
    put(openTurn(u"t-otro"_s, u"r2"_s, u"otra"_s));
    put(openTurn(u"t-mio"_s, u"r3"_s, u"yo"_s));
    CashProvider cash(db());

    // Active ones of the branch, by lower-cased name in code order: "caja 10" before "caja 2".
    EXPECT_EQ(namesOf(cash.availableRegistersByBranch(u"b1"_s)),
              QStringList({u"caja 10"_s, u"Caja 2"_s, u"Caja 3"_s}));

    std::unique_ptr<AuthProvider> plain = cashier({u"pos_vender"_s});
    EXPECT_EQ(namesOf(cash.sellableRegistersByBranch(u"b1"_s, *plain)),
              QStringList({u"Caja 2"_s, u"Caja 3"_s}));
    std::unique_ptr<AuthProvider> trusted = cashier({u"pos_vender"_s, u"caja_ajena"_s});
    EXPECT_EQ(namesOf(cash.sellableRegistersByBranch(u"b1"_s, *trusted)).size(), 3);
    EXPECT_EQ(cash.currentOpenCutForRegister(u"r3"_s)->uid, u"t-mio"_s);
    EXPECT_FALSE(cash.currentOpenCutForRegister(u"r1"_s));
}

// The register of money taken outside the sale screen: a sellable one with an open turn.
TEST_F(CashProviderTest, OpenRegisterForTheUser)
{
    put(cashRegister(u"r1"_s, u"Caja 2"_s, u"b1"_s));
    put(cashRegister(u"r2"_s, u"caja 10"_s, u"b1"_s, u"t-otro"_s));
    put(cashRegister(u"r3"_s, u"Caja 3"_s, u"b1"_s, u"t-mio"_s));
    put(cashRegister(u"r6"_s, u"Caja 4"_s, u"b1"_s, u"t-mio-2"_s));
    put(openTurn(u"t-otro"_s, u"r2"_s, u"otra"_s));
    put(openTurn(u"t-mio"_s, u"r3"_s, u"yo"_s));
    put(openTurn(u"t-mio-2"_s, u"r6"_s, u"yo"_s));
    CashProvider cash(db());
    const auto uidOf = [](const std::optional<CashRegister> &r) {
        return r ? r->uid : u"ninguna"_s;
    };
    std::unique_ptr<AuthProvider> plain = cashier({u"pos_vender"_s});
    EXPECT_EQ(uidOf(cash.openRegisterFor(u"b1"_s, *plain)), u"r3"_s);
    EXPECT_EQ(uidOf(cash.openRegisterFor(u"b1"_s, *plain, u"r6"_s)), u"r6"_s);
    // A preferred one without a turn, or another's turn, is passed over.
    EXPECT_EQ(uidOf(cash.openRegisterFor(u"b1"_s, *plain, u"r1"_s)), u"r3"_s);
    EXPECT_EQ(uidOf(cash.openRegisterFor(u"b1"_s, *plain, u"r2"_s)), u"r3"_s);
    std::unique_ptr<AuthProvider> trusted = cashier({u"pos_vender"_s, u"caja_ajena"_s});
    EXPECT_EQ(uidOf(cash.openRegisterFor(u"b1"_s, *trusted)), u"r2"_s);
    EXPECT_EQ(uidOf(cash.openRegisterFor(u"b2"_s, *trusted)), u"ninguna"_s);
    EXPECT_EQ(uidOf(cash.openRegisterFor(QString(), *trusted)), u"ninguna"_s);
}

TEST_F(CashProviderTest, TheOwnershipRule)
{
    put(openTurn(u"t-otro"_s, u"r"_s, u"otra"_s));
    put(openTurn(u"t-nadie"_s, u"r"_s, QString()));
    CashProvider cash(db());
    struct Case
    {
        std::optional<QString> cut;
        bool flag;
        bool expected;
    };
    const Case cases[] = {
        {std::nullopt, false, true},    // a free register
        {u"t-otro"_s, false, false},    // someone else's turn
        {u"t-otro"_s, true, true},      // …with the flag
        {u"t-nadie"_s, false, true},    // a turn with no opener belongs to everybody
        {u"no-cargado"_s, false, true}, // a turn not in memory
    };
    for (const Case &c : cases) {
        EXPECT_EQ(
            cash.canManageCut(cashRegister(u"r"_s, u"Caja"_s, u"b1"_s, c.cut), c.flag, u"yo"_s),
            c.expected)
            << c.cut.value_or(u"libre"_s).toStdString();
    }
    EXPECT_TRUE(
        cash.canManageCut(cashRegister(u"r"_s, u"Caja"_s, u"b1"_s, u"t-otro"_s), false, u"otra"_s));
}

TEST_F(CashProviderTest, OpeningATurnWritesTheTurnTheRegisterAndTheAuditTogether)
{
    const CashRegister free = cashRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s);
    put(free);
    CashProvider cash(db());
    QSignalSpy changed(&cash, &CashProvider::changed);

    // A register pointing at a turn is refused, even when that turn is not loaded.
    EXPECT_EQ(runTask(cash.openCut(std::nullopt, u"yo"_s,
                                   cashRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"perdido"_s), 0)),
              CashProvider::kCutAlreadyOpen);
    EXPECT_TRUE(cash.cuts().empty());
    EXPECT_EQ(changed.count(), 0);

    EXPECT_EQ(runTask(cash.openCut(u"Fondo"_s, u"yo"_s, free, 250.5)), std::nullopt);
    ASSERT_EQ(cash.cuts().size(), 1u);
    const CashCut &cut = cash.cuts().front();
    EXPECT_EQ(cut.registerId, u"r1"_s);
    EXPECT_EQ(cut.branchId, u"b1"_s);
    EXPECT_EQ(cut.openingAmount, 250.5);
    EXPECT_EQ(cut.openedByUserId, u"yo"_s);
    EXPECT_EQ(cut.notes, u"Fondo"_s);
    EXPECT_EQ(cut.status, CashCutStatus::open);
    EXPECT_EQ(cut.syncStatus, u"pendiente"_s);
    EXPECT_EQ(cash.registerByUid(u"r1"_s)->currentCutId, cut.uid);
    EXPECT_EQ(cash.currentOpenCutForRegister(u"r1"_s)->uid, cut.uid);
    EXPECT_EQ(changed.count(), 1);
    const std::vector<AuditLog> entries = audit();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].action, AuditAction::open);
    EXPECT_EQ(entries[0].entity, AuditEntity::cashCut);
    EXPECT_EQ(entries[0].entityId, cut.uid);
    EXPECT_TRUE(entries[0].uid.endsWith(u"-cut"_s));
    EXPECT_EQ(entries[0].description,
              u"Corte abierto para caja \"Caja 1\" por "_s + AppFormat::money(250.5) + u"."_s);

    // Once open, a second opening is refused.
    EXPECT_EQ(runTask(cash.openCut(std::nullopt, u"yo"_s, *cash.registerByUid(u"r1"_s), 0)),
              CashProvider::kCutAlreadyOpen);
}

TEST_F(CashProviderTest, MovementsAreRefusedInOrderAndStoredWithTheirAudit)
{
    put(cashRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"t1"_s));
    put(openTurn(u"t1"_s, u"r1"_s, u"otra"_s));
    CashProvider cash(db());
    const CashRegister busy = *cash.registerByUid(u"r1"_s);
    const CashRegister free = cashRegister(u"r2"_s, u"Caja 2"_s, u"b1"_s);
    struct Case
    {
        CashRegister reg;
        bool flag;
        QString reason;
        double amount;
        QString expected;
    };
    const Case refusals[] = {
        {free, true, u"x"_s, 10, CashProvider::kNoOpenTurn},
        // Ownership comes before the amount and the reason.
        {busy, false, u"  "_s, 0, CashProvider::kNotYourTurn},
        {busy, true, u"x"_s, 0, CashProvider::kAmountNotPositive},
        {busy, true, u"   "_s, 5, CashProvider::kReasonMissing},
    };
    for (const Case &c : refusals)
        EXPECT_EQ(runTask(cash.registerMovement(u"yo"_s, c.flag, c.reason, c.reg,
                                                CashMovementType::income, c.amount)),
                  c.expected);
    EXPECT_TRUE(cashMovements(db()).query().findAll().empty());

    EXPECT_EQ(runTask(cash.registerMovement(u"yo"_s, true, u"  Pago de garrafón "_s, busy,
                                            CashMovementType::expense, 35)),
              std::nullopt);
    ASSERT_EQ(cash.movements().size(), 1u);
    const CashMovement &m = cash.movements().front();
    EXPECT_EQ(m.reason, u"Pago de garrafón"_s);
    EXPECT_EQ(m.cashCutId, u"t1"_s);
    EXPECT_EQ(m.type, CashMovementType::expense);
    EXPECT_EQ(m.syncStatus, u"pendiente"_s);
    const std::vector<AuditLog> entries = audit();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].entity, AuditEntity::cashMovement);
    EXPECT_EQ(entries[0].description, u"Movimiento de caja salida por "_s + AppFormat::money(35) +
                                          u" en \"Caja 1\". Motivo: Pago de garrafón"_s);
}

} // namespace
