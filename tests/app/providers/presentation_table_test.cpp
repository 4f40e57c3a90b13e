/*
 * Checks that a table of product presentations gives back exactly the records put into it,
 * whichever way it was filled. Records are appended one by one, read into separate parts and
 * joined, or taken from the raw rows of a store, and each time the rows are compared one by one
 * with a plain vector built alongside. Edits after a join are made to the table and the vector
 * alike. The index that finds entries by their UTF-8 key has a test of its own.
 */
#include <gtest/gtest.h>

#include "app/models/product_presentation_schema.h"
#include "app/providers/presentation_table.h"
#include "catalog_test_helpers.h"
#include "platform/store/raw_read.h"

using namespace Qt::StringLiterals;

namespace {

// Sets only the id, the two uids and the name; everything else keeps its default, so a test
// changes just what it is about.
ProductPresentation sample(const QString &uid, const QString &productUid)
{
    ProductPresentation p;
    p.id = 1;
    p.uid = uid;
    p.productUid = productUid;
    p.nombre = u"Caja"_s;
    return p;
}

// Records that differ from the defaults in every way a row can hold them.
std::vector<ProductPresentation> samples()
{
    std::vector<ProductPresentation> out;
    ProductPresentation plain = sample(u"p1"_s, u"a"_s);
    out.push_back(plain);

    ProductPresentation rich = sample(u"p2"_s, u"a"_s);
    rich.id = 7;
    rich.nombre = u"Paquete con ñ y acentos: café"_s;
    rich.unitKey = u"kilogramo"_s;
    rich.unitName = u"Kilogramo"_s;
    rich.unitSymbol = u"kg"_s;
    rich.factorConversion = 0.25;
    rich.barcode = u"7501234567890"_s;
    // A price of 0 is a value and must not come back as a missing one.
    rich.precio = 0;
    rich.costo = 12.75;
    rich.isBulk = true;
    rich.esVendible = false;
    rich.esComprable = false;
    rich.esPredeterminada = true;
    rich.isActive = false;
    rich.syncStatus = std::nullopt;
    // The middle entry has nothing set, and the others lack different fields, so each optional
    // must be kept on its own.
    rich.priceListPrices = {ProductPrice{u"mayoreo"_s, 10.5, 12},
                            ProductPrice{std::nullopt, std::nullopt, std::nullopt},
                            ProductPrice{u"menudeo"_s, 11, std::nullopt}};
    out.push_back(rich);

    // An empty code is not a missing one; a long text takes a length of several bytes.
    ProductPresentation empty = sample(u"p3"_s, u"b"_s);
    empty.barcode = QString();
    // 300 letters plus a sign of three bytes make 303 bytes of UTF-8, more than a single byte can
    // count.
    empty.nombre = QString(300, u'x') + u"€"_s;
    empty.syncStatus = u"sincronizado"_s;
    out.push_back(empty);
    return out;
}

class PresentationTableStoreTest : public catalogtest::CatalogFixture
{};

} // namespace

TEST(PresentationTable, RecordsComeBackAsTheyWereGiven)
{
    PresentationTable table;
    for (const ProductPresentation &p : samples())
        table.append(p);
    ASSERT_EQ(table.size(), 3u);
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(table.record(i), samples()[i]) << i;
    // The first record has no barcode and the third an empty one; the two must stay apart.
    EXPECT_FALSE(table.record(0).barcode);
    EXPECT_TRUE(table.record(2).barcode);
    // `text` gives the stored UTF-8 bytes and `string` a QString made from them; both take the
    // reference kept in the row.
    EXPECT_EQ(table.text(table.row(1).barcode), QUtf8StringView("7501234567890"));
    EXPECT_EQ(table.string(table.row(1).nombre), samples()[1].nombre);
    EXPECT_TRUE(table.row(1).esPredeterminada());
    EXPECT_FALSE(table.row(1).isActive());
    EXPECT_TRUE(table.row(0).isActive());
}

// A read fills one table per part; the joined one holds the rows in the parts' order, and the
// edits after it (a reload after a sale) leave the other rows as they were.
TEST(PresentationTable, JoinedPartsAndLaterEditsKeepEveryRecord)
{
    std::vector<ProductPresentation> expected;
    // The -1 stands for a part whose rows were not counted beforehand; it is filled with 40 like
    // the others.
    PresentationTable::PartedRead parts({40, -1, 40}, 8, 64);
    for (int part = 0; part < 3; ++part) {
        for (int i = 0; i < 40; ++i) {
            ProductPresentation p = samples()[std::size_t(i % 3)];
            // With 40 rows to a part, ids run 0-39, 100-139 and 200-239, so each is unique and the
            // erase by id further down hits one row.
            p.id = part * 100 + i;
            p.uid = u"u%1-%2"_s.arg(part).arg(i);
            p.productUid = u"prod%1-%2"_s.arg(part).arg(i / 3);
            // Records without a status stay without one. The others share a text within their
            // part, but it differs from part to part.
            if (p.syncStatus)
                p.syncStatus = u"estado %1"_s.arg(part);
            parts.part(std::size_t(part)).append(p);
            expected.push_back(p);
        }
    }
    PresentationTable table = parts.join();
    // Sealed before the edits below, which must still work on the sealed table.
    table.seal();
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        ASSERT_EQ(table.record(i), expected[i]) << i;
    // Rows named alike hold the name once.
    EXPECT_EQ(table.row(0).nombre, table.row(3).nombre);
    // Both rows come from the second sample, in the uncounted part: 41 - 40 = 1 and 44 - 40 = 4,
    // each leaving 1 after division by 3. The stored references are compared here, not the texts.
    EXPECT_EQ(table.row(41).nombre, table.row(44).nombre);

    // Row 5 comes from the third sample, which has no list prices, so the replacement also has to
    // make room for two.
    ProductPresentation changed = expected[5];
    changed.nombre = u"Otra"_s;
    changed.precio = 99.5;
    changed.priceListPrices = {ProductPrice{u"nueva"_s, 1, std::nullopt},
                               ProductPrice{std::nullopt, 2, 3}};
    table.replace(5, changed);
    expected[5] = changed;
    ProductPresentation added = samples()[1];
    added.id = 150;
    added.uid = u"nuevo"_s;
    // Row 80 is the first of the last part (0-39, 40-79, 80-119), so the new row lands right on
    // the seam between two parts. Its id 150 is not used by any other row.
    table.insert(80, added);
    expected.insert(expected.begin() + 80, added);
    table.eraseRowsIf([](const PresentationTable::Row &row) { return row.id == 3; });
    std::erase_if(expected, [](const ProductPresentation &p) { return p.id == 3; });
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        ASSERT_EQ(table.record(i), expected[i]) << i;
}

// A parted read lays the rows out by the plan; parts that read fewer or more rows than planned
// (written in between), or were not counted, still join into the rows in the order read.
TEST(PresentationTable, PartedReadJoinsWhateverEachPartRead)
{
    // The second plan differs only in its second part, which is unknown instead of empty, so all
    // cases run with and without a full count.
    const std::vector<std::vector<qint64>> plans = {{5, 0, 7, 4}, {5, -1, 7, 4}};
    const std::vector<std::vector<std::size_t>> cases = {
        {5, 0, 7, 4}, // as planned
        {3, 0, 7, 1}, // fewer
        {5, 2, 9, 4}, // more
        {0, 3, 2, 6}, // both
    };
    // Builds the same record for the same part and position each time, so the expected rows can be
    // made in another order than the parts are filled.
    const auto made = [](const std::size_t part, const std::size_t i) {
        ProductPresentation p = samples()[i % 3];
        p.id = qint64(part * 100 + i);
        p.uid = u"u%1-%2"_s.arg(part).arg(i);
        p.productUid = u"prod%1"_s.arg(part);
        p.unitName = u"Unidad %1"_s.arg(part);
        return p;
    };
    for (const std::vector<qint64> &planned : plans) {
        for (const std::vector<std::size_t> &read : cases) {
            SCOPED_TRACE(::testing::PrintToString(planned) + " " + ::testing::PrintToString(read));
            PresentationTable::PartedRead parted(planned, 4, 64);
            std::vector<ProductPresentation> expected;
            // Parts are filled out of order, as their threads run.
            for (const std::size_t part : {2u, 0u, 3u, 1u}) {
                for (std::size_t i = 0; i < read[part]; ++i)
                    parted.part(part).append(made(part, i));
            }
            // Expected in part order, though the parts were filled as 2, 0, 3, 1: the join must go
            // by part number and not by time of arrival.
            for (std::size_t part = 0; part < read.size(); ++part) {
                for (std::size_t i = 0; i < read[part]; ++i)
                    expected.push_back(made(part, i));
            }
            PresentationTable table = parted.join();
            ASSERT_EQ(table.size(), expected.size());
            for (std::size_t i = 0; i < table.size(); ++i)
                ASSERT_EQ(table.record(i), expected[i]) << i;
            // A joined table must still take new rows at its end, also when the parts read fewer
            // rows than were laid out for them.
            table.append(samples()[0]);
            EXPECT_EQ(table.record(table.size() - 1), samples()[0]);
        }
    }
}

TEST(Utf8Index, FindsTheFirstEntryOfEachKeyAsItGrows)
{
    std::vector<QByteArray> keys;
    // 500 entries but only 200 different keys: entries 200 to 499 repeat the earlier ones.
    for (int i = 0; i < 500; ++i)
        keys.push_back(QByteArray::number(i % 200) + "-clave");
    // The index is handed this function on each call to get from an entry number to its key. The
    // views point into `keys`, which must not change from here on.
    const auto keyOf = [&keys](const quint32 entry) {
        return QUtf8StringView(keys[entry].constData(), keys[entry].size());
    };
    Utf8Index index;
    // `insert` says whether the key was new, so it is true for the first 200 entries only.
    for (quint32 i = 0; i < keys.size(); ++i)
        EXPECT_EQ(index.insert(i, keyOf(i), keyOf), i < 200) << i;
    // Looks up with the text of a repeated entry, held in another buffer, and must get the first
    // entry with that key: entry 200 reads "0-clave" and has to give 0.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(index.find(keyOf(quint32(i + 200)), keyOf), std::optional<quint32>(i)) << i;
    // The remainders end at 199, so this key was never inserted.
    EXPECT_FALSE(index.find(QUtf8StringView("200-clave"), keyOf));
    EXPECT_EQ(Utf8Key(u"café"_s).view(), QUtf8StringView("caf\xc3\xa9"));
}

// A large catalogue's read fills the table straight from the stored columns: what it holds is
// what the records the store makes of the same rows would give, part by part.
TEST_F(PresentationTableStoreTest, ReadStraightFromTheStoreEqualsTheRecords)
{
    store::Collection<ProductPresentation> stored = productPresentations(db());
    std::vector<ProductPresentation> given;
    for (int i = 0; i < 30; ++i) {
        ProductPresentation p = samples()[std::size_t(i % 3)];
        // The store gives out the ids, so the table is compared with the records read back from it
        // and not with the ones made here.
        p.id = store::kAutoIncrement;
        p.uid = u"u-%1"_s.arg(i);
        p.productUid = u"producto-%1"_s.arg(i / 2);
        given.push_back(p);
    }
    for (ProductPresentation &p : given)
        stored.put(p);
    const std::vector<ProductPresentation> records = stored.query().findAll();
    ASSERT_EQ(records.size(), given.size());

    // Once in one piece and once split in four, so that the joining is part of the comparison as
    // well.
    for (const int parts : {1, 4}) {
        SCOPED_TRACE(parts);
        const auto plan = stored.planWholeRead(parts);
        std::vector<qint64> planned;
        // The row counts of the stretches become the layout of the parts, one part for each
        // stretch in the same order, so the part number given to the callback fits both.
        for (const store::CollectionStore::Stretch &stretch : plan.stretches)
            planned.push_back(stretch.rows);
        PresentationTable::PartedRead read(planned, 8, 64);
        // Looked up once before the read and used for all rows.
        const PresentationTable::StoredColumns columns = PresentationTable::storedColumns();
        // Each row goes into the table of its own part, so no two parts write to the same one. The
        // join has to wait until this call has returned.
        store::readStretchesRaw(plan, [&](const int part, const store::RawRow &row) {
            read.part(std::size_t(part)).appendStored(row, columns);
        });
        const PresentationTable table = read.join();
        ASSERT_EQ(table.size(), records.size());
        for (std::size_t i = 0; i < table.size(); ++i)
            EXPECT_EQ(table.record(i), records[i]) << i;
    }
}
