/*
 * Runs CashProvider against a local database and checks both its answers and what was stored. Most
 * tests write registers and turns straight into the store, build the provider over them, and then
 * read back through the provider, a repository or the audit log. A row put in directly after the
 * provider exists is followed by loadAll(), so that the provider works from it. openCut(),
 * closeCut() and registerMovement() are coroutines run to their end by runTask; they give nullopt
 * on success or one of the provider's refusal constants. A register points at its turn and the
 * turn names its register, and many tests turn on the two disagreeing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <QSignalSpy>

#include "app/models/audit_log.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_movement_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/sale_schema.h"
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

// Only builds the object; nothing is stored until put(). The cut uid is a bare pointer that no
// stored turn has to match, which is how the tests make a register whose turn is lost ("perdido").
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

// Fills only the turn's side of the link: the register must be given the same uid as its current
// cut separately. The status is left at the model's default, which the provider takes as open,
// since currentOpenCutForRegister() finds these turns.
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

// The provider and the helpers work on the one store owned by the AuthFixture member. Providers
// are locals of the test body, so they are destroyed before the store they refer to.
class CashProviderTest : public ::testing::Test
{
protected:
    // Dereferences the pointer unchecked, so the fixture must have its store open before any test
    // body runs.
    store::Database &db() { return *fixture.localStore->store(); }

    // Goes past the provider, so it leaves no audit entry. That is why a test can seed several
    // rows and still expect exactly one entry after one operation.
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
        // Each code gets a prefix: "pos_vender" is stored as "usuarios.pos_vender".
        QStringList permissions;
        for (const QString &code : codes)
            permissions.append(u"usuarios."_s + code);
        User user;
        // "yo" is also the user that the tests pass to the operations. A turn opened by "yo" is
        // therefore the cashier's own, and one opened by "otra" is someone else's.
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

    // Reads the log from the store and not from the provider, so an entry counts only once it has
    // been written.
    std::vector<AuditLog> audit() { return auditLogs(db()).query().findAll(); }

    AuthFixture fixture;
};

// Keeps the order of its input, so one comparison checks both which registers were chosen and how
// they were sorted.
QStringList namesOf(const std::vector<CashRegister> &registers)
{
    QStringList names;
    for (const CashRegister &r : registers)
        names.append(r.name);
    return names;
}

// Each register stands for one case: r1 is free, r2 is held by another user, r3 is held by "yo",
// r4 is inactive and r5 belongs to another branch.
TEST_F(CashProviderTest, RegistersOfABranchAndWhoMaySellOnThem)
{
    put(cashRegister(u"r1"_s, u"Caja 2"_s, u"b1"_s));
    // The small "c" is deliberate. Compared as written, "Caja 2" would come first, because
    // capitals sort before small letters; only lower-cased names put "caja 10" at the front.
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

    // Without caja_ajena, r2 drops out because its turn was opened by "otra". The free r1 and the
    // cashier's own r3 stay.
    std::unique_ptr<AuthProvider> plain = cashier({u"pos_vender"_s});
    EXPECT_EQ(namesOf(cash.sellableRegistersByBranch(u"b1"_s, *plain)),
              QStringList({u"Caja 2"_s, u"Caja 3"_s}));
    // caja_ajena brings "caja 10" back, so all three active registers count. This logs in the same
    // uid again with another permission list, so the first provider is used before this call.
    std::unique_ptr<AuthProvider> trusted = cashier({u"pos_vender"_s, u"caja_ajena"_s});
    EXPECT_EQ(namesOf(cash.sellableRegistersByBranch(u"b1"_s, *trusted)).size(), 3);
    EXPECT_EQ(cash.currentOpenCutForRegister(u"r3"_s)->uid, u"t-mio"_s);
    EXPECT_FALSE(cash.currentOpenCutForRegister(u"r1"_s));
}

// None of these registers is stored: canManageCut() answers from the register passed in, the flag,
// the user and the turns that the provider loaded.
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
    // The text after the check names the failing row by its cut, or "libre" for the row without
    // one.
    for (const Case &c : cases) {
        EXPECT_EQ(
            cash.canManageCut(cashRegister(u"r"_s, u"Caja"_s, u"b1"_s, c.cut), c.flag, u"yo"_s),
            c.expected)
            << c.cut.value_or(u"libre"_s).toStdString();
    }
    // The same turn and flag as the second row, asked by the opener. Only the user differs, so it
    // is the match with openedByUserId that allows it.
    EXPECT_TRUE(
        cash.canManageCut(cashRegister(u"r"_s, u"Caja"_s, u"b1"_s, u"t-otro"_s), false, u"otra"_s));
}

TEST_F(CashProviderTest, OpeningATurnWritesTheTurnTheRegisterAndTheAuditTogether)
{
    // This copy never gets a turn, even after r1 is opened below.
    const CashRegister free = cashRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s);
    put(free);
    CashProvider cash(db());
    QSignalSpy changed(&cash, &CashProvider::changed);

    // A register pointing at a turn is refused, even when that turn is not loaded.
    EXPECT_EQ(runTask(cash.openCut(std::nullopt, u"yo"_s,
                                   cashRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"perdido"_s), 0)),
              CashProvider::kCutAlreadyOpen);
    // The stored r1 is free, so the refusal came from the copy passed in. It leaves no turn and
    // sends no signal.
    EXPECT_TRUE(cash.openCuts().empty());
    EXPECT_EQ(changed.count(), 0);

    // The arguments are the notes, the user, the register and the opening amount; nullopt means
    // that the turn was opened.
    EXPECT_EQ(runTask(cash.openCut(u"Fondo"_s, u"yo"_s, free, 250.5)), std::nullopt);
    ASSERT_EQ(cash.openCuts().size(), 1u);
    const CashCut &cut = cash.openCuts().front();
    EXPECT_EQ(cut.registerId, u"r1"_s);
    EXPECT_EQ(cut.branchId, u"b1"_s);
    EXPECT_EQ(cut.openingAmount, 250.5);
    EXPECT_EQ(cut.openedByUserId, u"yo"_s);
    EXPECT_EQ(cut.notes, u"Fondo"_s);
    EXPECT_EQ(cut.status, CashCutStatus::open);
    EXPECT_EQ(cut.syncStatus, u"pendiente"_s);
    // Both directions of the link are checked: the register holds the new uid, and looking the
    // turn up by register finds the same one.
    EXPECT_EQ(cash.registerByUid(u"r1"_s)->currentCutId, cut.uid);
    EXPECT_EQ(cash.currentOpenCutForRegister(u"r1"_s)->uid, cut.uid);
    // One signal for the whole opening, although a turn, a register and an audit entry were
    // written. The refused attempt above added none.
    EXPECT_EQ(changed.count(), 1);
    const std::vector<AuditLog> entries = audit();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].action, AuditAction::open);
    EXPECT_EQ(entries[0].entity, AuditEntity::cashCut);
    EXPECT_EQ(entries[0].entityId, cut.uid);
    // The audit uid ends in a tag for the kind of record: "-cut" here, "-register" for a saved
    // register.
    EXPECT_TRUE(entries[0].uid.endsWith(u"-cut"_s));
    EXPECT_EQ(entries[0].description,
              u"Corte abierto para caja \"Caja 1\" por "_s + AppFormat::money(250.5) + u"."_s);

    // Once open, a second opening is refused.
    EXPECT_EQ(runTask(cash.openCut(std::nullopt, u"yo"_s, *cash.registerByUid(u"r1"_s), 0)),
              CashProvider::kCutAlreadyOpen);
}

// Checks run in a fixed order and the first that fails decides the answer, so a caller sees one
// refusal even when several things are wrong.
TEST_F(CashProviderTest, MovementsAreRefusedInOrderAndStoredWithTheirAudit)
{
    put(cashRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"t1"_s));
    // Opened by "otra", so whether "yo" may move money here depends on the flag alone.
    put(openTurn(u"t1"_s, u"r1"_s, u"otra"_s));
    CashProvider cash(db());
    const CashRegister busy = *cash.registerByUid(u"r1"_s);
    // Never stored. A register without a turn is refused on the copy itself.
    const CashRegister free = cashRegister(u"r2"_s, u"Caja 2"_s, u"b1"_s);
    struct Case
    {
        CashRegister reg;
        bool flag;
        QString reason;
        double amount;
        QString expected;
    };
    // The second row breaks three rules at once (other opener, blank reason, amount 0) and must
    // still answer kNotYourTurn. The other rows break one rule each, so each shows its own
    // refusal.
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
    // A refusal must write nothing. The single audit entry expected further down confirms the same
    // for the log.
    EXPECT_TRUE(cashMovements(db()).query().findAll().empty());

    // The spaces around the reason are there to be trimmed: "  Pago de garrafón " is stored, and
    // quoted in the audit text, as "Pago de garrafón". Blank reasons such as "   " were refused
    // above.
    EXPECT_EQ(runTask(cash.registerMovement(u"yo"_s, true, u"  Pago de garrafón "_s, busy,
                                            CashMovementType::expense, 35)),
              std::nullopt);
    const std::vector<CashMovement> moved = cash.movementsByCut(u"t1"_s);
    ASSERT_EQ(moved.size(), 1u);
    const CashMovement &m = moved.front();
    EXPECT_EQ(m.reason, u"Pago de garrafón"_s);
    EXPECT_EQ(m.cashCutId, u"t1"_s);
    EXPECT_EQ(m.type, CashMovementType::expense);
    EXPECT_EQ(m.syncStatus, u"pendiente"_s);
    const std::vector<AuditLog> entries = audit();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].entity, AuditEntity::cashMovement);
    // An expense is worded "salida" in the description, and the amount goes through the same
    // formatter as in the application, so the test does not fix a money format of its own.
    EXPECT_EQ(entries[0].description, u"Movimiento de caja salida por "_s + AppFormat::money(35) +
                                          u" en \"Caja 1\". Motivo: Pago de garrafón"_s);
}

// Three refusals that must change nothing come first, then a close that succeeds, then a second
// turn on the same register.
TEST_F(CashProviderTest, ClosingIsRefusedInOrderThenFreesTheRegister)
{
    put(cashRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"t1"_s));
    // With "otra" as opener, "yo" can close this turn only with the flag. The same turn thus
    // serves both the refusal and the later success.
    CashCut opened = openTurn(u"t1"_s, u"r1"_s, u"otra"_s);
    opened.notes = u"Fondo de 500"_s;
    put(opened);
    // Points at a turn that is not stored, which gives kOpenCutMissing. This differs from r3,
    // which points at nothing and gives kNoCutToClose.
    put(cashRegister(u"r2"_s, u"Caja 2"_s, u"b1"_s, u"perdido"_s));
    put(cashRegister(u"r3"_s, u"Caja 3"_s, u"b1"_s));
    CashProvider cash(db());
    struct Case
    {
        QString registerUid;
        bool flag;
        QString expected;
    };
    const Case refusals[] = {
        {u"r3"_s, true, CashProvider::kNoCutToClose},
        {u"r2"_s, true, CashProvider::kOpenCutMissing},
        {u"r1"_s, false, CashProvider::kNotYourTurn},
    };
    // The register is looked up anew for each row, so that the copy passed in matches what the
    // provider holds.
    for (const Case &c : refusals)
        EXPECT_EQ(runTask(cash.closeCut(c.flag, u"yo"_s, std::nullopt,
                                        *cash.registerByUid(c.registerUid), 100)),
                  c.expected)
            << c.registerUid.toStdString();
    EXPECT_TRUE(audit().empty());

    // No notes keep the ones written at the opening.
    EXPECT_EQ(
        runTask(cash.closeCut(true, u"yo"_s, std::nullopt, *cash.registerByUid(u"r1"_s), 1060.5)),
        std::nullopt);
    // Read from the store, because the provider no longer gives a closed turn as the register's
    // open one.
    const std::optional<CashCut> closed = LocalCashRepository(db()).cutByUid(u"t1"_s);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->status, CashCutStatus::closed);
    EXPECT_EQ(closed->closingAmount, 1060.5);
    EXPECT_EQ(closed->closedByUserId, u"yo"_s);
    EXPECT_EQ(closed->notes, u"Fondo de 500"_s);
    EXPECT_EQ(closed->syncStatus, u"pendiente"_s);
    // Closing records the counted amount only; the expected amount stays unset.
    EXPECT_FALSE(closed->expectedAmount);
    EXPECT_FALSE(cash.registerByUid(u"r1"_s)->isOpen());
    EXPECT_FALSE(cash.currentOpenCutForRegister(u"r1"_s));
    const std::vector<AuditLog> entries = audit();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].action, AuditAction::close);
    EXPECT_EQ(entries[0].description, u"Corte cerrado para caja \"Caja 1\". Contado: "_s +
                                          AppFormat::money(1060.5) + u"."_s);

    // Given notes replace them.
    put(cashRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s));
    runTask(cash.loadAll());
    ASSERT_EQ(runTask(cash.openCut(u"Apertura"_s, u"yo"_s, *cash.registerByUid(u"r1"_s), 0)),
              std::nullopt);
    // The uid is copied before closing, since afterwards the register no longer leads to this
    // turn.
    const QString second = cash.currentOpenCutForRegister(u"r1"_s)->uid;
    // No flag is needed here: "yo" opened this second turn.
    ASSERT_EQ(
        runTask(cash.closeCut(false, u"yo"_s, u"Faltó cambio"_s, *cash.registerByUid(u"r1"_s), 0)),
        std::nullopt);
    EXPECT_EQ(LocalCashRepository(db()).cutByUid(second)->notes, u"Faltó cambio"_s);
}

// A register pulled from the server carries no turn: the stored turn still holds it, so a second
// turn cannot be opened, and what was pulled (a new name) is not undone by a stale copy.
TEST_F(CashProviderTest, APulledRegisterKeepsItsOpenTurn)
{
    put(cashRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"t1"_s));
    put(openTurn(u"t1"_s, u"r1"_s, u"yo"_s));
    CashProvider cash(db());
    // A copy, not a pointer, so it keeps "Caja 1" and turn t1 whatever happens next. It plays the
    // caller with an outdated register twice below.
    const CashRegister stale = *cash.registerByUid(u"r1"_s);

    // The pull: same uid, a new name, no turn.
    CashRegister pulled = cashRegister(u"r1"_s, u"Caja Principal"_s, u"b1"_s);
    // Carries the row id over, so that the pulled register takes the place of the stored one.
    pulled.id = stale.id;
    pulled.syncStatus = u"sincronizado"_s;
    put(pulled);
    runTask(cash.loadAll());
    // After the pull the stored register no longer names a turn. What is left is t1 with
    // registerId r1, and loadAll() has to rebuild the link from that.
    EXPECT_EQ(cash.registerByUid(u"r1"_s)->currentCutId, u"t1"_s);
    EXPECT_TRUE(cash.registerByUid(u"r1"_s)->isOpen());
    // The copy passed in has no turn, so this refusal can only come from what the provider knows.
    // It is the reverse of the opening test, where the caller's copy alone was enough.
    EXPECT_EQ(runTask(cash.openCut(std::nullopt, u"yo"_s, pulled, 0)),
              CashProvider::kCutAlreadyOpen);
    EXPECT_EQ(cash.openCuts().size(), 1u);

    // Closing with the copy taken before the pull keeps the pulled name.
    ASSERT_EQ(runTask(cash.closeCut(false, u"yo"_s, std::nullopt, stale, 10)), std::nullopt);
    const std::optional<CashRegister> stored = LocalCashRepository(db()).registerByUid(u"r1"_s);
    EXPECT_EQ(stored->name, u"Caja Principal"_s);
    // Freeing the register leaves its sync status as the pull set it, while closing a turn marks
    // the turn itself "pendiente".
    EXPECT_EQ(stored->syncStatus, u"sincronizado"_s);
    EXPECT_FALSE(stored->currentCutId);

    // Opening with that stale copy (it still points at the closed turn) is refused as the
    // caller's register says; the stored one is free, so a fresh copy opens.
    EXPECT_EQ(runTask(cash.openCut(std::nullopt, u"yo"_s, stale, 0)),
              CashProvider::kCutAlreadyOpen);
    EXPECT_EQ(runTask(cash.openCut(std::nullopt, u"yo"_s, *cash.registerByUid(u"r1"_s), 0)),
              std::nullopt);
    // Opening writes the register too, so the pulled name is checked again after it.
    EXPECT_EQ(LocalCashRepository(db()).registerByUid(u"r1"_s)->name, u"Caja Principal"_s);
}

// The first save of a uid is audited as a creation and the next as an update; neither may touch
// the turn, which only opening and closing change.
TEST_F(CashProviderTest, SavingARegisterAuditsItAndKeepsItsTurn)
{
    CashProvider cash(db());
    const CashRegister fresh = cashRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s);
    runTask(cash.saveRegister(fresh, u"yo"_s));
    ASSERT_TRUE(cash.registerByUid(u"r1"_s));
    ASSERT_EQ(runTask(cash.openCut(std::nullopt, u"yo"_s, *cash.registerByUid(u"r1"_s), 0)),
              std::nullopt);

    // The form was opened before the turn: its copy has no turn, and saving it keeps the turn.
    CashRegister renamed = fresh;
    renamed.name = u"Caja Uno"_s;
    renamed.isActive = false;
    runTask(cash.saveRegister(renamed, u"yo"_s));
    // Looked up after the save, so that it shows the provider's present register.
    const CashRegister *stored = cash.registerByUid(u"r1"_s);
    EXPECT_EQ(stored->name, u"Caja Uno"_s);
    EXPECT_FALSE(stored->isActive);
    EXPECT_TRUE(stored->isOpen());
    EXPECT_EQ(LocalCashRepository(db()).registerByUid(u"r1"_s)->currentCutId,
              cash.openCuts().front().uid);

    // Opening the turn logged an entry as well, for a cashCut. It is skipped here, so two entries
    // remain of the three.
    QStringList descriptions;
    QList<AuditAction> actions;
    for (const AuditLog &entry : audit()) {
        if (entry.entity != AuditEntity::cashRegister)
            continue;
        descriptions.append(entry.description);
        actions.append(entry.action);
        EXPECT_TRUE(entry.uid.endsWith(u"-register"_s));
    }
    // The update is described with the new name, "Caja Uno", not with the one it replaces.
    EXPECT_EQ(descriptions,
              (QStringList{u"Caja \"Caja 1\" registrada."_s, u"Caja \"Caja Uno\" actualizada."_s}));
    EXPECT_EQ(actions, (QList<AuditAction>{AuditAction::create, AuditAction::update}));
}

// openRegisterFor() picks among registers that are active, sellable by this user and have an open
// turn. The preferred uid is a wish: when it does not qualify, the first register that does is
// taken.
TEST_F(CashProviderTest, WhereMoneyTakenOutsideTheSaleScreenGoes)
{
    put(cashRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s));
    put(cashRegister(u"r2"_s, u"Caja 2"_s, u"b1"_s, u"t2"_s));
    put(cashRegister(u"r3"_s, u"Caja 3"_s, u"b1"_s, u"t3"_s));
    put(cashRegister(u"r4"_s, u"Caja 4"_s, u"b1"_s, u"t4"_s, false));
    put(cashRegister(u"r5"_s, u"Caja 5"_s, u"b1"_s, u"t5"_s));
    put(openTurn(u"t2"_s, u"r2"_s, u"yo"_s));
    put(openTurn(u"t3"_s, u"r3"_s, u"yo"_s));
    put(openTurn(u"t4"_s, u"r4"_s, u"yo"_s));
    put(openTurn(u"t5"_s, u"r5"_s, u"otra"_s));
    CashProvider cash(db());
    // Without caja_ajena, r5 is out of reach because "otra" opened its turn.
    std::unique_ptr<AuthProvider> auth = cashier({u"pos_vender"_s});
    struct Case
    {
        std::optional<QString> branch;
        std::optional<QString> preferida;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {u"b1"_s, std::nullopt, u"r2"_s}, // the first sellable one with a turn
        {u"b1"_s, u"r3"_s, u"r3"_s},      // the preferred one
        {u"b1"_s, u"r1"_s, u"r2"_s},      // preferred without a turn: the first with one
        {u"b1"_s, u"r4"_s, u"r2"_s},      // inactive: never
        {u"b1"_s, u"r5"_s, u"r2"_s},      // someone else's turn: not sellable
        {u"b2"_s, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        // Reduced to the uid, so that "no register" and "the wrong register" can be compared in
        // the same way.
        const std::optional<CashRegister> found =
            cash.openRegisterFor(c.branch, *auth, c.preferida);
        EXPECT_EQ(found ? std::optional<QString>(found->uid) : std::nullopt, c.expected)
            << c.branch.value_or(u"-"_s).toStdString() << " "
            << c.preferida.value_or(u"-"_s).toStdString();
    }
    // registersByBranch() also counts the inactive r4, which availableRegistersByBranch() would
    // leave out.
    EXPECT_EQ(namesOf(cash.registersByBranch(u"b1"_s)).size(), 5);
}

} // namespace

// A turn's sales read for a detail nobody waits for any more (its screen closed) stop: before
// the read, or while it goes through a busy turn; read on, they are all there.
TEST_F(CashProviderTest, ATurnsSalesReadForAClosedScreenStop)
{
    put(cashRegister(u"c1"_s, u"Caja 1"_s, u"b1"_s, u"t1"_s));
    CashCut turn = openTurn(u"t1"_s, u"c1"_s, u"yo"_s);
    // Replaces the current time set by openTurn() with a fixed one, so that the sales from 9:00 on
    // fall between the opening and the end of the window.
    turn.openedAt = DateTime::local(2025, 6, 9, 8);
    put(turn);
    db().writeTxn([&] {
        for (int i = 0; i < 3000; ++i) {
            Sale sale;
            sale.uid = u"v%1"_s.arg(i);
            // One sale per second, the last (i = 2999) at 9:49:59. The cast matters: 2999 *
            // 1000000 is 2,999,000,000, more than a 32-bit int holds.
            sale.date = DateTime::local(2025, 6, 9, 9).addMicroseconds(qint64(i) * 1000000);
            sale.branchId = u"b1"_s;
            sale.registerId = u"c1"_s;
            sale.total = 10;
            sales(db()).put(sale);
        }
    });
    CashProvider cash(db());
    const TurnWindow window = cash.turnWindow(turn, DateTime::local(2025, 6, 10));

    // The last argument is asked whether the result is still wanted. While it says yes, all 3000
    // tickets are read.
    EXPECT_EQ(
        runTask(cash.turnSales(window, false, std::nullopt, [] { return true; })).tickets.size(),
        3000u);
    EXPECT_TRUE(
        runTask(cash.turnSales(window, false, std::nullopt, [] { return false; })).tickets.empty());
    // The counter is shared, so copies of the callable add to the same number, and atomic, so it
    // may be asked from another thread.
    auto asked = std::make_shared<std::atomic<int>>(0);
    // Says yes to the first question (the count becomes 1) and no from the second on, so the read
    // starts and is then dropped. The result must be empty, not the part already read.
    const TurnSales closedMeanwhile =
        runTask(cash.turnSales(window, false, std::nullopt, [asked] { return ++*asked == 1; }));
    EXPECT_TRUE(closedMeanwhile.tickets.empty());
    // Shows that the read asked again after it had begun; a single check at the start would leave
    // the count at 1.
    EXPECT_GT(asked->load(), 1);
    // Without the callable the read runs to its end: 3000 sales of 10 make 30000.
    EXPECT_EQ(runTask(cash.turnSales(window, false)).totalSold, 30000);
}
