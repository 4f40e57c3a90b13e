/*
 * Opens real SQLite databases in a temporary folder to check how the store service chooses, opens,
 * cleans and switches them. The fixture gives each test its own preferences file and database
 * folder, so what a test writes first, be it preferences, rows or a junk file, is what the service
 * then meets. Results are read back through the handle from store(), which is null before the
 * first opening.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include "app/models/price_list_schema.h"
#include "app/repositories/local_store_service.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"

using namespace Qt::StringLiterals;

namespace {

class LocalStoreServiceTest : public testing::Test
{
protected:
    // Declaration order matters: prefs and folder take their paths from dir, and service is built
    // from both. Destruction runs the other way, so the temporary folder goes last, after the
    // service.
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(u"preferences.json"_s)};
    QString folder = dir.filePath(u"Documents"_s);
    LocalStoreService service{prefs, folder};
};

PriceList priceList(const QString &uid, std::optional<QString> syncStatus)
{
    PriceList list;
    list.uid = uid;
    list.name = uid;
    list.syncStatus = std::move(syncStatus);
    return list;
}

QStringList priceListUids(store::Database &db)
{
    QStringList uids;
    for (const PriceList &list : priceLists(db).query().findAll())
        uids.append(list.uid);
    return uids;
}

} // namespace

TEST(LocalStoreSchemas, OpensTheTwentyTwoCollectionsInTheirFixedOrder)
{
    QStringList names;
    for (const store::CollectionSchema *schema : LocalStoreService::_schemas())
        names.append(schema->name);
    EXPECT_EQ(names, (QStringList{u"Product"_s, u"ProductPresentation"_s, u"Customer"_s,
                                  u"Sale"_s, u"User"_s, u"Branch"_s, u"Tax"_s, u"Supplier"_s,
                                  u"Warehouse"_s, u"PriceList"_s, u"Purchase"_s, u"Transfer"_s,
                                  u"InventoryAdjustment"_s, u"StockMovement"_s,
                                  u"CashRegister"_s, u"CashCut"_s, u"CashMovement"_s,
                                  u"AuditLog"_s, u"CustomerPayment"_s, u"Category"_s,
                                  u"UnidadMedida"_s, u"Doctor"_s}));
}

TEST_F(LocalStoreServiceTest, InitOnAFreshDeviceOpensDefaultInTheFolder)
{
    EXPECT_EQ(service.store(), nullptr);
    service.init();
    ASSERT_NE(service.store(), nullptr);
    EXPECT_EQ(service.store()->name(), u"default"_s);
    EXPECT_TRUE(QFileInfo(service.store()->path()).absolutePath() == QFileInfo(folder).absoluteFilePath());
    EXPECT_EQ(service.epoca(), 0);
    EXPECT_FALSE(service.cambioEmpresaPendiente());
}

TEST_F(LocalStoreServiceTest, InitOpensTheActiveCompanysMappedDatabase)
{
    // company_dbs maps a company id to a database name and local_database_company picks the id, so
    // b leads to emp_b. Both must be set before init().
    prefs.setString(u"company_dbs"_s, uR"({"a":"default","b":"emp_b"})"_s);
    prefs.setString(u"local_database_company"_s, u"b"_s);
    service.init();
    EXPECT_EQ(service.store()->name(), u"emp_b"_s);
}

TEST_F(LocalStoreServiceTest, OpeningRemovesOnlyUnsynchronisedMenudeoAndMayoreo)
{
    {
        // These handles live in an inner block, so both are closed before the service opens the
        // same files.
        auto db = store::Database::open(folder, u"default"_s, LocalStoreService::_schemas());
        // Of the three, the pending menudeo goes; mayoreo is synchronised, and otra is neither of
        // the two names.
        std::vector<PriceList> lists = {priceList(u"menudeo"_s, u"pendiente"_s),
                                        priceList(u"mayoreo"_s, u"sincronizado"_s),
                                        priceList(u"otra"_s, u"pendiente"_s)};
        priceLists(*db).putAll(lists);
        auto other = store::Database::open(folder, u"emp_x"_s, LocalStoreService::_schemas());
        // A missing status counts as unsynchronised, and so does Sincronizado with a capital,
        // because the status is compared case-sensitively: both rows go.
        std::vector<PriceList> more = {priceList(u"mayoreo"_s, std::nullopt),
                                       priceList(u"menudeo"_s, u"Sincronizado"_s)};
        priceLists(*other).putAll(more);
    }
    service.abrir(u"default"_s);
    EXPECT_EQ(priceListUids(*service.store()), (QStringList{u"mayoreo"_s, u"otra"_s}));
    service.abrir(u"emp_x"_s);
    EXPECT_TRUE(priceListUids(*service.store()).isEmpty());
}

TEST_F(LocalStoreServiceTest, ReopeningReusesTheInstanceAndCleansAgain)
{
    service.abrir(u"default"_s);
    store::Database *first = service.store();
    service.abrir(u"emp_b"_s);
    // The row is written through the first handle while emp_b is active, so it disappears only if
    // abrir() also cleans a database it already holds.
    PriceList stale = priceList(u"menudeo"_s, u"pendiente"_s);
    priceLists(*first).put(stale);

    service.abrir(u"default"_s);
    EXPECT_EQ(service.store(), first);
    EXPECT_TRUE(priceListUids(*first).isEmpty());
}

TEST_F(LocalStoreServiceTest, AFileThatIsNotADatabaseFailsAndKeepsTheHandle)
{
    service.abrir(u"default"_s);
    store::Database *before = service.store();
    // QFile creates no directories; opening default beforehand has made the folder, and gives the
    // service a handle to keep.
    QFile junk(QDir(folder).filePath(u"emp_b.sqlite"_s));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_THROW(service.abrir(u"emp_b"_s), LocalStoreError);
    EXPECT_EQ(service.store(), before);
}

TEST_F(LocalStoreServiceTest, TheEpochDoesNotMoveWithoutAPendingSwitch)
{
    QSignalSpy spy(&service, &LocalStoreService::epocaChanged);
    service.reiniciarSiCambioEmpresa();
    EXPECT_EQ(service.epoca(), 0);
    EXPECT_EQ(spy.count(), 0);
}
