/*
 * Builds catalogue objects for the tests and gives each test its own store in a temporary folder,
 * under a fixed time zone and clock. SetUp() sets zone and clock before opening the store; put()
 * then fills it through the product repository, and hideTable() makes a collection fail by
 * renaming its SQL table. TearDown() removes the test clock.
 */
#include "catalog_test_helpers.h"

#include <ctime>

#include <sqlite3.h>

#include "app/repositories/product_repository.h"
#include "platform/core/clock.h"

using namespace Qt::StringLiterals;

namespace catalogtest {

DateTime fixedNow()
{
    return DateTime::local(2025, 6, 10, 12, 0);
}

Product product(const QString &uid, const QString &name,
                const std::vector<std::pair<QString, double>> &balances)
{
    Product p;
    p.uid = uid;
    p.name = name;
    for (const auto &[warehouse, quantity] : balances)
        p.stockBalances.push_back(WarehouseStock{warehouse, quantity});
    return p;
}

ProductLot lot(const QString &warehouse, const std::optional<QString> &code, const double quantity,
               const std::optional<DateTime> &expiry)
{
    ProductLot l;
    l.warehouseId = warehouse;
    l.lotCode = code;
    l.quantity = quantity;
    l.expirationDate = expiry;
    return l;
}

ProductPresentation presentation(const QString &uid, const QString &productUid,
                                 const std::optional<QString> &barcode, const bool isDefault)
{
    ProductPresentation p;
    p.uid = uid;
    p.productUid = productUid;
    // The uid doubles as the name, so a test needs only one string to recognise a presentation.
    p.nombre = uid;
    p.barcode = barcode;
    p.esPredeterminada = isDefault;
    return p;
}

void CatalogFixture::SetUp()
{
    // The zone must come first: fixedNow() means 12:00 local time, and tzset() makes the C library
    // take up the new TZ before that is turned into an instant.
    qputenv("TZ", "America/Mexico_City");
    tzset();
    const qint64 now = fixedNow().microsecondsSinceEpoch();
    Clock::setForTesting([now] { return now; });
    ASSERT_TRUE(dir.isValid());
    preferences = std::make_unique<Preferences>(dir.filePath(u"preferences.json"_s));
    localStore = std::make_unique<LocalStoreService>(*preferences, dir.path());
    localStore->init();
    ASSERT_NE(localStore->store(), nullptr);
}

void CatalogFixture::TearDown()
{
    Clock::setForTesting(nullptr);
}

void CatalogFixture::put(const std::vector<Product> &products,
                         const std::vector<ProductPresentation> &presentations)
{
    LocalProductRepository repository(db());
    for (const Product &p : products)
        repository.saveProduct(p);
    // The repository replaces a product's whole list at once, so rows are grouped by owner first.
    // Owners A, B, A give two calls: A with two rows, then B with one.
    std::vector<QString> owners;
    for (const ProductPresentation &p : presentations) {
        if (std::find(owners.begin(), owners.end(), p.productUid) == owners.end())
            owners.push_back(p.productUid);
    }
    for (const QString &owner : owners) {
        std::vector<ProductPresentation> mine;
        for (const ProductPresentation &p : presentations) {
            if (p.productUid == owner)
                mine.push_back(p);
        }
        repository.replacePresentationsForProduct(owner, mine);
    }
}

void CatalogFixture::hideTable(const QString &collection, const bool hidden)
{
    // Hiding renames X to X_hidden and showing reverses it, so calls must alternate: hiding twice
    // finds no table X and fails the assertion.
    const QByteArray name = collection.toUtf8();
    const QByteArray from = hidden ? name : name + "_hidden";
    const QByteArray to = hidden ? name + "_hidden" : name;
    const QByteArray sql = "ALTER TABLE \"" + from + "\" RENAME TO \"" + to + "\"";
    char *error = nullptr;
    const int rc = sqlite3_exec(db().handle(), sql.constData(), nullptr, nullptr, &error);
    ASSERT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
}

} // namespace catalogtest
