#include "app/repositories/cash_repository.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <sqlite3.h>

#include "app/models/cash_cut_schema.h"
#include "app/models/cash_movement_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/sale_schema.h"
#include "app/repositories/record_writes.h"
#include "platform/core/json.h"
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

// A number or a text read as the store's JSON reader reads an embedded field.
std::optional<double> numberOf(const Json &value)
{
    if (!value.is_number())
        return std::nullopt;
    const double number = value.get<double>();
    return std::isnan(number) ? std::nullopt : std::optional<double>(number);
}

std::optional<QString> textOf(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    return QString::fromStdString(value.get_ref<const std::string &>());
}

// The sale columns a ticket row and the turn's totals read; the rest stay unread.
Sale compactSale(sqlite3_stmt *row, const qint64 id)
{
    Sale sale;
    sale.id = id;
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
    if (sqlite3_column_int(row, 8) == 1)
        sale.creditDetails = CreditDetails{};
    return sale;
}

// A sale's payment parts as far as the turn reads them, their method keys: the engine hands
// them over as one list, a key's text where the part has one. None when the sale has no parts.
std::optional<std::vector<PaymentRecord>> paymentParts(sqlite3_stmt *row)
{
    if (sqlite3_column_type(row, 9) != SQLITE_TEXT)
        return std::nullopt;
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, 9));
    const Json keys =
        json::parse(QByteArrayView(text, sqlite3_column_bytes(row, 9)), json::limits::storedValue);
    if (!keys.is_array() || keys.empty())
        return std::nullopt;
    std::vector<PaymentRecord> parts(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        parts[i].methodKey = textOf(keys[i]);
    return parts;
}

// A line as far as the turn reads it: its product, price, quantity and tax amount, which the
// engine hands over as one small list (each number in its stored text), read by the store's
// own JSON reader so every figure is the one a whole read gives.
CartItem compactLine(sqlite3_stmt *row)
{
    if (sqlite3_column_int(row, 11) != 1 || sqlite3_column_type(row, 12) != SQLITE_TEXT)
        return CartItem{}; // not an object: the defaults, as the full read makes it
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, 12));
    const Json fields =
        json::parse(QByteArrayView(text, sqlite3_column_bytes(row, 12)), json::limits::storedValue);
    CartItem line;
    line.productId = textOf(fields.at(0));
    line.productPrice = numberOf(fields.at(1));
    line.quantity = numberOf(fields.at(2)).value_or(1);
    line.taxAmount = numberOf(fields.at(3));
    return line;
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
                                         const bool pricesIncludeTax,
                                         const PrintedTaxOf *printedTax)
{
    const QByteArray sale = quotedName(store::StoreAdapter<Sale>::schema().name);
    // The window as the (register, date) index reads it.
    const QByteArray where = QByteArray(" WHERE s.\"registerId\" = ?1 AND s.\"branchId\" = ?2 "
                                        "AND s.\"date\" ") +
                             (window.after ? ">" : ">=") + " ?3 AND s.\"date\" <= ?4";
    // One statement, so the lines and the payments come from one snapshot of the store, and one
    // pass over the sales' rows: a row per line (one for a sale without lines) with the sale's
    // columns, its first row with the method keys of its payment parts too, newest sale first
    // as the full read orders them.
    const QByteArray sql =
        "SELECT s.\"id\", s.\"date\", s.\"uid\", s.\"folio\", s.\"total\", s.\"subtotal\", "
        "s.\"tax\", s.\"paymentMethod\", json_type(s.\"creditDetails\") = 'object', "
        "CASE WHEN l.\"key\" IS NULL OR l.\"key\" = 0 THEN (SELECT json_group_array(CASE WHEN "
        "m.\"type\" = 'object' THEN m.\"value\" ->> '$.methodKey' END) FROM json_each(" +
        arrayOrNull("s.\"splitPayments\"") +
        ") m) END, l.\"key\", l.\"type\" = 'object', CASE WHEN l.\"type\" = 'object' THEN "
        "json_extract(l.\"value\", '$.productId', '$.productPrice', '$.quantity', '$.taxAmount') "
        "END FROM " +
        sale + " s LEFT JOIN json_each(" + arrayOrNull("s.\"items\"") + ") l" + where +
        " ORDER BY 2 DESC, 1, 11";
    Statement statement(db, sql);
    sqlite3_stmt *row = statement.get();
    const QByteArray registerId = window.registerId.toUtf8();
    const QByteArray branchId = window.branchId.toUtf8();
    sqlite3_bind_text(row, 1, registerId.constData(), int(registerId.size()), SQLITE_STATIC);
    sqlite3_bind_text(row, 2, branchId.constData(), int(branchId.size()), SQLITE_STATIC);
    sqlite3_bind_int64(row, 3, micros(window.after.value_or(window.openedAt)));
    sqlite3_bind_int64(row, 4, micros(window.end));

    TurnSales out;
    std::optional<Sale> current;
    qint64 currentId = 0;
    const auto finish = [&] {
        if (current)
            out.add(std::move(*current), pricesIncludeTax, printedTax);
        current.reset();
    };
    while (statement.step()) {
        const qint64 id = sqlite3_column_int64(row, 0);
        if (!current || id != currentId) {
            finish();
            current = compactSale(row, id);
            currentId = id;
            current->splitPayments = paymentParts(row);
        }
        if (sqlite3_column_type(row, 10) == SQLITE_NULL)
            continue; // no lines
        current->items.push_back(compactLine(row));
    }
    finish();
    return out;
}
