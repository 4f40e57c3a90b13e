/*
 * Runs the catalogue repositories against a company database that GoogleTest builds anew with the
 * fixture for each test, so nothing carries over between tests. Most tests write through a
 * repository and read back through the same one, comparing uid lists in which order matters as
 * much as content. Taxes, warehouses, branches and price lists are instead put straight into the
 * store's collections, and their repositories only read them.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "app/models/branch_schema.h"
#include "app/models/category_schema.h"
#include "app/models/price_list_schema.h"
#include "app/models/tax_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/repositories/catalog_repositories.h"
#include "app/repositories/category_repository.h"
#include "app/repositories/product_repository.h"
#include "local_store_test_helpers.h"

using namespace Qt::StringLiterals;
using local_store_test::uidsOf;

namespace {

// The name is set to the uid, so a test that gives a row another name can tell the replaced row
// from the earlier one. Leaving out the barcode stores none, which is different from an empty
// text.
ProductPresentation presentation(const QString &uid, const QString &productUid,
                                 std::optional<QString> barcode = std::nullopt)
{
    ProductPresentation p;
    p.uid = uid;
    p.productUid = productUid;
    p.nombre = uid;
    p.barcode = std::move(barcode);
    return p;
}

class CatalogRepositoriesTest : public testing::Test
{
protected:
    local_store_test::CompanyDb company;
    // Bound to the database that `company` holds, so `company` has to stay declared before it.
    store::Database &db = *company.db;
};

} // namespace

TEST_F(CatalogRepositoriesTest, ProductsAreStoredAsGivenAndFoundByExactUid)
{
    LocalProductRepository repo(db);
    Product soda;
    soda.uid = u"p-1"_s;
    soda.name = u"Refresco"_s;
    soda.syncStatus = u"sincronizado"_s;
    repo.saveProduct(soda);
    // Copied before soda is renamed below, so p-2 keeps the old name and the later save of p-1 has
    // to touch p-1 alone.
    Product water = soda;
    water.uid = u"p-2"_s;
    repo.saveProduct(water);
    soda.name = u"Refresco 600 ml"_s;
    repo.saveProduct(soda); // same uid: replaces

    // The writes were p-1, p-2, p-1: the replaced product is listed after p-2 and does not keep
    // its first place.
    EXPECT_EQ(uidsOf(repo.getProducts()), (QStringList{u"p-2"_s, u"p-1"_s}));
    const auto found = repo.getProductByUid(u"p-1"_s);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, u"Refresco 600 ml"_s);
    EXPECT_EQ(found->syncStatus, u"sincronizado"_s);
    // Uids match by exact letter case: P-1 does not find p-1.
    EXPECT_FALSE(repo.getProductByUid(u"P-1"_s));
}

TEST_F(CatalogRepositoriesTest, PresentationsAreReadByProductAndExactBarcode)
{
    LocalProductRepository repo(db);
    repo.replacePresentationsForProduct(
        u"p-1"_s, {presentation(u"a"_s, u"p-1"_s, u"750100"_s), presentation(u"b"_s, u"p-1"_s)});
    // Differs from a's barcode only by a leading zero. Barcodes are compared as text, so 750100
    // and 0750100 belong to two presentations and 00750100 to none; a numeric comparison would
    // merge the three.
    repo.replacePresentationsForProduct(u"p-2"_s, {presentation(u"c"_s, u"p-2"_s, u"0750100"_s)});

    EXPECT_EQ(uidsOf(repo.getAllPresentations()), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(uidsOf(repo.getPresentationsForProduct(u"p-1"_s)), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(repo.getPresentationByBarcode(u"750100"_s)->uid, u"a"_s);
    EXPECT_EQ(repo.getPresentationByBarcode(u"0750100"_s)->uid, u"c"_s);
    EXPECT_FALSE(repo.getPresentationByBarcode(u"00750100"_s));
}

TEST_F(CatalogRepositoriesTest, ReplacingPresentationsLeavesExactlyTheNewList)
{
    LocalProductRepository repo(db);
    repo.replacePresentationsForProduct(
        u"p-1"_s, {presentation(u"a"_s, u"p-1"_s), presentation(u"b"_s, u"p-1"_s)});
    repo.replacePresentationsForProduct(u"p-2"_s, {presentation(u"c"_s, u"p-2"_s)});

    ProductPresentation renamed = presentation(u"b"_s, u"p-1"_s);
    renamed.nombre = u"Caja"_s;
    // The stored list is a, b and the new one is b, d: a goes, b stays under its uid with the new
    // name, and d is added. The presentation of p-2 is outside the replacement.
    repo.replacePresentationsForProduct(u"p-1"_s, {renamed, presentation(u"d"_s, u"p-1"_s)});
    const auto afterReplace = repo.getPresentationsForProduct(u"p-1"_s);
    EXPECT_EQ(uidsOf(afterReplace), (QStringList{u"b"_s, u"d"_s}));
    EXPECT_EQ(afterReplace.front().nombre, u"Caja"_s);

    // An empty list is a valid replacement and clears the product, while c of p-2 survives.
    repo.replacePresentationsForProduct(u"p-1"_s, {});
    EXPECT_TRUE(repo.getPresentationsForProduct(u"p-1"_s).empty());
    EXPECT_EQ(uidsOf(repo.getAllPresentations()), (QStringList{u"c"_s}));
}

TEST_F(CatalogRepositoriesTest, ReplacingPresentationsIsOneWrite)
{
    LocalProductRepository repo(db);
    repo.replacePresentationsForProduct(u"p-1"_s, {presentation(u"a"_s, u"p-1"_s)});
    int commits = 0;
    // Connected after the first replacement, so only the second is counted. That one removes a and
    // adds b and c, three row changes that must reach listeners as a single signal; otherwise they
    // could read a half-replaced list.
    QObject::connect(&db, &store::Database::collectionChanged, &db,
                     [&commits](const QString &) { ++commits; });
    repo.replacePresentationsForProduct(
        u"p-1"_s, {presentation(u"b"_s, u"p-1"_s), presentation(u"c"_s, u"p-1"_s)});
    EXPECT_EQ(commits, 1);
}

// "Bebidas" and "Bebidas!" derive the same uid: adding the second must not replace the first.
TEST_F(CatalogRepositoriesTest, AddingACategoryNeverReplacesAnother)
{
    LocalCategoryRepository repo(db);
    const Category first = repo.addCategory(u"Bebidas"_s);
    const Category second = repo.addCategory(u"Bebidas!"_s);
    // Lower case and a full stop still derive cat-bebidas. With that uid and cat-bebidas-2 taken,
    // the number goes on to 3.
    const Category third = repo.addCategory(u"bebidas."_s);

    EXPECT_EQ(first.uid, u"cat-bebidas"_s);
    EXPECT_EQ(second.uid, u"cat-bebidas-2"_s);
    EXPECT_EQ(third.uid, u"cat-bebidas-3"_s);
    const auto stored = repo.getCategories();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].name, u"Bebidas"_s);
    EXPECT_EQ(stored[1].name, u"Bebidas!"_s);
    // The category returned by the call carries the id it was stored under, so a caller can go on
    // using it without reading it again.
    EXPECT_EQ(stored[1].id, second.id);
    EXPECT_EQ(stored[1].syncStatus, u"pendiente"_s);

    // Accented letters and spaces are dropped, not turned into plain letters: "Panadería Fina"
    // loses the í and the space and gives panaderafina.
    EXPECT_EQ(repo.addCategory(u"Panadería Fina"_s).uid, u"cat-panaderafina"_s);
}

TEST_F(CatalogRepositoriesTest, SavingACategoryKeepsItsUidAndDeletingIgnoresUnknownUids)
{
    LocalCategoryRepository repo(db);
    const Category bebidas = repo.addCategory(u"Bebidas"_s);
    repo.addCategory(u"Lácteos"_s);
    // The uid is derived once, when the category is added. The renamed copy still has cat-bebidas,
    // so it replaces the stored row instead of adding a third, and it also stays first in the
    // list.
    repo.saveCategory(bebidas.copyWith({.name = u"Bebidas frías"_s}));
    EXPECT_EQ(repo.getCategories().front().name, u"Bebidas frías"_s);
    EXPECT_EQ(repo.getCategories().size(), 2u);

    // An empty list deletes nothing; it does not mean every category.
    repo.deleteCategories({});
    repo.deleteCategories({u"cat-nada"_s});
    EXPECT_EQ(repo.getCategories().size(), 2u);
    // An unknown uid does not stop the known one beside it from being deleted.
    repo.deleteCategories({u"cat-nada"_s, u"cat-bebidas"_s});
    EXPECT_EQ(uidsOf(repo.getCategories()), (QStringList{u"cat-lcteos"_s}));
}

TEST_F(CatalogRepositoriesTest, SmallCataloguesReadInStoreOrderAndStoreAsGiven)
{
    LocalDoctorRepository doctorsRepo(db);
    LocalSupplierRepository suppliersRepo(db);
    // Saved in descending uid order, so a reader that sorted by uid would give d-1 first and fail.
    for (const QString &uid : {u"d-2"_s, u"d-1"_s}) {
        Doctor doctor;
        doctor.uid = uid;
        // Saving leaves a missing sync status missing, unlike addCategory, which marks its new
        // category as pendiente.
        doctor.syncStatus = std::nullopt;
        doctorsRepo.saveDoctor(doctor);
        Supplier supplier;
        supplier.uid = u"s"_s + uid;
        suppliersRepo.saveSupplier(supplier);
    }
    EXPECT_EQ(uidsOf(doctorsRepo.getDoctors()), (QStringList{u"d-2"_s, u"d-1"_s}));
    EXPECT_EQ(doctorsRepo.getDoctors().front().syncStatus, std::nullopt);
    EXPECT_EQ(uidsOf(suppliersRepo.getSuppliers()), (QStringList{u"sd-2"_s, u"sd-1"_s}));

    std::vector<Tax> taxes(2);
    taxes[0].uid = u"iva"_s;
    // iva goes in before ieps, the reverse of alphabetical order, so the check below shows that
    // taxes too come in the order they were put.
    taxes[1].uid = u"ieps"_s;
    taxs(db).putAll(taxes);
    EXPECT_EQ(uidsOf(LocalTaxRepository(db).getTaxes()), (QStringList{u"iva"_s, u"ieps"_s}));
    std::vector<Warehouse> stores(1);
    stores[0].uid = u"w-1"_s;
    warehouses(db).putAll(stores);
    EXPECT_EQ(uidsOf(LocalWarehouseRepository(db).getWarehouses()), (QStringList{u"w-1"_s}));
    std::vector<Branch> branches(1);
    branches[0].uid = u"b-1"_s;
    branchs(db).putAll(branches);
    EXPECT_EQ(uidsOf(LocalBranchRepository(db).getBranches()), (QStringList{u"b-1"_s}));
    std::vector<PriceList> lists(1);
    lists[0].uid = u"menudeo"_s;
    priceLists(db).putAll(lists);
    EXPECT_EQ(uidsOf(LocalPriceListRepository(db).getPriceLists()), (QStringList{u"menudeo"_s}));
}
