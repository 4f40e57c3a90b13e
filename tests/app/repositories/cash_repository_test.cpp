#include <gtest/gtest.h>

#include <QStringList>

#include "app/models/sale_schema.h"
#include "app/repositories/cash_repository.h"
#include "local_store_test_helpers.h"

using namespace Qt::StringLiterals;
using local_store_test::uidsOf;

namespace {

class CashRepositoryTest : public testing::Test
{
protected:
    local_store_test::CompanyDb company;
    LocalCashRepository repo{*company.db};
};

} // namespace

TEST_F(CashRepositoryTest, RegistersComeByNameAsPlainText)
{
    for (const QString &name : {u"Caja 2"_s, u"Caja 10"_s, u"Barra"_s, u"caja 1"_s}) {
        CashRegister reg;
        reg.uid = u"r-"_s + name;
        reg.name = name;
        repo.saveRegister(reg);
    }
    QStringList names;
    for (const CashRegister &reg : repo.getRegisters())
        names.append(reg.name);
    EXPECT_EQ(names, (QStringList{u"Barra"_s, u"Caja 10"_s, u"Caja 2"_s, u"caja 1"_s}));
}

TEST_F(CashRepositoryTest, CutsAndMovementsComeNewestFirst)
{
    const DateTime base = DateTime::utc(2024, 5, 1, 9);
    const int hours[] = {2, 0, 5};
    for (int i = 0; i < 3; ++i) {
        CashCut cut;
        cut.uid = u"cut-"_s + QString::number(i);
        cut.openedAt = base.addMicroseconds(qint64(hours[i]) * 3600000000);
        repo.saveCut(cut);
        CashMovement movement;
        movement.uid = u"mov-"_s + QString::number(i);
        movement.createdAt = cut.openedAt;
        repo.saveMovement(movement);
    }
    EXPECT_EQ(uidsOf(repo.getCuts()), (QStringList{u"cut-2"_s, u"cut-0"_s, u"cut-1"_s}));
    EXPECT_EQ(uidsOf(repo.getMovements()), (QStringList{u"mov-2"_s, u"mov-0"_s, u"mov-1"_s}));
}

TEST_F(CashRepositoryTest, SavingTheSameUidReplacesTheRecordAsGiven)
{
    CashCut cut;
    cut.uid = u"cut-1"_s;
    repo.saveCut(cut);
    cut.status = CashCutStatus::closed;
    cut.closingAmount = 1500.5;
    repo.saveCut(cut); // still the marker id: the uid index replaces
    const auto cuts = repo.getCuts();
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].status, CashCutStatus::closed);
    EXPECT_EQ(cuts[0].closingAmount, 1500.5);
    EXPECT_EQ(cuts[0].syncStatus, std::nullopt);
}

namespace {

DateTime at(const int day, const int hour, const int minute = 0)
{
    return DateTime::local(2024, 5, day, hour, minute);
}

CashCut turn(const QString &uid, const QString &registerUid, const DateTime &opened,
             const std::optional<DateTime> &closed)
{
    CashCut cut;
    cut.uid = uid;
    cut.registerId = registerUid;
    cut.branchId = u"b1"_s;
    cut.openedAt = opened;
    cut.closedAt = closed;
    cut.status = closed ? CashCutStatus::closed : CashCutStatus::open;
    return cut;
}

class TurnWindowTest : public CashRepositoryTest
{
protected:
    void sale(const QString &uid, const DateTime &date, const double total,
              const QString &registerUid = u"r1"_s, const QString &branch = u"b1"_s,
              const TransactionStatus status = TransactionStatus::active)
    {
        Sale s;
        s.uid = uid;
        s.date = date;
        s.total = total;
        s.registerId = registerUid;
        s.branchId = branch;
        s.status = status;
        company.db->writeTxn([&] { company.db->collection<Sale>().put(s); });
    }
};

} // namespace

// The sales of a turn: its register and branch, after the register's previous close (or from
// its own opening for a first turn) up to its close, whatever their status or turn uid.
TEST_F(TurnWindowTest, ATurnHoldsTheSalesOfItsRegisterSinceThePreviousClose)
{
    LocalCashRepository::ensureIndexes(*company.db);
    const CashCut first = turn(u"t1"_s, u"r1"_s, at(1, 9), at(1, 18));
    const CashCut second = turn(u"t2"_s, u"r1"_s, at(2, 9), at(2, 18));
    const CashCut open = turn(u"t3"_s, u"r1"_s, at(3, 9), std::nullopt);
    const CashCut other = turn(u"t9"_s, u"r2"_s, at(2, 8), at(2, 20));
    for (const CashCut &c : {first, second, open, other})
        repo.saveCut(c);
    sale(u"antes"_s, at(1, 8, 59), 1);   // before the first turn opened
    sale(u"apertura"_s, at(1, 9), 10);   // at its opening: counted
    sale(u"cierre"_s, at(1, 18), 20);    // at its close: counted
    sale(u"sin-turno"_s, at(1, 22), 40); // between turns: counted in the next one
    sale(u"cancelada"_s, at(2, 10), 80, u"r1"_s, u"b1"_s, TransactionStatus::cancelled);
    sale(u"otra-caja"_s, at(2, 11), 160, u"r2"_s);
    sale(u"otra-sucursal"_s, at(2, 12), 320, u"r1"_s, u"b2"_s);
    sale(u"en-curso"_s, at(3, 12), 640);
    sale(u"despues"_s, at(3, 20), 1280); // after "now" for the open turn

    const DateTime now = at(3, 13);
    struct Case
    {
        CashCut cut;
        QStringList uids;
        double total;
    };
    const Case cases[] = {
        {first, {u"cierre"_s, u"apertura"_s}, 30},
        {second, {u"cancelada"_s, u"sin-turno"_s}, 120},
        {open, {u"en-curso"_s}, 640},
        {other, {u"otra-caja"_s}, 160},
    };
    for (const Case &c : cases) {
        const TurnWindow window = repo.turnWindow(c.cut, now);
        EXPECT_EQ(uidsOf(repo.salesOf(window)), c.uids) << c.cut.uid.toStdString();
        const TurnSalesTotals totals = repo.salesTotalsOf(window);
        EXPECT_EQ(totals.count, c.uids.size()) << c.cut.uid.toStdString();
        EXPECT_DOUBLE_EQ(totals.total, c.total) << c.cut.uid.toStdString();
    }
    EXPECT_EQ(repo.previousClose(second), std::optional<DateTime>(at(1, 18)));
    EXPECT_FALSE(repo.previousClose(first));
}

TEST_F(TurnWindowTest, TurnsComeAPageAtATimeNewestFirstPerBranch)
{
    for (int i = 0; i < 5; ++i) {
        CashCut c = turn(u"t"_s + QString::number(i), u"r1"_s, at(1 + i, 9), at(1 + i, 18));
        c.branchId = i % 2 ? u"b2"_s : u"b1"_s;
        repo.saveCut(c);
    }
    EXPECT_EQ(uidsOf(repo.cutsPage(std::nullopt, 0, 2)), (QStringList{u"t4"_s, u"t3"_s}));
    EXPECT_EQ(uidsOf(repo.cutsPage(std::nullopt, 2, 2)), (QStringList{u"t2"_s, u"t1"_s}));
    EXPECT_EQ(uidsOf(repo.cutsPage(u"b1"_s, 0, 10)), (QStringList{u"t4"_s, u"t2"_s, u"t0"_s}));
    EXPECT_EQ(repo.cutCount(u"b2"_s), 2);
    EXPECT_EQ(repo.cutCount(std::nullopt), 5);
}
