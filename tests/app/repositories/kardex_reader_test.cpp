// The ledger read by pages: the order and its keys, what each filter and each part of a search
// lets through, the totals, and a company file written before the ledger's page indexes.

#include <gtest/gtest.h>

#include <cmath>

#include <sqlite3.h>

#include "app/models/stock_movement_schema.h"
#include "app/repositories/kardex_reader.h"
#include "stock_repo_helpers.h"

using namespace Qt::StringLiterals;

namespace {

class KardexReaderTest : public stocktest::StockStoreTest
{
protected:
    // `hour` on 2025-06-09; movements of one hour tie on their date.
    StockMovement put(const char *product, const char *warehouse, const MovementType type,
                      const double quantity, const char *reference, const char *reason,
                      const int hour)
    {
        StockMovement m({.productId = QString::fromLatin1(product),
                         .warehouseId = QString::fromLatin1(warehouse),
                         .type = type,
                         .quantity = quantity,
                         .balanceAfter = 1,
                         .referenceId = QString::fromLatin1(reference),
                         .reason = QString::fromUtf8(reason),
                         .date = DateTime::local(2025, 6, 9, hour)});
        stockMovements(db()).put(m);
        return m;
    }

    void SetUp() override
    {
        StockStoreTest::SetUp();
        put("leche", "A", MovementType::sale, -2, "V-1", "Venta: M1-000100", 9);
        put("leche", "B", MovementType::purchase, 3, "C-7", "Compra: C-7", 10);
        put("pan", "A", MovementType::adjustment, 0, "AJ-1", "Ajuste: AZÚCAR mal contada", 10);
        put("pan", "A", MovementType::sale, -1, "V-2", "Devolución de Venta: M1-2", 11);
        put("gone", "Z", MovementType::transferIn, 4, "T-1", "Transferencia [a*b?]", 12);
        put("leche", "A", MovementType::sale, -5, "V-3", "Venta: M1-000103", 12);
    }

    // "reference" of each row, in the reader's order.
    static QStringList refs(const std::vector<StockMovement> &rows)
    {
        QStringList out;
        for (const StockMovement &m : rows)
            out.append(m.referenceId);
        return out;
    }

    KardexReader reader() { return KardexReader(db()); }
};

// Newest date first, ties newest store id first; pages read from a key go on without gaps or
// repeats, the last one short.
TEST_F(KardexReaderTest, PagesFollowTheLedgerOrder)
{
    const QStringList all = {"V-3", "T-1", "V-2", "AJ-1", "C-7", "V-1"};
    EXPECT_EQ(refs(reader().page({}, std::nullopt, 100)), all);
    QStringList paged;
    std::optional<KardexKey> after;
    std::vector<std::size_t> sizes;
    for (;;) {
        const std::vector<StockMovement> page = reader().page({}, after, 4);
        sizes.push_back(page.size());
        paged += refs(page);
        if (page.size() < 4)
            break;
        after = KardexKey::of(page.back());
    }
    EXPECT_EQ(paged, all);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4, 2}));
}

TEST_F(KardexReaderTest, FiltersAndSearches)
{
    const auto query = [](const QString &search, const QStringList &named = {}) {
        KardexQuery q;
        q.search = search;
        q.productsNamed = named;
        return q;
    };
    KardexQuery warehouse;
    warehouse.warehouse = u"A"_s;
    KardexQuery type;
    type.type = MovementType::sale;
    KardexQuery expiry;
    expiry.productsByWarehouse =
        QHash<QString, QStringList>{{u"B"_s, {u"leche"_s}}, {u"A"_s, {u"pan"_s}}};
    KardexQuery nothingExpires;
    nothingExpires.productsByWarehouse = QHash<QString, QStringList>{};
    KardexQuery saleNamed = query(u"pan"_s, {u"pan"_s});
    saleNamed.type = MovementType::sale;
    const struct
    {
        const char *what;
        KardexQuery query;
        QStringList whole;
        QStringList byName;
    } cases[] = {
        {"warehouse", warehouse, {"V-3", "V-2", "AJ-1", "V-1"}, {}},
        {"type", type, {"V-3", "V-2", "V-1"}, {}},
        {"expiry pairs", expiry, {"V-2", "AJ-1", "C-7"}, {}},
        {"no pair", nothingExpires, {}, {}},
        {"reason, any case", query(u"m1-0001"_s), {"V-3", "V-1"}, {}},
        {"letter case beyond ASCII", query(u"azúcar mal"_s), {"AJ-1"}, {}},
        {"accents are letters", query(u"azucar"_s), {}, {}},
        {"an accent of the search", query(u"devolución"_s), {"V-2"}, {}},
        {"reference", query(u"c-7"_s), {"C-7"}, {}},
        {"product id", query(u"gon"_s), {"T-1"}, {}},
        {"pattern signs are letters", query(u"[a*b?]"_s), {"T-1"}, {}},
        {"a star is not any text", query(u"a*"_s), {"T-1"}, {}},
        {"named product", query(u"pan"_s, {u"pan"_s}), {"V-2", "AJ-1"}, {"V-2", "AJ-1"}},
        {"named and filtered", saleNamed, {"V-2"}, {"V-2"}},
        {"named or found", query(u"c-7"_s, {u"pan"_s}), {"V-2", "AJ-1", "C-7"}, {"V-2", "AJ-1"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(refs(reader().page(c.query, std::nullopt, 100)), c.whole) << c.what;
        EXPECT_EQ(refs(reader().page(c.query, std::nullopt, 100, KardexReader::Part::byName)),
                  c.byName)
            << c.what;
        // Each of `ids` the query shows, and none it does not.
        std::vector<qint64> ids;
        for (const StockMovement &m : reader().page({}, std::nullopt, 100))
            ids.push_back(m.id);
        EXPECT_EQ(refs(reader().among(c.query, ids)), c.whole) << c.what;
        EXPECT_EQ(reader().totals(c.query).rows, c.whole.size()) << c.what;
    }
}

// The named products found in the catalogue's names in lower case; the names laid end to end
// in one text find the same ones, each once and in catalogue order, never across two names.
TEST_F(KardexReaderTest, NamedProductsComeFromTheFoldedNames)
{
    const KardexNames names = {{u"azucar"_s, u"azúcar morena"_s},
                               {u"pan"_s, u"pan dulce"_s},
                               {u"cafe"_s, u"café de olla"_s},
                               {u"sal"_s, u"sal"_s},
                               {u"raro"_s, u"a\x02b"_s}};
    EXPECT_EQ(KardexReader::productsNamed(names, u"dul"_s), QStringList{u"pan"_s});
    EXPECT_EQ(KardexReader::productsNamed(names, u"a"_s),
              (QStringList{u"azucar"_s, u"pan"_s, u"cafe"_s, u"sal"_s, u"raro"_s}));
    EXPECT_TRUE(KardexReader::productsNamed(names, QString()).isEmpty());

    const KardexNameIndex index(std::make_shared<const KardexNames>(names));
    const struct
    {
        QString search;
        QStringList named;
    } cases[] = {
        {u"dul"_s, {u"pan"_s}},
        {u"a"_s, {u"azucar"_s, u"pan"_s, u"cafe"_s, u"sal"_s, u"raro"_s}},
        {u"sal"_s, {u"sal"_s}},
        {u"café de olla"_s, {u"cafe"_s}},
        {QString(), {}},
        // Across the end of one name and the start of the next: no product holds it.
        {u"morenapan"_s, {}},
        {u"ollasal"_s, {}},
        {u"a\x02b"_s, {u"raro"_s}},
        {u"olla\x02sal"_s, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(index.named(c.search), c.named) << c.search.toStdString();
        EXPECT_EQ(KardexReader::productsNamed(names, c.search), c.named) << c.search.toStdString();
    }
}

// Names as they stand, lowered by the index itself, find what the names lowered one by one find:
// accents, letters that lower to two characters or to one outside the basic plane, and the
// separator inside a name.
TEST_F(KardexReaderTest, NamesLoweredByTheIndexFindWhatTheFoldedNamesFind)
{
    const KardexNames standing = {{u"a"_s, u"AZÚCAR Morena"_s}, {u"b"_s, u"İstanbul Café"_s},
                                  {u"c"_s, u"ΟΔΟΣ Ñandú"_s},    {u"d"_s, u"\U00010400X ǄEMAL"_s},
                                  {u"e"_s, u"A\x02B ẞ"_s},      {u"f"_s, QString()}};
    KardexNames folded;
    for (const auto &[uid, name] : standing)
        folded.emplace_back(uid, name.toLower());
    const KardexNameIndex index =
        KardexNameIndex::lowering(std::make_shared<const KardexNames>(standing));
    for (const QString &search :
         {u"azúcar"_s, u"morena"_s, u"i\u0307stanbul"_s, u"l caf"_s, u"οδοσ ñ"_s, u"ñandú"_s,
          u"\U00010428x"_s, u"ǆemal"_s, u"a\x02b"_s, u"ß"_s, u"a"_s, u"lcafé"_s, u"Z"_s}) {
        EXPECT_EQ(index.named(search), KardexReader::productsNamed(folded, search))
            << search.toStdString();
    }
    EXPECT_EQ(index.named(u"a"_s), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}));
}

TEST_F(KardexReaderTest, TotalsCountWhatCameInAndWentOut)
{
    const KardexTotals all = reader().totals({});
    EXPECT_EQ(all.rows, 6);
    EXPECT_DOUBLE_EQ(all.in, 7);
    EXPECT_DOUBLE_EQ(all.out, 8);
    KardexQuery purchases;
    purchases.type = MovementType::purchase;
    const KardexTotals in = reader().totals(purchases);
    EXPECT_EQ(in.rows, 1);
    EXPECT_FALSE(std::signbit(in.out)) << "nothing out is a plain 0";
}

// A company file written before the ledger had its page indexes opens, and gets them.
TEST(KardexIndexes, AnOlderFileOpensAndGetsThem)
{
    QTemporaryDir dir;
    const store::CollectionSchema &now = store::StoreAdapter<StockMovement>::schema();
    std::vector<store::IndexDef> older;
    for (const store::IndexDef &index : now.indexes) {
        if (index.name != u"date"_s && index.columns.isEmpty())
            older.push_back(index);
    }
    ASSERT_EQ(older.size(), 5u);
    std::vector<store::PropertyDef> properties = now.properties;
    const store::CollectionSchema before(now.name, properties, older);
    {
        std::unique_ptr<store::Database> db = store::Database::open(dir.path(), u"e"_s, {&before});
        StockMovement m({.productId = u"p"_s, .date = DateTime::local(2025, 1, 1)});
        stockMovements(*db).put(m);
    }
    std::unique_ptr<store::Database> db = store::Database::open(dir.path(), u"e"_s, {&now});
    QStringList indexes;
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db->handle(),
                       "SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name", -1,
                       &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        indexes.append(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
    sqlite3_finalize(statement);
    for (const char *name : {"StockMovement__date", "StockMovement__productId_date",
                             "StockMovement__warehouseId_date"})
        EXPECT_TRUE(indexes.contains(QString::fromLatin1(name))) << name;
    EXPECT_EQ(KardexReader(*db).page({}, std::nullopt, 10).size(), 1u);
}

} // namespace
