#include <gtest/gtest.h>

#include <optional>

#include <QStringList>

#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/repositories/stored_product_search.h"
#include "app/utils/normalizar.h"
#include "local_store_test_helpers.h"
#include "platform/store/raw_read.h"

using namespace Qt::StringLiterals;
namespace search = stored_product_search;

namespace {

class StoredProductSearchTest : public testing::Test
{
protected:
    // Stored so that the codes' order is not the store's: a read through the codes' index hands
    // them in another order than a scan of the rows.
    void SetUp() override
    {
        const std::vector<std::pair<QString, std::optional<QString>>> presentations = {
            {u"p1"_s, u"7501000000028"_s}, {u"p2"_s, u"7501000000011"_s},
            {u"p3"_s, u"0007501000000"_s}, {u"p4"_s, u"ÑANDÚ-77"_s},
            {u"p5"_s, u"Ñandu-78"_s},      {u"p6"_s, std::nullopt},
            {u"p7"_s, u"7501000000035"_s}, {u"p8"_s, u"#77-a*b"_s},
            {u"p1"_s, u"7502000000010"_s}, {u"p9"_s, u"x7501"_s},
        };
        for (int i = 1; i <= 9; ++i) {
            Product product;
            product.uid = u"p%1"_s.arg(i);
            product.name = i == 4 ? u"Galleta #77"_s : u"Producto %1"_s.arg(i);
            products(db).put(product);
        }
        int n = 0;
        for (const auto &[owner, code] : presentations) {
            ProductPresentation presentation;
            presentation.uid = u"r%1"_s.arg(++n);
            presentation.productUid = owner;
            presentation.nombre = presentation.uid;
            presentation.barcode = code;
            productPresentations(db).put(presentation);
        }
    }

    // What the search read before: a scan of the rows in store order, up to the limit.
    QStringList scannedOwners(const QString &pattern, const int limit)
    {
        QStringList owners;
        auto query = productPresentations(db).query();
        for (const ProductPresentation &p :
             query.glob(u"barcode", pattern).limit(limit).findAll()) {
            if (!owners.contains(p.productUid))
                owners.append(p.productUid);
        }
        return owners;
    }

    local_store_test::CompanyDb company;
    store::Database &db = *company.db;
};

} // namespace

// The codes read through their index find what a scan of every row finds, in the same order: a
// whole code, its start, a piece inside it, a code that a name holds too, letters in another case
// or with accents, the engine's pattern characters taken literally, nothing; and only the first
// presentations in store order when more than the limit hold it.
TEST_F(StoredProductSearchTest, CodesReadByIndexFindWhatTheScanFinds)
{
    struct Case
    {
        QString typed;
        int limit;
        QStringList owners;
    };
    const std::vector<Case> cases = {
        {u"7501000000011"_s, 200, {u"p2"_s}},
        {u"75010"_s, 200, {u"p1"_s, u"p2"_s, u"p3"_s, u"p7"_s}},
        {u"75010"_s, 2, {u"p1"_s, u"p2"_s}},
        {u"000000"_s, 200, {u"p1"_s, u"p2"_s, u"p3"_s, u"p7"_s}},
        {u"#77"_s, 200, {u"p8"_s}},
        {u"ñandú"_s, 200, {u"p4"_s, u"p5"_s}},
        {u"NANDU-7"_s, 200, {u"p4"_s, u"p5"_s}},
        {u"a*b"_s, 200, {u"p8"_s}},
        {u"7501"_s, 200, {u"p1"_s, u"p2"_s, u"p3"_s, u"p7"_s, u"p9"_s}},
        {u"999"_s, 200, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " limit " + std::to_string(c.limit));
        const QString folded = normalizar(c.typed);
        const QStringList scanned = scannedOwners(search::foldedGlob(folded), c.limit);
        EXPECT_EQ(scanned, c.owners);
        EXPECT_EQ(search::matchingCodeOwners(db, folded, c.limit), scanned);
    }
}

// The quick read of the codes that start with the query finds what a scan for that start finds;
// a query starting with a letter that folds is left to the whole read.
TEST_F(StoredProductSearchTest, CodesStartingWithTheQueryAreReadByIndex)
{
    const auto scannedStarts = [this](const QString &folded, const int limit) {
        return scannedOwners(search::foldedGlob(folded).mid(1), limit);
    };
    for (const auto &[typed, limit, owners] : std::vector<std::tuple<QString, int, QStringList>>{
             {u"7501000000011"_s, 200, {u"p2"_s}},
             {u"7501"_s, 200, {u"p1"_s, u"p2"_s, u"p7"_s}},
             {u"7501"_s, 1, {u"p1"_s}},
             {u"750200"_s, 200, {u"p1"_s}},
             {u"#77-A"_s, 200, {u"p8"_s}},
             {u"000000"_s, 200, {}},
             {u"99"_s, 200, {}},
         }) {
        SCOPED_TRACE(typed.toStdString());
        const QString folded = normalizar(typed);
        EXPECT_EQ(scannedStarts(folded, limit), owners);
        EXPECT_EQ(search::codeOwnersStartingWith(db, folded, limit), owners);
    }
    // Found whole, once the rest of the codes are read.
    EXPECT_TRUE(search::codeOwnersStartingWith(db, u"nandu"_s, 200).isEmpty());
    EXPECT_EQ(search::matchingCodeOwners(db, u"nandu"_s, 200), (QStringList{u"p4"_s, u"p5"_s}));
}

// The names scanned in stretches side by side find what one scan finds, up to the limit in store
// order.
TEST_F(StoredProductSearchTest, NamesScannedInStretchesFindWhatOneScanFinds)
{
    const store::CollectionStore::WholeRead plan = products(db).planWholeRead(3);
    ASSERT_EQ(plan.stretches.size(), 3u);
    for (const auto &[typed, limit] : std::vector<std::pair<QString, int>>{{u"producto"_s, 200},
                                                                           {u"PRODUCTO"_s, 4},
                                                                           {u"#77"_s, 200},
                                                                           {u"9"_s, 1},
                                                                           {u"zz"_s, 5}}) {
        SCOPED_TRACE(typed.toStdString());
        const QString pattern = search::foldedGlob(normalizar(typed));
        std::vector<qint64> scanned;
        auto query = products(db).query();
        for (const Product &product : query.glob(u"name", pattern).limit(limit).findAll())
            scanned.push_back(product.id);
        EXPECT_EQ(store::idsMatching(plan, u"name", pattern, limit), scanned);
    }
}
