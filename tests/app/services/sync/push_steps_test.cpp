// The settings step and the push steps, each against the fake server: the request as sent and
// what the device keeps afterwards.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QSignalSpy>

#include "app/models/audit_log.h"
#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_movement_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/category_schema.h"
#include "app/models/customer_payment.h"
#include "app/models/customer_schema.h"
#include "app/models/inventory_adjustment_schema.h"
#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/models/purchase_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/stock_movement.h"
#include "app/models/stock_movement_schema.h"
#include "app/models/tax_schema.h"
#include "app/models/transfer_schema.h"
#include "app/providers/enterprise_provider.h"
#include "platform/core/digest.h"
#include "sync_test_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;

namespace {

// Lists the keys in the order the object holds them, so comparing the result with a list checks
// the order of the request as well as its content.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (const auto &[key, value] : object.items())
        keys.append(QString::fromStdString(key));
    return keys;
}

// Gives nullopt when no record has the uid. Tests that dereference the result directly rely on the
// record being there, and each call reads the database afresh, so it shows what the last run
// stored.
template <class T> std::optional<T> byUid(store::Database &db, const QString &uid)
{
    auto query = db.collection<T>().query();
    return query.equalTo(u"uid", uid).findFirst();
}

// Base of the step tests: each starts logged in, stores local records or settings, scripts the
// fake server where needed, and then compares the request bodies and the stored state after
// runSync().
class PushSteps : public synctest::SyncTest
{
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        login();
    }
    // Returns the body of the latest POST to the path, or a null Json when there was none. After
    // several runs, the earlier requests are hidden by the last one.
    Json lastBody(const QString &path)
    {
        const QList<FakeRequest> sent = server.requestsTo("POST", path);
        return sent.isEmpty() ? Json() : sent.last().json();
    }
};

// --- company settings ------------------------------------------------------------------------

TEST_F(PushSteps, ServerSettingsAreTakenWhenNewerWithTheirTypeRulesAndThenLeftAlone)
{
    // Each value tries one type rule. The text "abc" is no number and leaves 0.1, and "20.50" is
    // read as 20.5. The fractional 7.5 days and the text "true" are not stored at all, and the
    // list of units is kept as JSON text.
    server.setSettings({{"business_type", "abarrotes"},
                        {"loyalty_points_per_currency", "abc"},
                        {"apartado_dias", 7.5},
                        {"apartado_anticipo_minimo_pct", "20.50"},
                        {"compras_actualizan_costo", "true"},
                        {"units", Json::array({{{"key", "H87"}}})},
                        {"actualizado_en", "v1"}});
    // The run announces what it replaced, for the state objects to read it again.
    QSignalSpy replaced(&sync(), &SyncService::ajustesCambiaron);
    runSync();
    EXPECT_EQ(replaced.count(), 1);
    EXPECT_EQ(prefs->getString(u"enterprise_business_type"_s), u"abarrotes"_s);
    EXPECT_EQ(prefs->getDouble(u"loyalty_points_per_currency"_s), 0.1);
    EXPECT_EQ(prefs->getDouble(u"enterprise_apartado_anticipo_minimo_pct"_s), 20.5);
    EXPECT_FALSE(prefs->containsKey(u"enterprise_apartado_dias"_s));
    EXPECT_FALSE(prefs->containsKey(u"enterprise_compras_actualizan_costo"_s));
    EXPECT_EQ(prefs->getString(u"enterprise_units_v1"_s), uR"([{"key":"H87"}])"_s);
    // The server's "actualizado_en" is stored as the mark that the next run compares with.
    EXPECT_EQ(prefs->getString(u"enterprise_settings_last_sync"_s), u"v1"_s);

    // Same "actualizado_en": a local value stays.
    prefs->setString(u"enterprise_business_type"_s, u"farmacia"_s);
    // The server still answers "v1", equal to the stored mark, so nothing is replaced and the
    // signal count stays at 1.
    runSync();
    EXPECT_EQ(prefs->getString(u"enterprise_business_type"_s), u"farmacia"_s);
    EXPECT_EQ(replaced.count(), 1);
}

// A reward threshold beyond what a 64-bit count holds is not stored (converting it is undefined
// behaviour, after which every customer would pass the reward check); a good one is.
TEST_F(PushSteps, RewardPointsOutsideTheIntegerRangeAreNotTaken)
{
    // A value set beforehand tells "not taken" apart from "replaced by a default".
    prefs->setInt(u"loyalty_free_product_reward_points"_s, 150);
    // 250.9 is cut to 250, not rounded to 251. 1e19 lies above the largest signed 64-bit value,
    // about 9.22e18, so the local 150 stays.
    server.setSettings({{"loyalty_discount_reward_points", 250.9},
                        {"loyalty_free_product_reward_points", 1e19},
                        {"actualizado_en", "v1"}});
    runSync();
    EXPECT_EQ(prefs->getInt(u"loyalty_discount_reward_points"_s), 250);
    EXPECT_EQ(prefs->getInt(u"loyalty_free_product_reward_points"_s), 150);
    // The mark has to change to "v2", or the settings would be skipped as already known and the
    // range check would not be reached.
    server.setSettings({{"loyalty_discount_reward_points", -1e300}, {"actualizado_en", "v2"}});
    runSync();
    EXPECT_EQ(prefs->getInt(u"loyalty_discount_reward_points"_s), 250);
}

TEST_F(PushSteps, DirtySettingsAreSentInTheirOrderAndTheAnswerBecomesLocal)
{
    server.setSettings({{"business_type", "general"}});
    // The dirty flag is what makes the step send the local settings.
    prefs->setBool(EnterpriseProvider::kSettingsDirtyKey, true);
    prefs->setString(EnterpriseProvider::kBusinessTypeKey, u"ferreteria"_s);
    // Units must be a list. This is valid JSON but an object, so the "units" key is missing from
    // the body expected below.
    prefs->setString(EnterpriseProvider::kUnitsKey, uR"({"no":"lista"})"_s);
    // Text that cannot be parsed is handled differently from the units: the key is still sent,
    // with an empty list.
    prefs->setString(EnterpriseProvider::kHiddenModulesKey, u"no es json"_s);
    prefs->setString(EnterpriseProvider::kPaymentMethodsKey, uR"([{"key":"efectivo"}])"_s);
    prefs->setString(EnterpriseProvider::kCatalogosEliminadosKey, uR"({"units":["KGM"]})"_s);
    runSync();

    const Json body = lastBody(u"/api/inventario/config/"_s);
    // The comparison covers the order too, so adding or moving a key in the request means changing
    // this list.
    EXPECT_EQ(keysOf(body), QStringList({u"prices_include_tax"_s,
                                         u"allow_sale_without_stock"_s,
                                         u"easy_mode_enabled"_s,
                                         u"initial_setup_completed"_s,
                                         u"business_type"_s,
                                         u"moneda"_s,
                                         u"hidden_module_routes"_s,
                                         u"catalogos_eliminados"_s,
                                         u"payment_methods"_s,
                                         u"seeded_business_types"_s,
                                         u"loyalty_enabled"_s,
                                         u"loyalty_points_per_currency"_s,
                                         u"loyalty_discount_reward_enabled"_s,
                                         u"loyalty_discount_reward_points"_s,
                                         u"loyalty_discount_reward_amount"_s,
                                         u"loyalty_free_product_reward_enabled"_s,
                                         u"loyalty_free_product_reward_points"_s,
                                         u"loyalty_exclusive_discount_enabled"_s,
                                         u"loyalty_exclusive_discount_percent"_s,
                                         u"loyalty_exclusive_min_purchases"_s}));
    EXPECT_EQ(body["business_type"], "ferreteria");
    EXPECT_EQ(body["hidden_module_routes"], Json::array());
    EXPECT_EQ(body["catalogos_eliminados"], Json({{"units", {"KGM"}}}));
    EXPECT_EQ(prefs->getBool(EnterpriseProvider::kSettingsDirtyKey), false);
    // Once the server has taken the removed entries they are forgotten locally, so a later push
    // does not remove them again.
    EXPECT_FALSE(prefs->containsKey(EnterpriseProvider::kCatalogosEliminadosKey));
    EXPECT_EQ(prefs->getString(u"enterprise_settings_last_sync"_s),
              json::toQString(server.settings()["actualizado_en"]));
}

TEST_F(PushSteps, ASettingChangedWhileTheSettingsAreSentIsNotLostToTheAnswer)
{
    prefs->setBool(EnterpriseProvider::kSettingsDirtyKey, true);
    // This stamp tells when the settings were last changed. The handler below moves it on by five
    // seconds, together with the new value.
    prefs->setString(EnterpriseProvider::kSettingsLastModifiedKey, u"2025-06-01T10:00:00.000Z"_s);
    prefs->setString(EnterpriseProvider::kBusinessTypeKey, u"abarrotes"_s);
    // The user changes the business type while the request is on its way.
    server.route("POST", u"/api/inventario/config/"_s, [this](const FakeRequest &) {
        prefs->setString(EnterpriseProvider::kBusinessTypeKey, u"papeleria"_s);
        prefs->setString(EnterpriseProvider::kSettingsLastModifiedKey,
                         u"2025-06-01T10:00:05.000Z"_s);
        // The answer repeats the business type that was sent. Storing it would undo the change
        // made above.
        return FakeResponse::json(200, {{"business_type", "abarrotes"}, {"actualizado_en", "v2"}});
    });
    runSync();
    // The newer local value wins: the answer is not stored, the flag stays set for another send,
    // and no mark is kept.
    EXPECT_EQ(prefs->getString(EnterpriseProvider::kBusinessTypeKey), u"papeleria"_s);
    EXPECT_EQ(prefs->getBool(EnterpriseProvider::kSettingsDirtyKey), true);
    EXPECT_FALSE(prefs->containsKey(u"enterprise_settings_last_sync"_s));

    // The next run sends the change.
    server.route("POST", u"/api/inventario/config/"_s, [](const FakeRequest &request) {
        // Sends back what it received, so the answer agrees with the local settings and the flag
        // can be cleared.
        return FakeResponse::json(200, request.json());
    });
    runSync();
    EXPECT_EQ(lastBody(u"/api/inventario/config/"_s)["business_type"], "papeleria");
    EXPECT_EQ(prefs->getBool(EnterpriseProvider::kSettingsDirtyKey), false);
}

// The same while the server's newer settings are read: the unit made meanwhile is not lost to
// them, and the next run sends it.
TEST_F(PushSteps, ASettingChangedWhileTheServersSettingsAreReadIsNotOverwritten)
{
    // The settings are not dirty when the run starts, so the edit first appears while the GET is
    // being answered.
    prefs->setString(EnterpriseProvider::kUnitsKey, uR"([{"key":"H87"}])"_s);
    server.route("GET", u"/api/inventario/config/"_s, [this](const FakeRequest &) {
        prefs->setString(EnterpriseProvider::kUnitsKey, uR"([{"key":"H87"},{"key":"bulto"}])"_s);
        prefs->setBool(EnterpriseProvider::kSettingsDirtyKey, true);
        prefs->setString(EnterpriseProvider::kSettingsLastModifiedKey,
                         u"2025-06-01T10:00:05.000Z"_s);
        // This list lacks "bulto". Were it stored, the unit just made would vanish from the
        // device.
        return FakeResponse::json(
            200, {{"units", Json::array({{{"key", "H87"}}})}, {"actualizado_en", "v2"}});
    });
    runSync();
    EXPECT_EQ(prefs->getString(EnterpriseProvider::kUnitsKey),
              uR"([{"key":"H87"},{"key":"bulto"}])"_s);
    EXPECT_EQ(prefs->getBool(EnterpriseProvider::kSettingsDirtyKey), true);
    // With no mark stored, "v2" is not taken as already applied.
    EXPECT_FALSE(prefs->containsKey(u"enterprise_settings_last_sync"_s));

    server.route("POST", u"/api/inventario/config/"_s, [](const FakeRequest &request) {
        return FakeResponse::json(200, request.json());
    });
    runSync();
    // Both units arrive, which shows that the local list was sent and not the one read from the
    // server.
    EXPECT_EQ(lastBody(u"/api/inventario/config/"_s)["units"],
              Json::array({{{"key", "H87"}}, {{"key", "bulto"}}}));
    EXPECT_EQ(prefs->getBool(EnterpriseProvider::kSettingsDirtyKey), false);
}

TEST_F(PushSteps, AFailedSendKeepsTheDirtyFlagAndTheRemovedEntries)
{
    prefs->setBool(EnterpriseProvider::kSettingsDirtyKey, true);
    // A removed entry exists only in this list until the server confirms it, so a failed send must
    // not clear it.
    prefs->setString(EnterpriseProvider::kCatalogosEliminadosKey, uR"({"units":["KGM"]})"_s);
    server.enqueue("POST", u"/api/inventario/config/"_s,
                   FakeResponse::json(500, {{"detail", "Falla"}}));
    runSync();
    EXPECT_EQ(prefs->getBool(EnterpriseProvider::kSettingsDirtyKey), true);
    EXPECT_TRUE(prefs->containsKey(EnterpriseProvider::kCatalogosEliminadosKey));
    // Asserted, because the next line dereferences the optional.
    ASSERT_TRUE(sync().mensaje());
    // The message names the step before the error, so the user can tell which part of the run
    // failed.
    EXPECT_TRUE(sync().mensaje()->contains(u"ajustes de empresa: ApiException: Falla"_s));
}

// --- branches, registers, catalogues ---------------------------------------------------------

TEST_F(PushSteps, CataloguesGoTogetherAndOnlyTheAnsweredOnesAreMarked)
{
    // Neither record is given a syncStatus here: a new one counts as pending, as the check on the
    // tax after the run shows.
    Category category;
    category.uid = u"cat-pan"_s;
    category.name = u"Panadería"_s;
    categorys(db()).put(category);
    Tax tax;
    tax.uid = u"iva-8"_s;
    tax.name = u"IVA 8%"_s;
    tax.percentage = 8;
    taxs(db()).put(tax);
    // Answers for the categories alone. The tax is in the same request, but the server says
    // nothing about it.
    server.enqueue("POST", u"/api/inventario/catalogos/push/"_s,
                   FakeResponse::json(200, {{"categorias", {{"errores", Json::array()}}}}));
    runSync();

    const Json body = lastBody(u"/api/inventario/catalogos/push/"_s);
    // All seven catalogues are in the body, in this order; those with nothing pending go as empty
    // lists.
    EXPECT_EQ(keysOf(body),
              QStringList({u"almacenes"_s, u"impuestos"_s, u"proveedores"_s, u"listas_precios"_s,
                           u"categorias"_s, u"unidades_medida"_s, u"medicos"_s}));
    EXPECT_EQ(body["categorias"], Json::array({category.toJson()}));
    EXPECT_EQ(body["almacenes"], Json::array());
    EXPECT_EQ(byUid<Category>(db(), u"cat-pan"_s)->syncStatus, u"sincronizado"_s);
    // Silence is not confirmation: the tax stays pending and is offered again in the next run.
    EXPECT_EQ(byUid<Tax>(db(), u"iva-8"_s)->syncStatus, u"pendiente"_s);

    // A sub-answer without "errores" fails the step and marks nothing.
    server.enqueue("POST", u"/api/inventario/catalogos/push/"_s,
                   FakeResponse::json(200, {{"impuestos", {{"creados", 1}}}}));
    runSync();
    EXPECT_EQ(byUid<Tax>(db(), u"iva-8"_s)->syncStatus, u"pendiente"_s);
    ASSERT_TRUE(sync().mensaje());
    EXPECT_TRUE(sync().mensaje()->contains(
        u"push catálogos: ApiException: Respuesta de sincronización inválida: falta errores."_s));
}

TEST_F(PushSteps, AFailedBranchPushEndsTheRunAndAnEditedRegisterStaysPending)
{
    Branch branch;
    branch.uid = u"suc-02"_s;
    branch.name = u"Norte"_s;
    branch.syncStatus = u"pendiente"_s;
    branchs(db()).put(branch);
    CashRegister caja;
    caja.uid = u"caja-2"_s;
    caja.name = u"Caja 2"_s;
    // The register belongs to the new branch, so the server has to know the branch before the
    // register is sent.
    caja.branchId = u"suc-02"_s;
    caja.syncStatus = u"pendiente"_s;
    cashRegisters(db()).put(caja);

    server.enqueue("POST", u"/api/sucursales/sync/push/"_s,
                   FakeResponse::json(503, {{"detail", "Mantenimiento"}}));
    runSync();
    // A failed branch push stops the run before the registers are pushed and before the branches
    // are pulled.
    EXPECT_EQ(server.count("POST", u"/api/ventas/cajas/push/"_s), 0);
    EXPECT_EQ(server.count("GET", u"/api/sucursales/sync/pull/"_s), 0);
    // Here the message is the bare text of the server, without the step name that a failed
    // settings push puts before it.
    EXPECT_EQ(sync().mensaje(), u"Mantenimiento"_s);

    // The register is renamed while its push is under way.
    server.route("POST", u"/api/ventas/cajas/push/"_s, [this](const FakeRequest &) {
        // Starts from the stored record, so that put() replaces it under the same id and does not
        // add a second register.
        CashRegister renamed = *byUid<CashRegister>(db(), u"caja-2"_s);
        renamed.name = u"Caja mostrador"_s;
        cashRegisters(db()).put(renamed);
        return FakeResponse::json(200, {{"errores", Json::array()}});
    });
    runSync();
    // The queued 503 was used up by the first run, so this time the branch gets through and the
    // registers follow.
    EXPECT_EQ(byUid<Branch>(db(), u"suc-02"_s)->syncStatus, u"sincronizado"_s);
    // The server confirmed the old name. Marking the record as synced would keep the new name from
    // ever being sent.
    EXPECT_EQ(byUid<CashRegister>(db(), u"caja-2"_s)->syncStatus, u"pendiente"_s);
}

// --- products and photos ---------------------------------------------------------------------

class ProductPush : public PushSteps
{
protected:
    void SetUp() override
    {
        PushSteps::SetUp();
        images = dir.filePath(u"product_images"_s);
        QDir().mkpath(images);
        sync().setCarpetaDeImagenes(images);
    }

    // Leaves syncStatus alone, so the product is pending and goes out with the next push.
    void putProduct(const QString &uid, const QString &image)
    {
        Product product;
        product.uid = uid;
        product.name = u"Producto "_s + uid;
        product.image = image;
        products(db()).put(product);
    }

    // Returns the path so that the call can stand inside putProduct(). A half transparent fill is
    // saved as PNG, which keeps the alpha channel; the opaque one becomes a JPG.
    QString writeImage(const QString &path, const int width, const int height, const bool alpha)
    {
        QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        image.fill(alpha ? QColor(200, 30, 30, 120) : QColor(30, 120, 200));
        EXPECT_TRUE(image.save(path, alpha ? "PNG" : "JPG"));
        return path;
    }

    // Looks in the latest product push alone, and returns null when that request did not carry the
    // uid.
    Json sentProduct(const QString &uid)
    {
        const Json body = lastBody(u"/api/inventario/sync/push/"_s);
        for (const Json &product : body["productos"]) {
            if (product["uid"] == uid.toStdString())
                return product;
        }
        return nullptr;
    }

    QString images;
};

// Splits the text at its first comma: the part before it goes to type, the rest is decoded from
// base64 into an image. Text that holds no image gives a null QImage, whose size then fails the
// check of the caller.
QImage decodedDataUri(const Json &imagen, QByteArray *type)
{
    const QString text = json::toQString(imagen);
    const qsizetype comma = text.indexOf(u',');
    *type = text.left(comma).toLatin1();
    return QImage::fromData(QByteArray::fromBase64(text.mid(comma + 1).toLatin1()));
}

TEST_F(ProductPush, OnlyPhotosInTheAppsImageFolderAreShrunkAndSentInline)
{
    // A real, readable image just outside the folder, so a path sent as text cannot be explained
    // by a missing file.
    const QString outside = dir.filePath(u"otra_carpeta.jpg"_s);
    writeImage(outside, 300, 200, false);
    putProduct(u"big"_s, writeImage(images + u"/big.jpg"_s, 4000, 3000, false));
    putProduct(u"tall"_s, writeImage(images + u"/tall.jpg"_s, 3000, 4000, false));
    putProduct(u"alpha"_s, writeImage(images + u"/alpha.png"_s, 640, 480, true));
    putProduct(u"web"_s, u"https://cdn.example.mx/cafe.png"_s);
    putProduct(u"elsewhere"_s, outside);
    // The path begins with the image folder, yet the ".." leads to the file outside. Comparing the
    // start of the text would not be enough; the path has to be resolved first.
    putProduct(u"escape"_s, images + u"/../otra_carpeta.jpg"_s);
    putProduct(u"gone"_s, images + u"/no_existe.jpg"_s);
    runSync();

    QByteArray type;
    const QImage big = decodedDataUri(sentProduct(u"big"_s)["imagen"], &type);
    EXPECT_EQ(type, "data:image/jpeg;base64");
    // The longer side is brought to 800 and the ratio kept: 4000 x 3000 is divided by 5 and gives
    // 800 x 600. The tall photo gives 600 x 800 in the same way.
    EXPECT_EQ(big.size(), QSize(800, 600));
    EXPECT_EQ(decodedDataUri(sentProduct(u"tall"_s)["imagen"], &type).size(), QSize(600, 800));
    const QImage alpha = decodedDataUri(sentProduct(u"alpha"_s)["imagen"], &type);
    EXPECT_EQ(type, "data:image/png;base64");
    // An image already below 800 is not enlarged, and one with transparency stays PNG, as JPEG
    // would lose it.
    EXPECT_EQ(alpha.size(), QSize(640, 480));
    EXPECT_TRUE(alpha.hasAlphaChannel());
    // Any other path goes as the text it is; no file outside the folder is read.
    EXPECT_EQ(sentProduct(u"web"_s)["imagen"], "https://cdn.example.mx/cafe.png");
    EXPECT_EQ(sentProduct(u"elsewhere"_s)["imagen"], outside.toStdString());
    EXPECT_EQ(sentProduct(u"escape"_s)["imagen"],
              (images + u"/../otra_carpeta.jpg"_s).toStdString());
    EXPECT_EQ(sentProduct(u"gone"_s)["imagen"], (images + u"/no_existe.jpg"_s).toStdString());
    // Not even the missing file is reported as an error: its path is sent and the product is
    // marked as synced.
    EXPECT_EQ(sync().mensaje(), std::nullopt);
    EXPECT_EQ(byUid<Product>(db(), u"big"_s)->syncStatus, u"sincronizado"_s);
}

TEST_F(ProductPush, AnUnreadablePhotoDoesNotHoldBackTheOtherProducts)
{
    // A folder where the file should be: it exists and cannot be read as a file.
    QDir().mkpath(images + u"/roto.jpg"_s);
    putProduct(u"roto"_s, images + u"/roto.jpg"_s);
    putProduct(u"bien"_s, QString());
    runSync();

    // The product is still sent, with the path in place of the photo, so one bad file does not
    // stop the batch.
    EXPECT_EQ(sentProduct(u"roto"_s)["imagen"], (images + u"/roto.jpg"_s).toStdString());
    EXPECT_EQ(byUid<Product>(db(), u"roto"_s)->syncStatus, u"sincronizado"_s);
    EXPECT_EQ(byUid<Product>(db(), u"bien"_s)->syncStatus, u"sincronizado"_s);
    ASSERT_TRUE(sync().mensaje());
    // Counts the text instead of looking for it, so a warning given twice would fail.
    EXPECT_EQ(sync().mensaje()->count(u"no se pudo leer la foto de Producto roto"_s), 1);

    runSync();
    // The count covers both runs. Both products were marked in the first, so the second has none
    // to send and also clears the old warning.
    EXPECT_EQ(server.count("POST", u"/api/inventario/sync/push/"_s), 1);
    EXPECT_EQ(sync().mensaje(), std::nullopt);
}

TEST_F(ProductPush, InlinePhotosCutTheBatchAndPresentationsTravelWithTheirProduct)
{
    // The prefix has 23 characters, so each photo is exactly 700000 long. Two make 1400000 and fit
    // in one request; a third would make 2100000, which is more than a batch takes.
    const QString photo = u"data:image/jpeg;base64,"_s + QString(700000 - 23, u'A');
    for (const QString &uid : {u"f1"_s, u"f2"_s, u"f3"_s})
        putProduct(uid, photo);
    putProduct(u"plain"_s, QString());
    ProductPresentation inactive;
    inactive.uid = u"f1-caja"_s;
    inactive.productUid = u"f1"_s;
    inactive.nombre = u"Caja"_s;
    // Even an inactive presentation must travel, or the server would not learn that it was
    // switched off.
    inactive.isActive = false;
    productPresentations(db()).put(inactive);
    // The products pull brings nothing back this time, so the push alone is seen.
    server.enqueue("GET", u"/api/inventario/sync/pull/"_s,
                   FakeResponse::json(200, {{"productos", Json::array()},
                                            {"sync_timestamp", "2025-06-10T10:00:00.000Z"}}));
    runSync();

    const Json sent = lastBody(u"/api/inventario/sync/push/"_s)["productos"];
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["uid"], "f1");
    EXPECT_EQ(sent[1]["uid"], "f2");
    EXPECT_EQ(sent[0]["presentaciones"], Json::array({inactive.toJson()}));
    // A product without presentations has no such key at all, not an empty list.
    EXPECT_FALSE(sent[1].contains("presentaciones"));
    EXPECT_EQ(byUid<Product>(db(), u"f3"_s)->syncStatus, u"pendiente"_s);
    // This product is tiny and would fit, but it comes after f3. The batch ends at the first
    // product that does not fit, and later ones are not moved ahead.
    EXPECT_EQ(byUid<Product>(db(), u"plain"_s)->syncStatus, u"pendiente"_s);
    // Travelling inside its product does not mark the presentation, which keeps its own pending
    // state.
    EXPECT_EQ(byUid<ProductPresentation>(db(), u"f1-caja"_s)->syncStatus, u"pendiente"_s);

    runSync();
    // The two products left over from the first run.
    EXPECT_EQ(lastBody(u"/api/inventario/sync/push/"_s)["productos"].size(), 2u);
    EXPECT_EQ(byUid<Product>(db(), u"f3"_s)->syncStatus, u"sincronizado"_s);
}

// --- operations ------------------------------------------------------------------------------

TEST_F(PushSteps, EachOperationGoesToItsPathUnderItsKeyAndIsMarked)
{
    Customer customer;
    customer.uid = u"cli-1"_s;
    customer.name = u"Ana"_s;
    customer.syncStatus = u"pendiente"_s;
    customers(db()).put(customer);
    Purchase purchase;
    purchase.uid = u"com-1"_s;
    purchases(db()).put(purchase);
    Transfer transfer;
    transfer.uid = u"tra-1"_s;
    transfers(db()).put(transfer);
    InventoryAdjustment adjustment;
    adjustment.uid = u"aju-1"_s;
    inventoryAdjustments(db()).put(adjustment);
    CustomerPayment payment;
    payment.uid = u"pago-1"_s;
    payment.customerId = u"cli-1"_s;
    customerPayments(db()).put(payment);
    AuditLog entry;
    // 16 digits, 8 characters of "-compra-" and 26 times x. The uid is deliberately longer than
    // the 36 characters that are sent.
    entry.uid = u"1718000000000000-compra-"_s + QString(26, u'x'); // 50 characters
    auditLogs(db()).put(entry);

    runSync();
    // Each path with the single key its body must have. A new operation of this kind needs a row
    // here and a pending record above.
    const struct
    {
        const char *path;
        const char *key;
    } rows[] = {
        {"/api/clientes/sync/push/", "clientes"},
        {"/api/inventario/compras/push/", "compras"},
        {"/api/inventario/traspasos/push/", "traspasos"},
        {"/api/inventario/ajustes/push/", "ajustes"},
        {"/api/ventas/pagos-cliente/push/", "pagos"},
        {"/api/ventas/auditoria/push/", "logs"},
    };
    for (const auto &row : rows) {
        const Json body = lastBody(QString::fromLatin1(row.path));
        // lastBody() gives null when nothing was posted, so this stops with the path named before
        // the body is indexed.
        ASSERT_TRUE(body.is_object()) << row.path;
        EXPECT_EQ(keysOf(body), QStringList({QString::fromLatin1(row.key)})) << row.path;
        EXPECT_EQ(body[row.key].size(), 1u) << row.path;
    }
    EXPECT_EQ(lastBody(u"/api/ventas/auditoria/push/"_s)["logs"][0]["uid"],
              entry.uid.left(36).toStdString());
    EXPECT_EQ(byUid<Customer>(db(), u"cli-1"_s)->syncStatus, u"sincronizado"_s);
    EXPECT_EQ(byUid<Purchase>(db(), u"com-1"_s)->syncStatus, u"sincronizado"_s);
    EXPECT_EQ(byUid<CustomerPayment>(db(), u"pago-1"_s)->syncStatus, u"sincronizado"_s);
    EXPECT_EQ(byUid<AuditLog>(db(), entry.uid)->syncStatus, u"sincronizado"_s);
    EXPECT_EQ(sync().mensaje(), std::nullopt);
}

TEST_F(PushSteps, SixHundredCashMovementsGoAsFiveHundredThenOneHundred)
{
    // Built in memory and stored with one putAll(), all of them pending.
    std::vector<CashMovement> movements(600);
    for (int i = 0; i < 600; ++i)
        movements[i].uid = u"mov-"_s + QString::number(i);
    cashMovements(db()).putAll(movements);
    runSync();
    EXPECT_EQ(lastBody(u"/api/ventas/movimientos-caja/push/"_s)["movimientos_caja"].size(), 500u);
    runSync();
    // The first 500 were marked after their push, so the second run picks up the 100 that remain.
    EXPECT_EQ(lastBody(u"/api/ventas/movimientos-caja/push/"_s)["movimientos_caja"].size(), 100u);
    // 500 and 100 add up to 600 on the server, so no movement was left behind between the batches.
    EXPECT_EQ(server.records(u"movimientos_caja"_s).size(), 600u);
}

// A turn the server already has open on that register is dropped only when nothing was
// recorded in it; otherwise the refusal is reported and the turn stays.
TEST_F(PushSteps, ADuplicateTurnIsDroppedOnlyWhenNothingPointsAtIt)
{
    // What each pass puts into the turn. The value closedTurn adds no record: there the turn
    // itself is closed, which is enough to keep it.
    enum class Inside { nothing, cashMovement, sale, customerPayment, closedTurn };
    for (const Inside inside : {Inside::nothing, Inside::cashMovement, Inside::sale,
                                Inside::customerPayment, Inside::closedTurn}) {
        SCOPED_TRACE(static_cast<int>(inside));
        // Every pass has its own turn and register, so records from an earlier pass cannot count
        // for a later one.
        const QString uid = u"turno-"_s + QString::number(static_cast<int>(inside));
        const QString registerUid = u"caja-"_s + uid;
        CashCut cut;
        cut.uid = uid;
        cut.registerId = registerUid;
        cut.openedAt = DateTime::local(2025, 6, 10, 8, 0);
        cut.status = inside == Inside::closedTurn ? CashCutStatus::closed : CashCutStatus::open;
        cut.syncStatus = u"pendiente"_s;
        cashCuts(db()).put(cut);
        CashRegister caja;
        caja.uid = registerUid;
        // The register points at the turn. Dropping the turn must clear this too, or the register
        // would refer to a record that is gone.
        caja.currentCutId = uid;
        caja.syncStatus = u"sincronizado"_s;
        cashRegisters(db()).put(caja);
        if (inside == Inside::cashMovement) {
            CashMovement movement;
            movement.uid = uid + u"-mov"_s;
            movement.cashCutId = uid;
            // Already synced, to show that a record holds the turn even when it is not itself
            // waiting to be sent. The same goes for the sale and the payment below.
            movement.syncStatus = u"sincronizado"_s;
            cashMovements(db()).put(movement);
        } else if (inside == Inside::sale) {
            putSale(uid + u"-venta"_s, 10, u"sincronizado"_s);
            Sale sold = sale(uid + u"-venta"_s);
            // A sale is tied to its turn by corteUid, so the stored sale is read back, given the
            // uid and stored again.
            sold.corteUid = uid;
            sales(db()).put(sold);
        } else if (inside == Inside::customerPayment) {
            CustomerPayment payment;
            payment.uid = uid + u"-pago"_s;
            payment.customerId = u"cli"_s;
            // The payment gets no turn uid. It is linked by register and time: 9:30 falls after
            // the turn was opened at 8:00.
            payment.registerId = registerUid;
            payment.date = DateTime::local(2025, 6, 10, 9, 30);
            payment.syncStatus = u"sincronizado"_s;
            customerPayments(db()).put(payment);
        }
        // The "creados" count is needed even at 0: without a count, a 400 is a plain failure and
        // the refusal with its code would not reach the step.
        server.enqueue("POST", u"/api/ventas/cortes/push/"_s,
                       FakeResponse::json(400, {{"errores",
                                                 {{{"uid", uid.toStdString()},
                                                   {"codigo", "turno_duplicado"},
                                                   {"mensaje", "Turno duplicado"}}}},
                                                {"creados", 0}}));
        runSync();

        const bool dropped = inside == Inside::nothing;
        EXPECT_EQ(byUid<CashCut>(db(), uid).has_value(), !dropped);
        // The register is freed together with the dropped turn, and keeps pointing at a turn that
        // stays.
        EXPECT_EQ(byUid<CashRegister>(db(), registerUid)->currentCutId,
                  dropped ? std::nullopt : std::optional(uid));
        // A dropped turn is settled without a message; a kept one must tell the user why the
        // server refused it.
        EXPECT_EQ(sync().mensaje().value_or(QString()).contains(u"Turno duplicado"_s), !dropped);
        // Takes the kept turn away, so that the next pass does not start with it.
        if (!dropped)
            cashCuts(db()).remove(byUid<CashCut>(db(), uid)->id);
    }
}

TEST_F(PushSteps, TheHeartbeatNamesEachOpenRegisterOnceAndItsFailureIsNoError)
{
    // Three turns on two registers: t1 and t2 share caja-1, which must still be named once.
    for (const char *uid : {"t1", "t2", "t3"}) {
        CashCut cut;
        cut.uid = QString::fromLatin1(uid);
        // One side is made a std::string so that the characters are compared; two const char
        // pointers would be compared by address.
        cut.registerId = uid == std::string("t3") ? u"caja-2"_s : u"caja-1"_s;
        cut.syncStatus = u"sincronizado"_s;
        cashCuts(db()).put(cut);
    }
    server.setPushCheck(u"cortes"_s, {});
    server.enqueue("POST", u"/api/caja/latido/"_s, FakeResponse::json(500, {{"detail", "x"}}));
    runSync();
    EXPECT_EQ(lastBody(u"/api/caja/latido/"_s), Json({{"cajas", {"caja-1", "caja-2"}}}));
    // The 500 above leaves no message: a missed heartbeat is not worth an error to the user.
    EXPECT_EQ(sync().mensaje(), std::nullopt);
}

// --- sale returns ----------------------------------------------------------------------------

TEST_F(PushSteps, AReturnTravelsUnderAStableUidAndIsMarkedOnceTaken)
{
    // The device uid is part of the hashed text, so it is fixed here to make the expected value
    // predictable.
    prefs->setString(u"sync_device_uid"_s, u"dispositivo-1"_s);
    StockMovement movement(StockMovement::Args{
        .productId = u"p1"_s,
        .warehouseId = u"alm-1"_s,
        .type = MovementType::adjustment,
        .quantity = 2,
        .referenceId = u"v1"_s,
        .reason = StockMovement::kSaleReturnReasonPrefix + u" F-1"_s,
        .date = DateTime::local(2025, 6, 10, 10, 30),
    });
    stockMovements(db()).put(movement);
    // Built by hand, so a change in the order or format of the hashed parts shows up here. The
    // text joins device, movement id, local time, sale, product and quantity, and the first 32 hex
    // digits are kept. The movement must be stored first, because its id is one of the parts.
    const QString expected =
        digest::sha256Hex(QStringLiteral("dispositivo-1/%1/2025-06-10T10:30:00.000/v1/p1/2.0")
                              .arg(movement.id)
                              .toUtf8())
            .left(32);

    server.enqueue("POST", u"/api/ventas/devoluciones/push/"_s,
                   FakeResponse::json(500, {{"detail", "Falla"}}));
    runSync();
    const Json first = lastBody(u"/api/ventas/devoluciones/push/"_s)["devoluciones"];
    ASSERT_EQ(first.size(), 1u);
    // The date goes out in UTC: 10:30 local time is 16:30, six hours ahead. The quantity is text
    // with three decimals here, while the hashed text has "2.0".
    EXPECT_EQ(first[0], Json({{"uid", expected.toStdString()},
                              {"venta_uid", "v1"},
                              {"fecha", "2025-06-10T16:30:00.000Z"},
                              {"items", {{{"producto_uid", "p1"}, {"cantidad_base", "2.000"}}}}}));
    // After the failure the return still waits to be sent, but its uid is already stored for the
    // next attempt.
    EXPECT_FALSE(stockMovements(db()).get(movement.id)->returnSynced);
    EXPECT_EQ(stockMovements(db()).get(movement.id)->returnUid, expected);

    runSync();
    // The repeated push carries the same uid, which lets a server that did take the first one
    // recognise the return and not book it twice.
    EXPECT_EQ(lastBody(u"/api/ventas/devoluciones/push/"_s)["devoluciones"][0]["uid"],
              expected.toStdString());
    EXPECT_TRUE(stockMovements(db()).get(movement.id)->returnSynced);
}

} // namespace
