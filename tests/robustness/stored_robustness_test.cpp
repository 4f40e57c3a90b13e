/*
 * Feeds damaged documents to the code that reads local data back, and fails on every fault the
 * feeding reports. Each source of data becomes a Reader: a name, valid seeds, a function that
 * handles one document, and a number of documents. For database collections, a sample built from a
 * seed is stored, and raw SQL then swaps the text of one JSON column before the record is loaded
 * through the normal store. The other tests put the text into a preferences file, a secrets file
 * or single preference keys. All of them end in expectNoFaults, which also demands that enough
 * documents were read.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/models/inventory_adjustment_schema.h"
#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/models/purchase_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/transfer_schema.h"
#include "app/models/user_schema.h"
#include "app/providers/enterprise_provider.h"
#include "app/repositories/company_storage.h"
#include "app/services/api_service.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "platform/store/database.h"
#include "robustness_helpers.h"
#include "seed_helpers.h"
#include "tests/support/run_task.h"

using robustness::Reader;

namespace {

// A damaged or hostile value in one JSON column of a stored record, as an older version, a
// disk error or another program could leave it.
void storeColumnText(store::Database &db, const store::CollectionSchema &schema,
                     const QString &column, const qint64 id, const QByteArray &text)
{
    // Table and column names cannot be bound as SQL parameters, so they are quoted into the
    // statement, while the text and the id are bound. The names must therefore come from the
    // schema.
    const QByteArray sql = "UPDATE \"" + schema.name.toUtf8() + "\" SET \"" + column.toUtf8() +
                           "\" = ?1 WHERE id = ?2";
    sqlite3_stmt *statement = nullptr;
    // ASSERT_EQ leaves only this helper when it fails; the caller carries on and reads the column
    // as it was.
    ASSERT_EQ(sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &statement, nullptr), SQLITE_OK);
    // The explicit length lets zero bytes inside the document reach the column instead of ending
    // it, and SQLITE_TRANSIENT makes SQLite take its own copy of the bytes.
    sqlite3_bind_text(statement, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 2, id);
    // SQLITE_DONE is also the result when no row has this id, so the id has to be the one that put
    // returned.
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
}

// Returns the column exactly as the store wrote it. A missing row, a NULL or a value that is not
// text all give an empty array, which the caller replaces with a minimal document.
QByteArray columnText(store::Database &db, const store::CollectionSchema &schema,
                      const QString &column, const qint64 id)
{
    const QByteArray sql =
        "SELECT \"" + column.toUtf8() + "\" FROM \"" + schema.name.toUtf8() + "\" WHERE id = ?1";
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &statement, nullptr);
    sqlite3_bind_int64(statement, 1, id);
    QByteArray text;
    // The type is asked before the text, because sqlite3_column_text may convert the value and
    // change what the type call reports. The bytes are copied into the array here, since the
    // pointer is no longer valid after the statement is finalized.
    if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) == SQLITE_TEXT)
        text = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)),
                          sqlite3_column_bytes(statement, 0));
    sqlite3_finalize(statement);
    return text;
}

// One reader per JSON column of T's collection: the sample stored, the column's text replaced
// by the document, the record read back, copied, written again and put in its server form.
template <class T>
std::vector<Reader> storedColumnReaders(const std::shared_ptr<store::Database> &db, const T &sample)
{
    // The functions built below hold a reference to this schema and run after this template has
    // returned, so schema() must give an object that outlives them. The database is held by shared
    // pointer and the id and column by copy for the same reason.
    const store::CollectionSchema &schema = store::StoreAdapter<T>::schema();
    std::vector<Reader> readers;
    for (const store::PropertyDef &property : schema.properties) {
        // Only columns whose value is stored as JSON are of interest; scalar columns have no
        // document to damage.
        if (property.type != store::PropertyType::Object &&
            property.type != store::PropertyType::ObjectList &&
            property.type != store::PropertyType::TextList)
            continue;
        const QString column = property.name;
        // A record of its own for each column, so that a value left broken in one column does
        // not refuse the seeds of the next.
        T record = sample;
        record.uid += u'-' + column;
        // The row id ties the reader to its own record: every later document is written to and
        // read from this row.
        const qint64 id = db->collection<T>().put(record);
        // The seed is the store's own output rather than the server's JSON, so the damage starts
        // from the form the column really has. When the sample left the column empty, an empty
        // object or list of the matching kind stands in, so there is still valid JSON to start
        // from.
        QByteArray seed = columnText(*db, schema, column, id);
        if (seed.isEmpty())
            seed = property.type == store::PropertyType::Object ? "{}" : "[]";
        readers.push_back({(schema.name + u'_' + column).toStdString(),
                           {seed},
                           [db, id, column, &schema](const QByteArray &text) {
                               // Each run begins by overwriting the column, so it does not matter
                               // whether the previous run stopped at an exception or got as far as
                               // the final put, which rewrites the column in the store's form.
                               storeColumnText(*db, schema, column, id, text);
                               auto records = db->collection<T>();
                               // The value is demanded, not tested: the row was put above, so an
                               // absent record would be an error and not an acceptable answer.
                               T read = records.get(id).value();
                               json::dump(T(read).toJson());
                               records.put(read);
                           },
                           1500});
    }
    return readers;
}

// Runs one reader over its documents and reports each fault as a separate non-fatal failure, so
// one bad document does not hide the others or the readers that follow.
void expectNoFaults(const Reader &reader)
{
    const robustness::Outcome outcome = robustness::feed(reader);
    for (const std::string &fault : outcome.faults)
        ADD_FAILURE() << reader.name << ": " << fault;
    // Guards against an empty success: a reader that refused everything could otherwise pass
    // without a fault. For 1500 documents the integer division gives 75, so at least 76 must be
    // read.
    EXPECT_GT(outcome.read, reader.documents / 20) << reader.name;
}

// The collections with JSON columns, each with a full sample record.
std::vector<Reader> storedReaders(const std::string &collection,
                                  const std::shared_ptr<store::Database> &db)
{
    using robustness::serverJson;
    namespace seeds = robustness::seeds;
    if (collection == "Product")
        return storedColumnReaders(db, Product::fromJson(serverJson(seeds::kProduct)));
    // The product uid is passed beside the JSON, which does not contain it. The two prices come as
    // a string and as a number, and only the second has a quantity threshold.
    if (collection == "ProductPresentation")
        return storedColumnReaders(
            db, ProductPresentation::fromJson(
                    QStringLiteral("P1"),
                    serverJson(R"({"uid":"PR1","nombre":"Caja","factor_conversion":"12",
                        "priceListPrices":[{"priceListId":"menudeo","price":"250"},
                                           {"priceListId":"mayoreo","price":230.5,
                                            "applyAfterQuantity":"6"}]})")));
    if (collection == "Sale")
        return storedColumnReaders(db, Sale::fromJson(serverJson(seeds::kSale)));
    if (collection == "Purchase")
        return storedColumnReaders(db, Purchase::fromJson(serverJson(seeds::kPurchase)));
    if (collection == "Transfer")
        return storedColumnReaders(db, Transfer::fromJson(serverJson(seeds::kTransfer)));
    if (collection == "InventoryAdjustment")
        return storedColumnReaders(db,
                                   InventoryAdjustment::fromJson(serverJson(seeds::kAdjustment)));
    // Every name not matched above ends here as a User, so a name added to the parameter list
    // needs its own branch, or it would silently repeat the user columns.
    User user;
    user.uid = QStringLiteral("U1");
    user.name = QStringLiteral("Ana");
    user.email = QStringLiteral("ana@tienda.mx");
    user.permissions = {QStringLiteral("usuarios.pos_vender"), QStringLiteral("usuarios.caja")};
    return storedColumnReaders(db, user);
}

// The parameter is the collection name that storedReaders compares; the fixture itself holds no
// state, so each collection builds its own directory and database in the test body.
class StoredColumns : public ::testing::TestWithParam<std::string>
{};

TEST_P(StoredColumns, GiveARecordOrTheProjectsError)
{
    // A fixed zone makes conversions between UTC and local time give the same result on every
    // machine. tzset makes the C library take up the new value, and both calls come before any
    // sample is parsed. The setting stays for the rest of the process.
    qputenv("TZ", "America/Mexico_City");
    tzset();
    // Declared before the database and the readers, so it is destroyed last, after the readers
    // have released their shared pointers and the database can close its files.
    QTemporaryDir dir;
    // All seven schemas are registered whichever collection is under test, so a collection added
    // to storedReaders has to be listed here too.
    const std::shared_ptr<store::Database> db = store::Database::open(
        dir.path(), QStringLiteral("robustez"),
        {&store::StoreAdapter<Product>::schema(),
         &store::StoreAdapter<ProductPresentation>::schema(), &store::StoreAdapter<Sale>::schema(),
         &store::StoreAdapter<Purchase>::schema(), &store::StoreAdapter<Transfer>::schema(),
         &store::StoreAdapter<InventoryAdjustment>::schema(),
         &store::StoreAdapter<User>::schema()});
    // Thousands of commits: the test does not need them on the disk.
    sqlite3_exec(db->handle(), "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    const std::vector<Reader> readers = storedReaders(GetParam(), db);
    // A collection without JSON columns would give no readers, and the loop below would then pass
    // without checking anything.
    ASSERT_FALSE(readers.empty());
    for (const Reader &reader : readers)
        expectNoFaults(reader);
}

// The parameter doubles as the test name, as in
// Robustness/StoredColumns.GiveARecordOrTheProjectsError/Sale, so names must be unique and made of
// letters and digits that GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Robustness, StoredColumns,
                         ::testing::Values("Product", "ProductPresentation", "Sale", "Purchase",
                                           "Transfer", "InventoryAdjustment", "User"),
                         [](const auto &info) { return info.param; });

TEST(StoredValues, PreferencesFileIsReadOrKeptAside)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    // The last seed entry is a list kept as text inside a string, so its quotes are escaped once
    // more; the raw literal passes those backslashes to the JSON unchanged.
    expectNoFaults({"preferences_file",
                    {R"({"theme_mode":"dark","sync_device_uid":"d-1","printer_width":80,
                         "ratio":1.5,"flags":["a","b"],"enabled":true,
                         "enterprise_units_v1":"[{\"key\":\"kg\",\"name\":\"Kilo\"}]"})"},
                    [&path](const QByteArray &text) {
                        QFile file(path);
                        // Truncate keeps the tail of a longer earlier document from surviving
                        // behind a shorter one. On failure the assertion leaves only this lambda.
                        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                        file.write(text);
                        // Closing flushes the buffered bytes, so the Preferences object made next
                        // finds the complete document on disk.
                        file.close();
                        const Preferences preferences(path);
                        // Keys are taken from the object itself, so whatever entries came through
                        // the damage are looked up, not just those of the seed.
                        for (const QString &key : preferences.keys())
                            preferences.get(key);
                    },
                    1500});
}

TEST(StoredValues, SecretsFileIsReadOrKeptAside)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("secure.json"));
    expectNoFaults({"secrets_file",
                    {R"({"api_access_token":"a.b.c","api_refresh_token":"d.e.f",
                         "api_company_name":"mi_tienda"})"},
                    [&path](const QByteArray &text) {
                        QFile file(path);
                        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                        file.write(text);
                        file.close();
                        // A new store for each document starts without values remembered from the
                        // one before, and the file is closed first so that its bytes are in place.
                        FileSecureStore secrets(path);
                        runTask(secrets.read(ApiService::kAccessTokenKey));
                    },
                    1500});
}

// The business settings kept as JSON text in the company's preferences.
TEST(StoredValues, SettingsListsInPreferencesAreReadOrSkipped)
{
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("preferences.json")));
    const auto db = store::Database::open(dir.path(), QStringLiteral("empresa"),
                                          {&store::StoreAdapter<Product>::schema()});
    FileSecureStore secrets(dir.filePath(QStringLiteral("secure.json")));
    // The base URL points to the local machine, so a request made during init would not leave it.
    ApiService api(QStringLiteral("http://127.0.0.1:9"), secrets, preferences);
    // The keys stand in the same order as the seven seeds below; keep both lists aligned when
    // adding a setting.
    const QString keys[] = {
        EnterpriseProvider::kPaymentMethodsKey,         EnterpriseProvider::kUnitsKey,
        EnterpriseProvider::kProductionRecipesKey,      EnterpriseProvider::kHiddenModulesKey,
        EnterpriseProvider::kSeededBusinessTypesKey,    EnterpriseProvider::kDoctorsKey,
        EnterpriseProvider::kPrescriptionProductIdsKey,
    };
    // Lives outside the lambda and is captured by reference, so it counts across calls. Calls 0 to
    // 6 take the seven keys in order and call 7 returns to the first. The choice follows the call
    // count, not the seed a document came from.
    std::size_t turn = 0;
    expectNoFaults(
        {"settings_lists",
         {R"([{"key":"efectivo","name":"Efectivo","iconKey":"cash","isActive":true}])",
          R"([{"key":"kg","name":"Kilogramo","symbol":"kg","isActive":true}])",
          R"([{"productId":"P1","productName":"Pan","yield":12,
               "ingredients":[{"productId":"P2","name":"Harina","quantity":0.5}]}])",
          R"(["/ventas","/reportes"])", R"(["farmacia","abarrotes"])",
          R"([{"uid":"D1","nombre":"Dra. Ruiz","cedula_profesional":"123"}])", R"(["P1","P2"])"},
         [&](const QByteArray &text) {
             const QString &key = keys[turn++ % std::size(keys)];
             // Unlike the file tests, the document passes through QString, so bytes that are not
             // valid UTF-8 become replacement characters before the provider sees them.
             preferences.setString(key, QString::fromUtf8(text));
             // The provider is built after the key is set and is new on each call, so init works
             // from the current text and not from lists loaded earlier.
             EnterpriseProvider enterprise(*db, preferences, api);
             runTask(enterprise.init());
             preferences.remove(key);
         },
         800});
}

TEST(StoredValues, CompanyDatabaseListIsReadOrRefused)
{
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("preferences.json")));
    // The active company must be one named in the seed, where mi_tienda maps to default; otherwise
    // even the undamaged list would have no entry for it.
    preferences.setString(CompanyStorage::kLocalDatabaseCompanyKey, QStringLiteral("mi_tienda"));
    expectNoFaults({"company_dbs",
                    {R"({"mi_tienda":"default","otra":"emp_otra"})"},
                    [&preferences](const QByteArray &text) {
                        preferences.setString(CompanyStorage::kCompanyDbsKey,
                                              QString::fromUtf8(text));
                        // The returned name is dropped, since a damaged list has no expected
                        // answer; what counts is how the call ends. The next call overwrites the
                        // same key, so nothing needs removing.
                        CompanyStorage::dbNameActiva(preferences);
                    },
                    1500});
}

} // namespace
