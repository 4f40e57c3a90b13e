/*
 * Checks how the sales upload of a sync run marks each stored sale, from which sales are sent to
 * what every kind of server answer does to them. A test stores sales, lets the fake server keep
 * what it receives or queues a scripted reply, runs a sync and reads the sales back from the local
 * store. The reply or hook has to be in place before the run, because the request goes out during
 * it. The bodies the server recorded show what was really sent.
 */
#include <gtest/gtest.h>

#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/models/sale_schema.h"
#include "sync_test_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;

namespace {

class SalesPush : public synctest::SyncTest
{
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        // Without a session a run ends before any push, so each test here starts logged in.
        login();
    }

    // An absent mark reads as QString(), so comparing with that value means "nothing recorded".
    // The sale is read from the store on each call, which lets a test ask again after every run.
    QString status(const QString &uid) { return sale(uid).syncStatus.value_or(QString()); }
    QString error(const QString &uid) { return sale(uid).lastSyncError.value_or(QString()); }
    // Takes the zero-based position of the push among those received and keeps the order of the
    // body. The position is not checked, so that push must already have happened.
    QStringList sentUids(const int request)
    {
        QStringList uids;
        const Json body =
            server.requestsTo("POST", FakeVendorServer::kSalesPushPath)[request].json();
        for (const Json &venta : body["ventas"])
            uids.append(QString::fromStdString(venta["uid"].get<std::string>()));
        return uids;
    }
};

TEST_F(SalesPush, SelectsPendingAndUnmarkedSalesAndMarksThemAsTheServerSaw)
{
    server.serveSalesPush();
    putSale(u"v1"_s, 100);
    putSale(u"v2"_s, 50, std::nullopt);
    putSale(u"v3"_s, 20, u""_s);
    // A sale already uploaded and one in conflict must both stay out of the request.
    putSale(u"ya"_s, 10, u"sincronizado"_s);
    putSale(u"rev"_s, 10, u"conflicto"_s);

    runSync();

    // This one has to stop the test on failure, since the lines below index request 0.
    ASSERT_EQ(pushCount(), 1);
    EXPECT_EQ(sentUids(0), (QStringList{u"v1"_s, u"v2"_s, u"v3"_s}));
    const Json first = server.requestsTo("POST", FakeVendorServer::kSalesPushPath)[0].json();
    // The sale is read back after it was marked, so the equality also requires that its JSON does
    // not change with the sync mark.
    EXPECT_EQ(first["ventas"][0], sale(u"v1"_s).toJson());
    for (const QString &uid : {u"v1"_s, u"v2"_s, u"v3"_s}) {
        EXPECT_EQ(status(uid), u"sincronizado"_s) << uid.toStdString();
        EXPECT_EQ(error(uid), QString());
    }
    EXPECT_EQ(status(u"rev"_s), u"conflicto"_s);

    // Nothing pending: no request at all.
    runSync();
    EXPECT_EQ(pushCount(), 1);
}

TEST_F(SalesPush, EchoedTotalDecidesConflictInCents)
{
    enum class Echo { total, noTotal, none };
    struct Case
    {
        const char *uid;
        Echo echo;
        Json total;
        const char *expected;
    };
    // Every sale is stored with a total of 100, that is 10000 cents. An echo of 100.004, as number
    // or text, still rounds to 10000 and matches, while "100.50" gives 10050 and conflicts. An
    // echo whose total is null, not a number, not finite or missing cannot confirm the amount, so
    // it conflicts too. A sale with no echo at all has nothing to contradict it and counts as
    // uploaded.
    const Case cases[] = {
        {"igual", Echo::total, "100.00", "sincronizado"},
        {"redondeo", Echo::total, 100.004, "sincronizado"},
        {"texto", Echo::total, "100.004", "sincronizado"},
        {"distinto", Echo::total, "100.50", "conflicto"},
        {"nulo", Echo::total, nullptr, "conflicto"},
        {"letras", Echo::total, "cien", "conflicto"},
        {"infinito", Echo::total, "Infinity", "conflicto"},
        {"nan", Echo::total, "NaN", "conflicto"},
        {"falta", Echo::noTotal, nullptr, "conflicto"},
        {"sin_eco", Echo::none, nullptr, "sincronizado"},
    };
    Json ventas = Json::array();
    for (const Case &c : cases) {
        putSale(QString::fromUtf8(c.uid), 100);
        // Leaves the sale out of "ventas" entirely, which is a different case from an entry
        // without "total".
        if (c.echo == Echo::none)
            continue;
        Json entry = {{"uid", c.uid}};
        if (c.echo == Echo::total)
            entry["total"] = c.total;
        ventas.push_back(entry);
    }
    // An entry for a uid that was not sent and one that is not an object must not disturb the
    // handling of the others.
    ventas.push_back({{"uid", "desconocida"}, {"total", "1.00"}});
    ventas.push_back("no es objeto");
    answerPush({{"errores", Json::array()}, {"ventas", ventas}});

    runSync();

    for (const Case &c : cases) {
        const QString uid = QString::fromUtf8(c.uid);
        EXPECT_EQ(status(uid), QString::fromUtf8(c.expected)) << c.uid;
    }
    EXPECT_EQ(error(u"distinto"_s),
              u"El total cobrado de la venta distinto difiere del servidor. Requiere revisión."_s);
    EXPECT_EQ(error(u"igual"_s), QString());
    // The run's text names the conflicted sales.
    EXPECT_TRUE(sync().mensaje().value_or(QString()).contains(u"venta distinto difiere"_s));
}

// A 400 that carries "errores" is still read sale by sale: v1 is not named in it, so it counts as
// accepted, and only v2 stays pending.
TEST_F(SalesPush, RefusedSaleKeepsPendingWithTheReasonWrittenOnce)
{
    putSale(u"v1"_s, 10);
    putSale(u"v2"_s, 20);
    // The extra pair of braces makes "errores" an array holding one object; with one pair fewer it
    // would be the object itself.
    const Json answer = {
        {"errores", {{{"uid", "v2"}, {"codigo", "x"}, {"mensaje", "Caja cerrada"}}}},
        {"creadas", 1}};
    // One answer for each of the two runs, as a queued answer serves a single request.
    answerPush(answer, 400);
    answerPush(answer, 400);

    runSync();
    EXPECT_EQ(status(u"v1"_s), u"sincronizado"_s);
    EXPECT_EQ(status(u"v2"_s), u"pendiente"_s);
    EXPECT_EQ(error(u"v2"_s), u"Venta v2: Caja cerrada"_s);
    // The run's message carries the bare reason, while the text kept on the sale is prefixed with
    // "Venta v2:".
    EXPECT_EQ(sync().mensaje(), u"Sincronización incompleta (1 error(es)): Caja cerrada"_s);

    // Connected after the first run, so that only writes to the Sale collection made by the second
    // one are counted.
    int salesWrites = 0;
    QObject::connect(&db(), &store::Database::collectionChanged, &db(),
                     [&salesWrites](const QString &name) { salesWrites += name == u"Sale"_s; });
    runSync();
    EXPECT_EQ(sentUids(1), QStringList{u"v2"_s});
    EXPECT_EQ(error(u"v2"_s), u"Venta v2: Caja cerrada"_s);
    EXPECT_EQ(salesWrites, 0) << "the same reason is not written again";
}

// An error that names no sale cannot be pinned on one, so no sale is marked as uploaded and none
// gets an error text. The reason appears only in the run's message.
TEST_F(SalesPush, RefusalWithoutUidBlocksTheWholeBatch)
{
    putSale(u"v1"_s, 10);
    putSale(u"v2"_s, 20);
    answerPush({{"errores", {{{"mensaje", "Turno cerrado"}}}}});

    runSync();
    for (const QString &uid : {u"v1"_s, u"v2"_s}) {
        EXPECT_EQ(status(uid), u"pendiente"_s);
        EXPECT_EQ(error(uid), QString());
    }
    EXPECT_EQ(sync().mensaje(), u"Sincronización incompleta (1 error(es)): Turno cerrado"_s);
}

TEST_F(SalesPush, FailedRequestOrBadAnswerLeavesEverySalePending)
{
    putSale(u"v1"_s, 10);
    struct Case
    {
        FakeResponse response;
        QString text;
    };
    // A server failure, an answer without "errores" and one whose "ventas" has the wrong type. The
    // same sale serves all three, because each case must leave it pending for the next.
    const Case cases[] = {
        {FakeResponse::json(500, {{"detail", "Caído"}}),
         u"push ventas: ApiException: Caído (statusCode: 500)"_s},
        {FakeResponse::json(200, {{"ok", true}}),
         u"push ventas: ApiException: Respuesta de sincronización inválida: falta errores."_s},
        {FakeResponse::json(200, {{"errores", Json::array()}, {"ventas", "nada"}}),
         u"push ventas: Push answer: \"ventas\" is not a list"_s},
    };
    for (const Case &c : cases) {
        server.enqueue("POST", FakeVendorServer::kSalesPushPath, c.response);
        runSync();
        EXPECT_EQ(status(u"v1"_s), u"pendiente"_s);
        EXPECT_EQ(sync().mensaje(), u"Sincronización incompleta (1 error(es)): "_s + c.text);
    }
}

TEST_F(SalesPush, SaleChangedOrDeletedInFlightIsLeftForTheNextRun)
{
    server.serveSalesPush();
    // The returned copies hold the ids given by the store, which the handler needs to overwrite
    // one sale and remove the other.
    const Sale cancelled = putSale(u"cancelada"_s, 10);
    const Sale deleted = putSale(u"borrada"_s, 20);
    putSale(u"intacta"_s, 30);
    QObject::connect(&server, &FakeVendorServer::requestReceived, &server,
                     [&](const FakeRequest &request) {
                         // Only the first push is disturbed; the second run has to see the sales
                         // at rest.
                         if (request.path != FakeVendorServer::kSalesPushPath || pushCount() > 1)
                             return;
                         Sale changed = cancelled;
                         changed.status = TransactionStatus::cancelled;
                         sales(db()).put(changed);
                         sales(db()).remove(deleted.id);
                     });

    runSync();
    EXPECT_EQ(status(u"intacta"_s), u"sincronizado"_s);
    EXPECT_EQ(status(u"cancelada"_s), u"pendiente"_s);
    // A sale that changed or vanished during the upload is no error, so the run ends without a
    // message.
    EXPECT_EQ(sync().mensaje(), std::nullopt);

    runSync();
    EXPECT_EQ(sentUids(1), QStringList{u"cancelada"_s});
    EXPECT_EQ(server.salesKept().at(u"cancelada"_s)["estado"],
              sale(u"cancelada"_s).toJson()["estado"]);
    EXPECT_EQ(status(u"cancelada"_s), u"sincronizado"_s);
}

TEST_F(SalesPush, AtMost500SalesPerRun)
{
    server.serveSalesPush();
    // The numbers are padded to three digits, v000 to v500, so uid order equals insertion order.
    // With 501 sales and a limit of 500, exactly v500 is left for the second run.
    db().writeTxn([&] {
        for (int i = 0; i < 501; ++i)
            putSale(u"v%1"_s.arg(i, 3, 10, QLatin1Char('0')), 1);
    });
    runSync();
    ASSERT_EQ(pushCount(), 1);
    EXPECT_EQ(sentUids(0).size(), 500);
    EXPECT_EQ(status(u"v500"_s), u"pendiente"_s);
    runSync();
    EXPECT_EQ(sentUids(1), QStringList{u"v500"_s});
    EXPECT_EQ(server.salesKept().size(), 501u);
}

// When the server does not know a line's presentation, the run rebuilds it from the sale line and
// the stored product and marks both as pending. Here p1 already has another presentation, p2 has
// none, and p9 is not stored at all.
TEST_F(SalesPush, UnknownPresentationRequeuesTheProductsOfTheSale)
{
    Product conOtras;
    conOtras.uid = u"p1"_s;
    conOtras.name = u"Refresco"_s;
    conOtras.kind.edit().unitKey = u"H87"_s;
    conOtras.kind.edit().unitName = u"Pieza"_s;
    conOtras.syncStatus = u"sincronizado"_s;
    products(db()).put(conOtras);
    ProductPresentation otra;
    otra.uid = u"p1-caja"_s;
    otra.productUid = u"p1"_s;
    otra.esPredeterminada = true;
    otra.syncStatus = u"sincronizado"_s;
    productPresentations(db()).put(otra);
    Product sinNinguna = conOtras;
    // The copy was taken after the put and still carries the id of p1; without this reset, storing
    // it would overwrite p1.
    sinNinguna.id = store::kAutoIncrement;
    sinNinguna.uid = u"p2"_s;
    sinNinguna.kind.edit().unitSymbol = u"kg"_s;
    products(db()).put(sinNinguna);

    Sale venta;
    venta.uid = u"v1"_s;
    venta.branchId = u"suc-01"_s;
    venta.total = 30;
    venta.syncStatus = u"pendiente"_s;
    CartItem pieza;
    pieza.productId = u"p1"_s;
    pieza.presentationId = u"p1-pieza"_s;
    pieza.productPrice = 12.5;
    pieza.unitSymbol = u"pz"_s;
    pieza.factorConversion = 1;
    CartItem granel;
    granel.productId = u"p2"_s;
    granel.presentationId = u"p2-kg"_s;
    granel.productPrice = 40;
    granel.factorConversion = 1;
    granel.isBulk = true;
    // With no product behind it there is nothing to rebuild from, so this line must be passed over
    // without stopping the other two.
    CartItem sinProducto;
    sinProducto.productId = u"p9"_s;
    sinProducto.presentationId = u"p9-x"_s;
    venta.items = {pieza, granel, sinProducto};
    sales(db()).put(venta);

    // The refusal names the sale and, under "campos", the field presentacion_uid, but not which
    // line is at fault. All the lines are therefore candidates.
    answerPush({{"errores",
                 {{{"uid", "v1"},
                   {"mensaje", "Datos inválidos"},
                   {"campos", {{"presentacion_uid", {"No existe."}}}}}}}});
    runSync();

    EXPECT_EQ(status(u"v1"_s), u"pendiente"_s);
    EXPECT_EQ(error(u"v1"_s), u"Venta v1: Datos inválidos"_s);
    auto byUid = [this](const QString &uid) {
        auto query = productPresentations(db()).query();
        return ProductPresentationQueryFilter::uidEqualTo(query, uid).findFirst();
    };
    const auto nuevaP1 = byUid(u"p1-pieza"_s);
    ASSERT_TRUE(nuevaP1);
    EXPECT_EQ(nuevaP1->productUid, u"p1"_s);
    // Name and unit key come from the product's kind, the price of 12.5 from the sale line.
    EXPECT_EQ(nuevaP1->nombre, u"Pieza"_s);
    EXPECT_EQ(nuevaP1->unitKey, u"H87"_s);
    EXPECT_EQ(nuevaP1->precio, 12.5);
    // p1 already has a default, so the rebuilt one is added inactive and does not displace it. For
    // p2 it is the only presentation and becomes active and default.
    EXPECT_FALSE(nuevaP1->esPredeterminada);
    EXPECT_FALSE(nuevaP1->isActive);
    EXPECT_EQ(nuevaP1->syncStatus, u"pendiente"_s);
    const auto nuevaP2 = byUid(u"p2-kg"_s);
    ASSERT_TRUE(nuevaP2);
    EXPECT_EQ(nuevaP2->unitSymbol, u"kg"_s); // the line had none
    EXPECT_TRUE(nuevaP2->isBulk);
    EXPECT_TRUE(nuevaP2->esPredeterminada);
    EXPECT_TRUE(nuevaP2->isActive);
    EXPECT_FALSE(byUid(u"p9-x"_s));
    for (const QString &uid : {u"p1"_s, u"p2"_s}) {
        auto query = products(db()).query();
        EXPECT_EQ(ProductQueryFilter::uidEqualTo(query, uid).findFirst()->syncStatus,
                  u"pendiente"_s);
    }
}

} // namespace
