#include "app/repositories/cash_repository.h"

#include <algorithm>
#include <limits>

#include <sqlite3.h>

#include "app/models/cash_cut_schema.h"
#include "app/models/cash_movement_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/sale_schema.h"
#include "app/repositories/record_writes.h"
#include "app/repositories/turn_lines.h"
#include "platform/store/database.h"
#include "platform/store/local_store_error.h"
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
    query.group([&window](store::Query<Sale> &turn) {
        turn.equalTo(u"corteUid", window.cutUid).or_().group([&window](store::Query<Sale> &loose) {
            loose.group([](store::Query<Sale> &none) {
                none.isNull(u"corteUid").or_().equalTo(u"corteUid", QString());
            });
            // The register first: it leads the (register, date) index the window is read through.
            SaleQueryFilter::registerIdEqualTo(loose, window.registerId);
            SaleQueryFilter::branchIdEqualTo(loose, window.branchId);
            loose.greaterThan(u"date", micros(window.openedAt), true);
            loose.lessThan(u"date", micros(window.end), true);
        });
    });
    return query;
}

// A statement on the connection's handle, finalized when it goes; a failure is a
// LocalStoreError, as the store's own reads report it.
class Statement final
{
public:
    Statement(store::Database &db, const QByteArray &sql) : m_db(db.handle())
    {
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &m_statement, nullptr) !=
            SQLITE_OK)
            fail();
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    sqlite3_stmt *get() const { return m_statement; }
    // The turn's window as ?1 (turn uid), ?2 (register), ?3 (branch), ?4 and ?5 (its dates) and
    // ?6 (its close, null while open); the texts are kept until the statement goes.
    void bindWindow(const TurnWindow &window)
    {
        m_texts = {window.cutUid.toUtf8(), window.registerId.toUtf8(), window.branchId.toUtf8()};
        for (int i = 0; i < 3; ++i)
            sqlite3_bind_text(m_statement, i + 1, m_texts[i].constData(), int(m_texts[i].size()),
                              SQLITE_STATIC);
        sqlite3_bind_int64(m_statement, 4, micros(window.openedAt));
        sqlite3_bind_int64(m_statement, 5, micros(window.end));
        if (window.closedAt)
            sqlite3_bind_int64(m_statement, 6, micros(*window.closedAt));
        else
            sqlite3_bind_null(m_statement, 6);
    }
    bool step()
    {
        const int rc = sqlite3_step(m_statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail();
        return rc == SQLITE_ROW;
    }

private:
    [[noreturn]] void fail() const
    {
        throw LocalStoreError(u"No se pudieron leer las ventas del turno: "_s +
                              QString::fromUtf8(sqlite3_errmsg(m_db)));
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
    QByteArrayList m_texts;
};

// Names come from the schemas, never from input.
QByteArray quotedName(const QString &name)
{
    return '"' + name.toUtf8() + '"';
}

// A stored list column as json_each reads it; anything but a list reads as none, as the store's
// reader has it. The store writes its lists compact, so a list starts with its bracket.
QByteArray arrayOrNull(const QByteArray &column)
{
    return "CASE WHEN substr(" + column + ", 1, 1) = '[' THEN " + column + " END";
}

// The sales of a turn window (parameters as Statement::bindWindow binds them): those stored with
// its uid, through the turn index, and those stored without a turn, through the (register, date)
// index.
QByteArray turnWhere()
{
    return " WHERE (s.\"corteUid\" = ?1 OR ((s.\"corteUid\" IS NULL OR s.\"corteUid\" = '') "
           "AND s.\"registerId\" = ?2 AND s.\"branchId\" = ?3 AND s.\"date\" >= ?4 AND "
           "s.\"date\" <= ?5))";
}

// Those of them that count in the turn: all but the ones cancelled while it was open.
QByteArray countedInTurn()
{
    return " AND (s.\"status\" IS NOT " +
           QByteArray::number(static_cast<int>(TransactionStatus::cancelled)) +
           " OR (?6 IS NOT NULL AND s.\"canceladaEn\" > ?6))";
}

// A rental sale's deposit lines, price and tax, as depositOf() adds them.
QByteArray depositOfSale()
{
    return "CASE WHEN s.\"rentaUid\" <> '' THEN (SELECT total((ifnull(l.\"value\" ->> "
           "'$.productPrice', 0) + ifnull(l.\"value\" ->> '$.taxAmount', 0)) * ifnull(l.\"value\" "
           "->> '$.quantity', 1)) FROM json_each(" +
           arrayOrNull("s.\"items\"") +
           ") l WHERE l.\"type\" = 'object' AND l.\"value\" ->> '$.isDeposit' = 1) ELSE 0 END";
}

std::optional<QString> textAt(sqlite3_stmt *row, const int column)
{
    if (sqlite3_column_type(row, column) != SQLITE_TEXT)
        return std::nullopt;
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(row, column));
}

// A real column as the store reads it: not-a-number when absent, as a sale reads it.
double realAt(sqlite3_stmt *row, const int column)
{
    const int type = sqlite3_column_type(row, column);
    return type == SQLITE_FLOAT || type == SQLITE_INTEGER
               ? sqlite3_column_double(row, column)
               : std::numeric_limits<double>::quiet_NaN();
}

// A text column's bytes as the engine holds them, valid until the row moves on.
QByteArrayView textBytes(sqlite3_stmt *row, const int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
    return QByteArrayView(text, sqlite3_column_bytes(row, column));
}

// The sale columns a ticket row and the turn's totals read, its payment parts' keys and the line
// fields its tax reads; the rest stay unread.
Sale compactSale(sqlite3_stmt *row)
{
    Sale sale;
    sale.id = sqlite3_column_int64(row, 0);
    sale.date = DateTime::fromMicrosecondsSinceEpoch(sqlite3_column_int64(row, 1), false);
    sale.uid = textAt(row, 2).value_or(QString());
    sale.folio = textAt(row, 3).value_or(QString());
    sale.total = realAt(row, 4);
    sale.subtotal = realAt(row, 5);
    sale.tax = realAt(row, 6);
    const int method = sqlite3_column_type(row, 7) == SQLITE_INTEGER
                           ? int(std::clamp<sqlite3_int64>(sqlite3_column_int64(row, 7), -1, 256))
                           : -1;
    sale.paymentMethod = paymentMethodFromIndex(method, PaymentMethod::cash);
    if (sqlite3_column_int(row, 8) == 1) {
        sale.creditDetails = CreditDetails{};
        if (sqlite3_column_type(row, 13) == SQLITE_FLOAT ||
            sqlite3_column_type(row, 13) == SQLITE_INTEGER)
            sale.creditDetails->interestRate = sqlite3_column_double(row, 13);
    }
    if (sqlite3_column_type(row, 9) == SQLITE_TEXT) {
        if (const auto keys = turnPaymentKeysOf(textBytes(row, 9))) {
            std::vector<PaymentRecord> parts(keys->size());
            for (std::size_t i = 0; i < keys->size(); ++i)
                parts[i].methodKey = (*keys)[i];
            sale.splitPayments = std::move(parts);
        }
    }
    if (sqlite3_column_type(row, 10) == SQLITE_TEXT)
        sale.items = turnLinesOf(textBytes(row, 10));
    if (sqlite3_column_type(row, 11) == SQLITE_INTEGER)
        sale.status = transactionStatusFromIndex(
            int(std::clamp<sqlite3_int64>(sqlite3_column_int64(row, 11), -1, 256)),
            TransactionStatus::active);
    if (sqlite3_column_type(row, 12) == SQLITE_INTEGER)
        sale.canceladaEn =
            DateTime::fromMicrosecondsSinceEpoch(sqlite3_column_int64(row, 12), false);
    return sale;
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
    store::ensureCompositeIndex(db, store::StoreAdapter<Sale>::schema(), {u"corteUid"_s});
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

TurnWindow LocalCashRepository::turnWindow(const CashCut &cut, const DateTime &now)
{
    TurnWindow window;
    window.cutUid = cut.uid;
    window.branchId = cut.branchId;
    window.registerId = cut.registerId;
    window.openedAt = cut.openedAt;
    window.end = cut.closedAt.value_or(now);
    window.closedAt = cut.closedAt;
    return window;
}

std::vector<Sale> LocalCashRepository::salesOf(const TurnWindow &window)
{
    auto query = salesQuery(m_db, window);
    return SaleQuerySortBy::sortByDateDesc(query).findAll();
}

TurnSalesTotals LocalCashRepository::salesTotalsOf(const TurnWindow &window)
{
    const QByteArray sql = "SELECT count(*), total(s.\"total\" - " + depositOfSale() + ") FROM " +
                           quotedName(store::StoreAdapter<Sale>::schema().name) + " s" +
                           turnWhere() + countedInTurn();
    Statement statement(m_db, sql);
    statement.bindWindow(window);
    TurnSalesTotals totals;
    if (statement.step()) {
        totals.count = sqlite3_column_int64(statement.get(), 0);
        totals.total = sqlite3_column_double(statement.get(), 1);
    }
    return totals;
}

TurnSales LocalCashRepository::turnSales(store::Database &db, const TurnWindow &window,
                                         const bool pricesIncludeTax,
                                         const PrintedTaxOf *printedTax)
{
    // One statement, one row per sale: the lines and the payment parts come as their stored
    // text, from which only what the turn reads is taken. The rows come in the indexes' order
    // and are put newest first here, as the full read orders them: the engine's sorter would
    // copy every line's text once more, to a temporary file on a busy turn.
    const QByteArray sql =
        "SELECT s.\"id\", s.\"date\", s.\"uid\", s.\"folio\", s.\"total\", s.\"subtotal\", "
        "s.\"tax\", s.\"paymentMethod\", json_type(s.\"creditDetails\") = 'object', "
        "s.\"splitPayments\", s.\"items\", s.\"status\", s.\"canceladaEn\", CASE WHEN "
        "json_type(s.\"creditDetails\") = 'object' THEN s.\"creditDetails\" ->> "
        "'$.interestRate' END FROM " +
        quotedName(store::StoreAdapter<Sale>::schema().name) + " s" + turnWhere();
    Statement statement(db, sql);
    statement.bindWindow(window);
    std::vector<Sale> read;
    while (statement.step())
        read.push_back(compactSale(statement.get()));
    std::sort(read.begin(), read.end(), [](const Sale &a, const Sale &b) {
        const qint64 left = a.date.microsecondsSinceEpoch();
        const qint64 right = b.date.microsecondsSinceEpoch();
        return left != right ? left > right : a.id < b.id;
    });
    TurnSales out;
    out.tickets.reserve(read.size());
    for (Sale &sale : read)
        out.add(std::move(sale), pricesIncludeTax, window.closedAt, printedTax);
    return out;
}
