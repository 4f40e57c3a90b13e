#include <gtest/gtest.h>

#include <QStringList>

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
