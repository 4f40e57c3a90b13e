#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

#include "app/models/movement_type.h"
#include "app/models/stock_movement.h"

namespace store {
class Database;
}

// Product uids beside their names in lower case, made once per catalogue.
using KardexNames = std::vector<std::pair<QString, QString>>;

// What the kardex shows of the ledger, as store conditions.
struct KardexQuery
{
    // Empty: every warehouse.
    QString warehouse;
    std::optional<MovementType> type;
    // Only the movements of these products in these warehouses (the expiry filter); none: no
    // such filter, an empty table: nothing passes.
    std::optional<QHash<QString, QStringList>> productsByWarehouse;
    // Trimmed and in lower case; empty: no search. It matches the reason, the reference, the
    // product id and the product's name, each in lower case.
    QString search;
    // The products whose lower-cased name holds `search`: given, or found in `names`.
    QStringList productsNamed;
    std::shared_ptr<const KardexNames> names;
    // While `names` is not folded yet: the catalogue's names as they stand, lowered where the
    // query is read.
    std::shared_ptr<const KardexNames> namesToLower;
};

// A row's place in the ledger's order: newest date first, then newest store id.
struct KardexKey
{
    qint64 micros = 0;
    qint64 id = 0;

    static KardexKey of(const StockMovement &movement)
    {
        return {movement.date.microsecondsSinceEpoch(), movement.id};
    }
    // Whether `a` comes before `b` in the ledger's order.
    static bool before(const KardexKey &a, const KardexKey &b)
    {
        return a.micros != b.micros ? a.micros > b.micros : a.id > b.id;
    }
};

struct KardexTotals
{
    qint64 rows = 0;
    double in = 0;  // the quantities above zero
    double out = 0; // the quantities below zero, without their sign
};

// The ledger read by pages through its indexes (by date; by product and date; by warehouse and
// date), newest first; nothing reads it whole. Store failures reach the caller.
class KardexReader final
{
public:
    // A search is answered by two reads: the movements of the products it names go through the
    // product index at once, the texts that hold it need a pass over the ledger.
    enum class Part { whole, byName, byText };

    explicit KardexReader(store::Database &db) : m_db(db) {}

    // Up to `limit` movements after `after` (none: from the newest).
    std::vector<StockMovement> page(const KardexQuery &query, const std::optional<KardexKey> &after,
                                    int limit, Part part = Part::whole) const;
    KardexTotals totals(const KardexQuery &query) const;
    // Those of `ids` that the query shows, as stored now.
    std::vector<StockMovement> among(const KardexQuery &query,
                                     const std::vector<qint64> &ids) const;

    // The uids of the products whose lower-cased name holds `search`, in catalogue order.
    static QStringList productsNamed(const KardexNames &names, const QString &search);
    // The engine's pattern that finds `lowered` (a text in lower case) in a text whose lower
    // case holds it, without lowering the stored texts.
    static QString globOf(const QString &lowered);

private:
    store::Database &m_db;
};

// The catalogue's names in lower case laid end to end in one text, so that the products a search
// names are found by one substring search over it instead of one per product. Made once per
// catalogue's names; answers what KardexReader::productsNamed() answers.
class KardexNameIndex final
{
public:
    explicit KardexNameIndex(std::shared_ptr<const KardexNames> names)
        : KardexNameIndex(std::move(names), true)
    {}
    // The index of names as they stand (not in lower case), lowered here.
    static KardexNameIndex lowering(std::shared_ptr<const KardexNames> names);

    QStringList named(const QString &search) const;

private:
    KardexNameIndex(std::shared_ptr<const KardexNames> names, bool lowered);

    std::shared_ptr<const KardexNames> m_names;
    bool m_lowered = true; // whether m_names are in lower case
    QString m_text;
    std::vector<qsizetype> m_starts; // where each name begins
};
