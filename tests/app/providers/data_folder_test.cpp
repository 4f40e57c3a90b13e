/*
 * Logs in, saves a sale locally and runs a full sync against a fake server, with the preferences,
 * the secure store and the databases all placed under one temporary data folder, then checks the
 * permission bits of what was written there. The steps depend on each other: the login comes
 * before the store is fetched for the sale, and the sale is saved before the sync that uploads it.
 * The walk comes last, while the store is still open, because it also expects the -wal and -shm
 * files of the database.
 */
#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include "app/models/branch_schema.h"
#include "app/models/product_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/providers/auth_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/sale_repository.h"
#include "app/services/api_service.h"
#include "app/services/connectivity_service.h"
#include "app/services/connectivity_source.h"
#include "app/services/push_notification_service.h"
#include "app/services/sync/sync_service.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "platform/store/database.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

using namespace std::chrono_literals;

namespace {

const QString kDataFolderEmail = QStringLiteral("ana@tienda.mx");
const QString kDataFolderPassword = QStringLiteral("S3creta-Clave");

// Reports wifi at once, so the sync does not depend on the network state of the machine that runs
// the test.
class DataFolderOnline final : public ConnectivitySource
{
public:
    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override
    {
        co_return QList<ConnectionKind>{ConnectionKind::wifi};
    }
};

// Another account on the computer reads nothing of a company: after a login and a sale pushed
// to the server, nothing under the data folder has a group or other permission bit, under the
// umask of a usual desktop session.
TEST(DataFolder, EverythingUnderItIsTheUsersAloneAfterALoginAndASale)
{
    // With 022 a file created with the usual 0666 ends as 0644, readable by others, so code that
    // does not ask for a narrower mode fails the check below. The mask belongs to the whole
    // process, hence the saved value.
    const mode_t previousUmask = ::umask(022);
    QTemporaryDir home;
    // QTemporaryDir creates only the parent. This folder does not exist yet, so its own mode also
    // comes from the code under test.
    const QString data = home.filePath(QStringLiteral("Velmora"));

    FakeVendorServer server;
    ASSERT_TRUE(server.listen());
    server.addUser(QStringLiteral("Mi Tienda"), QStringLiteral("mi_tienda"), kDataFolderEmail, kDataFolderPassword);
    server.serveSync();

    Preferences preferences(data + QStringLiteral("/preferences.json"));
    FileSecureStore secrets(data + QStringLiteral("/secure_store.json"));
    LocalStoreService localStore(preferences, data + QStringLiteral("/bases"));
    localStore.init();
    ApiService api(server.baseUrl(), secrets, preferences);
    api.setTimeouts({kTestPatience, kTestPatience});
    PushNotificationService notices(api);
    {
        // The provider is built on the store current at this point, and the block ends its life
        // before the store is fetched again below.
        AuthProvider auth(*localStore.store(), preferences, api, localStore, nullptr, &notices);
        ASSERT_TRUE(waitUntil([&auth] { return !auth.isLoading(); }));
        ASSERT_TRUE(runTask(auth.login(kDataFolderEmail, kDataFolderPassword, QStringLiteral("Mi Tienda"))));
    }
    localStore.reiniciarSiCambioEmpresa();
    store::Database &db = *localStore.store();

    Branch branch;
    branch.uid = QStringLiteral("suc-01");
    branch.name = QStringLiteral("Centro");
    branch.defaultWarehouseId = QStringLiteral("alm-1");
    branchs(db).put(branch);
    Warehouse warehouse;
    warehouse.uid = QStringLiteral("alm-1");
    warehouse.name = QStringLiteral("Principal");
    warehouse.branchId = QStringLiteral("suc-01");
    warehouses(db).put(warehouse);
    Product product;
    product.uid = QStringLiteral("p1");
    product.name = QStringLiteral("Café");
    product.stockBalances = {
        WarehouseStock{.warehouseId = QStringLiteral("alm-1"), .quantity = 10}};
    products(db).put(product);
    CartItem line;
    line.productId = QStringLiteral("p1");
    line.presentationId = QStringLiteral("p1-pz");
    line.productName = QStringLiteral("Café");
    // 25 each times a quantity of 2 gives the 50 used for both subtotal and total.
    line.productPrice = 25;
    line.quantity = 2;
    Sale ticket;
    ticket.uid = QStringLiteral("v1");
    ticket.date = DateTime::now();
    ticket.items = {line};
    ticket.subtotal = 50;
    ticket.total = 50;
    ticket.branchId = QStringLiteral("suc-01");
    ticket.syncStatus = QStringLiteral("pendiente");
    LocalSaleRepository(db, preferences).saveSale(ticket);

    auto *online = new DataFolderOnline;
    ConnectivityService connectivity(preferences, online);
    {
        SyncService sync(api, connectivity, localStore, preferences);
        runTask(sync.sincronizarTodo());
    }
    // Without this the walk could pass on a folder that the upload of a sale had never touched.
    ASSERT_TRUE(server.salesKept().contains(QStringLiteral("v1")));

    QStringList seen;
    // Hidden and System are needed because the iterator would otherwise skip dot files and broken
    // links, and a wrong mode there would go unseen.
    QDirIterator walk(data, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        struct stat info = {};
        // lstat looks at a link itself and not at its target.
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
        // 077 keeps the group and other bits: 0600 leaves 0, while 0644 leaves 044 and fails.
        EXPECT_EQ(info.st_mode & 077, 0u) << path.toStdString() << " " << std::oct << info.st_mode;
        seen << path.mid(data.size() + 1);
    }
    // The iterator yields only what lies inside the folder, so the folder is checked by itself,
    // and for exactly 0700.
    struct stat top = {};
    ::stat(QFile::encodeName(data).constData(), &top);
    EXPECT_EQ(top.st_mode & 0777, 0700u);
    // The walk saw the files of the report.
    for (const QString &expected :
         {QStringLiteral("preferences.json"), QStringLiteral("secure_store.json"),
          db.path().mid(data.size() + 1), db.path().mid(data.size() + 1) + QStringLiteral("-wal"),
          db.path().mid(data.size() + 1) + QStringLiteral("-shm")})
        EXPECT_TRUE(seen.contains(expected))
            << expected.toStdString() << " in " << seen.join(u' ').toStdString();
    ::umask(previousUmask);
}

} // namespace
