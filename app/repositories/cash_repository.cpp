#include "app/repositories/cash_repository.h"

#include "app/models/cash_cut_schema.h"
#include "app/models/cash_movement_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/sale_schema.h"
#include "app/repositories/record_writes.h"
#include "platform/store/database.h"
#include "platform/store/lookup_index.h"

using namespace Qt::StringLiterals;

namespace {

qint64 micros(const DateTime &value)
{
    return value.microsecondsSinceEpoch();
}

store::Query<CashCut> &byBranch(store::Query<CashCut> &query,
                                const std::optional<QString> &branchUid)
{
    if (branchUid)
        CashCutQueryFilter::branchIdEqualTo(query, *branchUid);
    return query;
}

store::Query<Sale> salesQuery(store::Database &db, const TurnWindow &window)
{
    auto query = sales(db).query();
    // The register first: it leads the (register, date) index the window is read through.
    SaleQueryFilter::registerIdEqualTo(query, window.registerId);
    SaleQueryFilter::branchIdEqualTo(query, window.branchId);
    if (window.after)
        query.greaterThan(u"date", micros(*window.after), false);
    else
        query.greaterThan(u"date", micros(window.openedAt), true);
    query.lessThan(u"date", micros(window.end), true);
    return query;
}

} // namespace

void LocalCashRepository::ensureIndexes(store::Database &db)
{
    const store::CollectionSchema &cuts = store::StoreAdapter<CashCut>::schema();
    store::ensureCompositeIndex(db, cuts, {u"status"_s});
    store::ensureCompositeIndex(db, cuts, {u"openedAt"_s});
    store::ensureCompositeIndex(db, cuts, {u"branchId"_s, u"openedAt"_s});
    store::ensureCompositeIndex(db, cuts, {u"registerId"_s, u"closedAt"_s});
    store::ensureCompositeIndex(db, store::StoreAdapter<Sale>::schema(),
                                {u"registerId"_s, u"date"_s});
}

std::vector<CashRegister> LocalCashRepository::getRegisters()
{
    auto query = cashRegisters(m_db).query();
    return CashRegisterQuerySortBy::sortByName(query).findAll();
}

std::vector<CashCut> LocalCashRepository::getCuts()
{
    auto query = cashCuts(m_db).query();
    return CashCutQuerySortBy::sortByOpenedAtDesc(query).findAll();
}

std::vector<CashMovement> LocalCashRepository::getMovements()
{
    auto query = cashMovements(m_db).query();
    return CashMovementQuerySortBy::sortByCreatedAtDesc(query).findAll();
}

void LocalCashRepository::saveRegister(const CashRegister &cashRegister)
{
    record_writes::putOne(m_db, cashRegister);
}

void LocalCashRepository::saveCut(const CashCut &cut)
{
    record_writes::putOne(m_db, cut);
}

void LocalCashRepository::saveMovement(const CashMovement &movement)
{
    record_writes::putOne(m_db, movement);
}

std::optional<CashRegister> LocalCashRepository::registerByUid(const QString &uid)
{
    auto query = cashRegisters(m_db).query();
    return CashRegisterQueryFilter::uidEqualTo(query, uid).findFirst();
}

std::optional<CashCut> LocalCashRepository::cutByUid(const QString &uid)
{
    auto query = cashCuts(m_db).query();
    return CashCutQueryFilter::uidEqualTo(query, uid).findFirst();
}

std::vector<CashCut> LocalCashRepository::openCuts()
{
    auto query = cashCuts(m_db).query();
    CashCutQueryFilter::statusEqualTo(query);
    return CashCutQuerySortBy::sortByOpenedAtDesc(query).findAll();
}

std::optional<CashCut> LocalCashRepository::newestOpenCutOf(const QString &registerUid)
{
    auto query = cashCuts(m_db).query();
    CashCutQueryFilter::statusEqualTo(query);
    CashCutQueryFilter::registerIdEqualTo(query, registerUid);
    return CashCutQuerySortBy::sortByOpenedAtDesc(query).findFirst();
}

std::vector<CashCut> LocalCashRepository::cutsPage(const std::optional<QString> &branchUid,
                                                   const qint64 offset, const qint64 limit)
{
    auto query = cashCuts(m_db).query();
    byBranch(query, branchUid);
    CashCutQuerySortBy::sortByOpenedAtDesc(query);
    return query.offset(offset).limit(limit).findAll();
}

qint64 LocalCashRepository::cutCount(const std::optional<QString> &branchUid)
{
    auto query = cashCuts(m_db).query();
    return byBranch(query, branchUid).count();
}

std::vector<CashCut> LocalCashRepository::cutsOfRegister(const QString &registerUid)
{
    auto query = cashCuts(m_db).query();
    CashCutQueryFilter::registerIdEqualTo(query, registerUid);
    return CashCutQuerySortBy::sortByOpenedAtDesc(query).findAll();
}

std::vector<CashMovement> LocalCashRepository::movementsOfCut(const QString &cutUid)
{
    auto query = cashMovements(m_db).query();
    CashMovementQueryFilter::cashCutIdEqualTo(query, cutUid);
    return CashMovementQuerySortBy::sortByCreatedAtDesc(query).findAll();
}

std::optional<DateTime> LocalCashRepository::previousClose(const CashCut &cut)
{
    auto query = cashCuts(m_db).query();
    CashCutQueryFilter::registerIdEqualTo(query, cut.registerId);
    query.lessThan(u"closedAt", micros(cut.openedAt), true);
    if (cut.closedAt) {
        const qint64 own = micros(*cut.closedAt);
        query.group([own](store::Query<CashCut> &g) {
            g.lessThan(u"closedAt", own, false).or_().greaterThan(u"closedAt", own, false);
        });
    }
    query.sortByDesc(u"closedAt");
    const std::optional<CashCut> previous = query.findFirst();
    return previous ? previous->closedAt : std::nullopt;
}

TurnWindow LocalCashRepository::turnWindow(const CashCut &cut, const DateTime &now)
{
    TurnWindow window;
    window.branchId = cut.branchId;
    window.registerId = cut.registerId;
    window.after = previousClose(cut);
    window.openedAt = cut.openedAt;
    window.end = cut.closedAt.value_or(now);
    return window;
}

std::vector<Sale> LocalCashRepository::salesOf(const TurnWindow &window)
{
    auto query = salesQuery(m_db, window);
    return SaleQuerySortBy::sortByDateDesc(query).findAll();
}

TurnSalesTotals LocalCashRepository::salesTotalsOf(const TurnWindow &window)
{
    const auto query = salesQuery(m_db, window);
    return {query.count(), query.sum(u"total")};
}

TurnSales LocalCashRepository::turnSales(store::Database &db, const TurnWindow &window,
                                         const bool pricesIncludeTax)
{
    auto query = salesQuery(db, window);
    SaleQuerySortBy::sortByDateDesc(query);
    std::vector<Sale> found = query.findAll();
    TurnSales out;
    out.tickets.reserve(found.size());
    for (Sale &sale : found)
        out.add(std::move(sale), pricesIncludeTax);
    return out;
}
