/*
 * Checks how the sale screen lists the online orders waiting to be charged and how it brings one
 * into the ticket. A fake server answers the list from `waiting` and the charge requests from
 * `moveAnswer`; both are read when a request arrives, so a test changes them to steer the next
 * answer. What the server received gathers in `branchAsked`, `moved` and `registersSent`, which
 * the tests compare with the cart, the overlays and the snack. Records and routes have to be in
 * place before open(), because an online screen loads its list by itself; sellOn() then picks the
 * register.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "app/models/customer_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/customer_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/screens/pos/pos_screen.h"
#include "app/services/app_log.h"
#include "app/services/online_orders_api.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/pos/opcion_caja.h"
#include "app/widgets/pos/pos_badge_button.h"
#include "app/widgets/pos/pos_failure.h"
#include "app/widgets/pos/pos_text.h"
#include "app/widgets/pos/quick_action_tile.h"
#include "pos_screen_helpers.h"
#include "platform/store/database.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Builds one entry of the list. The total travels as text and the date has no zone; a null `pago`
// becomes an empty string, not a JSON null.
Json order(const QString &uid, const int folio, const QString &pago, const QString &entrega,
           const QString &estado)
{
    return Json{{"uid", uid.toStdString()},
                {"folio", folio},
                {"estado", estado.toStdString()},
                {"cliente_nombre", "Ana"},
                {"total", "250.50"},
                {"entrega", entrega.toStdString()},
                {"pago", pago.toStdString()},
                {"creado_en", "2024-05-01T10:30:00"}};
}

class PosOnlineOrdersTest : public PosScreenFixture
{
protected:
    void SetUp() override
    {
        // The base goes first: it starts the server that the routes below belong to.
        PosScreenFixture::SetUp();
        AppLog::init();
        putShopBranches();
        // The turn opened by "u-0" is what lets this register sell; with its turn closed the
        // screen stays blocked.
        putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"u-0"_s);
        putProduct(u"p1"_s, u"Tabco"_s);
        Customer ana;
        ana.uid = u"c-ana"_s;
        ana.name = u"Ana"_s;
        store::Database &db = *fixture.localStore->store();
        // The customer is stored at once, while the product above waits for open() to flush it.
        // Its uid is the `cliente_uid` of `moveAnswer`, so the charged ticket can end up with Ana
        // selected.
        db.writeTxn([&] { db.collection<Customer>().put(ana); });
        server.route("GET", OnlineOrdersApi::kPorCobrarPath, [this](const FakeRequest &request) {
            branchAsked.append(request.queryValue(u"sucursal_uid"_s));
            return FakeResponse::json(200, {{"results", waiting}});
        });
        server.setFallback([this](const FakeRequest &request) {
            const QString prefix = OnlineOrdersApi::kPedidosPath;
            if (request.method != "POST" || !request.path.startsWith(prefix))
                return FakeResponse::json(404, {{"detail", "no"}});
            // Keeps the order's uid only: a rest of "o1/x" gives "o1". This relies on the prefix
            // ending in a slash; without it the first section would be empty.
            moved.append(request.path.mid(prefix.size()).section(u'/', 0, 0));
            // The default records an empty string when a request carries no register, so the
            // comparison in the test fails instead of the handler throwing.
            registersSent.push_back(request.json().value("caja_uid", std::string()));
            return moveAnswer;
        });
    }

    // Each entry covers one way of writing the payment: a key with a label, a key without one, and
    // an empty key.
    Json waiting = Json::array({order(u"o1"_s, 12, u"al_recoger"_s, u"envio"_s, u"listo"_s),
                                order(u"o2"_s, 13, u"tarjeta_web"_s, u"tienda"_s, u"aceptado"_s),
                                order(u"o3"_s, 14, QString(), u"tienda"_s, u"aceptado"_s)});
    // A charge that succeeds: "b1" is the selected branch, and "p1" with "p1-pz" are the uids
    // putProduct() gives the stored product and its presentation. The order is "o1" whatever uid
    // was posted.
    FakeResponse moveAnswer = FakeResponse::json(
        200, {{"pedido",
               {{"uid", "o1"}, {"folio", 12}, {"cliente_nombre", "Ana"}, {"cliente_uid", "c-ana"}}},
              {"sucursal_uid", "b1"},
              {"items", Json::array({{{"productId", "p1"},
                                      {"id", "p1-pz"},
                                      {"name", "Tabco"},
                                      {"price", 15.0},
                                      {"quantity", 2.0}}})}});
    QStringList branchAsked;
    QStringList moved;
    std::vector<std::string> registersSent;
};

TEST_F(PosOnlineOrdersTest, TheListLoadsOnStartAndShowsInTheQuickActions)
{
    open(1280, true);
    sellOn(u"r1"_s);
    ASSERT_TRUE(waitUntil([this] { return screen->pedidosPorCobrar().size() == 3; }));
    // The whole list is compared, so a second request on start, or one caused by choosing the
    // register, would fail here.
    EXPECT_EQ(branchAsked, QStringList({u"b1"_s}));
    EXPECT_EQ(screen->quickActionsButton()->count(), 3);

    // The task is kept, not run to its end, because the test still has to click inside the sheet
    // it opens.
    QCoro::Task<void> quick = screen->_showQuickAccessSheet();
    waitForOverlays(1);
    ASSERT_NE(tile(u"Pedidos en línea"_s), nullptr);
    EXPECT_EQ(tile(u"Pedidos en línea"_s)->subtitle(), u"3 por cobrar"_s);
    QTest::mouseClick(tile(u"Pedidos en línea"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] {
        return topOverlay() && topOverlay()->findChild<QWidget *>(u"OnlineOrdersList"_s);
    }));
    QStringList lines;
    for (PosText *text : topOverlay()->findChildren<PosText *>())
        lines.append(text->text());
    EXPECT_TRUE(lines.contains(u"#12 · Ana"_s));
    // Built from the first entry: "envio", "al_recoger" and "listo" become their labels, and
    // "2024-05-01T10:30:00" is shown as day/month and time, without the year.
    EXPECT_TRUE(lines.contains(u"Envío · Paga al recoger · Listo · 01/05 10:30"_s));
    // A key not in the table shows as itself; an empty one leaves an empty part.
    EXPECT_TRUE(lines.contains(u"Recoge · tarjeta_web · Aceptado · 01/05 10:30"_s));
    EXPECT_TRUE(lines.contains(u"Recoge ·  · Aceptado · 01/05 10:30"_s));

    // Charging the first: the ticket holds it, the sheet closes and the ticket sheet opens.
    QList<QPushButton *> charge = topOverlay()->findChildren<QPushButton *>(u"ChargeOrder"_s);
    ASSERT_EQ(charge.size(), 3);
    // The first button is taken to be that of the first entry; `moved` confirms below that "o1"
    // was the one asked for.
    QTest::mouseClick(charge[0], Qt::LeftButton);
    // The fixture's cart sheet only counts its calls and returns, which is why no overlay is left
    // over the window afterwards.
    ASSERT_TRUE(waitUntil([this] { return cartSheetOpened == 1; }));
    EXPECT_TRUE(AppOverlay::openIn(window.get()).isEmpty());
    EXPECT_EQ(moved, QStringList({u"o1"_s}));
    EXPECT_EQ(registersSent, std::vector<std::string>({"r1"}));
    const CartProvider &cart = state->cart();
    ASSERT_EQ(cart.items().size(), 1u);
    EXPECT_EQ(cart.items()[0].quantity, 2);
    EXPECT_EQ(cart.onlineOrderLink()->uid, u"o1"_s);
    EXPECT_EQ(cart.onlineOrderLink()->folio, 12);
    EXPECT_EQ(cart.selectedCustomer()->uid, u"c-ana"_s);
    EXPECT_EQ(cart.selectedRegisterId(), u"r1"_s);

    // The order the ticket already holds asks nothing more of the server.
    EXPECT_TRUE(runTask(screen->_cobrarPedidoEnLinea(u"o1"_s)));
    // The call answers true, yet the count stays at the one request made by the click.
    EXPECT_EQ(moved.size(), 1);
}

TEST_F(PosOnlineOrdersTest, ChargingIsRefusedWhileAnotherTicketIsOpen)
{
    open(1280, true);
    sellOn(u"r1"_s);
    runTask(screen->_addProductToCart(u"p1"_s));
    ASSERT_EQ(state->cart().items().size(), 1u);
    EXPECT_FALSE(runTask(screen->_cobrarPedidoEnLinea(u"o1"_s)));
    EXPECT_TRUE(waitForSnack(u"Hay otro ticket abierto en la caja. Cóbralo, suspéndelo o vacíalo "
                             "antes de cobrar este pedido."_s));
    // The refusal comes before the server is asked, so the order is not moved for a ticket that
    // cannot take it.
    EXPECT_TRUE(moved.isEmpty());
    EXPECT_EQ(state->cart().items()[0].productId, u"p1"_s);
}

TEST_F(PosOnlineOrdersTest, AnOrderOfAnotherBranchIsRefusedWithItsName)
{
    open(1280, true);
    sellOn(u"r1"_s);
    // "b2" is stored as Norte and is named in the message; "bx" is not in the store and gets the
    // general wording. As the two texts differ, the second wait cannot be met by the first message
    // still showing.
    for (const auto &[branch, name] : {std::pair{"b2", u"Norte"_s}, {"bx", u"otra sucursal"_s}}) {
        Json body = json::parse(QString::fromUtf8(moveAnswer.body));
        // Each round starts from the answer left by the round before, and overwriting this one key
        // is enough to renew it.
        body["sucursal_uid"] = branch;
        moveAnswer = FakeResponse::json(200, body);
        EXPECT_FALSE(runTask(screen->_cobrarPedidoEnLinea(u"o1"_s)));
        EXPECT_TRUE(waitForSnack(u"El pedido #12 es de la sucursal "_s + name +
                                 u". Cámbiate a esa sucursal para cobrarlo."_s));
        EXPECT_TRUE(state->cart().items().empty());
    }
    // Without a branch in the answer the check is skipped.
    Json body = json::parse(QString::fromUtf8(moveAnswer.body));
    // The answer still names "bx" after the loop, so removing the key is what lets the same order
    // through.
    body.erase("sucursal_uid");
    moveAnswer = FakeResponse::json(200, body);
    EXPECT_TRUE(runTask(screen->_cobrarPedidoEnLinea(u"o1"_s)));
}

TEST_F(PosOnlineOrdersTest, FailuresAreMessagesAndNeverEndTheProgram)
{
    open(1280, true);
    sellOn(u"r1"_s);
    // For a 503 the cashier reads a fixed text about the connection and not the server's detail,
    // whereas the 409 below shows its detail word for word.
    moveAnswer = FakeResponse::json(503, {{"detail", "caído"}});
    EXPECT_FALSE(runTask(screen->_cobrarPedidoEnLinea(u"o1"_s)));
    EXPECT_TRUE(waitForSnack(u"No se pudo preparar el cobro del pedido. Revisa la conexión."_s));
    moveAnswer = FakeResponse::json(409, {{"detail", "El pedido ya fue cobrado."}});
    EXPECT_FALSE(runTask(screen->_cobrarPedidoEnLinea(u"o1"_s)));
    EXPECT_TRUE(waitForSnack(u"El pedido ya fue cobrado."_s));

    // An answer of the wrong form: caught at the handler, logged, a generic message.
    moveAnswer = FakeResponse::json(200, {{"items", Json::array()}});
    EXPECT_FALSE(runTask(screen->_cobrarPedidoEnLinea(u"o1"_s)));
    EXPECT_TRUE(waitForSnack(kPosGenericError));
    // The log was started in SetUp(). The message on screen is generic, so this line is where the
    // failed action is named.
    EXPECT_FALSE(AppLog::lineas().filter(u"[POS] Cobrar pedido en línea: "_s).isEmpty());
    EXPECT_TRUE(state->cart().items().empty());

    // A list that cannot be read keeps the one loaded before.
    ASSERT_TRUE(waitUntil([this] { return screen->pedidosPorCobrar().size() == 3; }));
    // The entry has no uid. The size staying at 3, rather than becoming 1 or 0, shows that the
    // whole answer is dropped and not merely the bad entry.
    waiting = Json::array({Json{{"folio", 1}}});
    runTask(screen->_cargarPedidosEnLinea());
    EXPECT_EQ(screen->pedidosPorCobrar().size(), 3u);
    server.enqueue("GET", OnlineOrdersApi::kPorCobrarPath, FakeResponse::json(500, {}));
    runTask(screen->_cargarPedidosEnLinea());
    EXPECT_EQ(screen->pedidosPorCobrar().size(), 3u);
}

TEST_F(PosOnlineOrdersTest, OfflineNothingIsAsked)
{
    open(1280, false);
    sellOn(u"r1"_s);
    runTask(screen->_cargarPedidosEnLinea());
    // A request that must not happen cannot be waited for, so the loop runs a little to give a
    // late one time to reach the server.
    runEventLoopFor(50ms);
    EXPECT_TRUE(branchAsked.isEmpty());
    EXPECT_TRUE(screen->pedidosPorCobrar().empty());
}

// The cashier moves the till to another branch while the orders of the first are still being
// asked for: the till asks for the new branch's orders at once, and the late answer for the
// branch left does not replace them.
TEST_F(PosOnlineOrdersTest, AnotherBranchAsksForItsOwnOrders)
{
    putRegister(u"rn"_s, u"Caja Norte"_s, u"b2"_s, u"u-0"_s);
    // Only "b1" has orders here, so the size of the list tells whose answer the screen holds: 3
    // for the first branch, 0 for the other.
    server.route("GET", OnlineOrdersApi::kPorCobrarPath, [this](const FakeRequest &request) {
        const QString branch = request.queryValue(u"sucursal_uid"_s);
        branchAsked.append(branch);
        return FakeResponse::json(200, {{"results", branch == u"b1"_s ? waiting : Json::array()}});
    });
    open(1280, true);
    sellOn(u"r1"_s);
    ASSERT_TRUE(waitUntil([this] { return screen->pedidosPorCobrar().size() == 3; }));
    auto gate = std::make_shared<FakeGate>();
    // Queued only after the first load has finished; otherwise that load would take the held
    // answer and the wait above would not end.
    server.enqueue("GET", OnlineOrdersApi::kPorCobrarPath,
                   FakeResponse::json(200, {{"results", waiting}}).heldUntil(gate));
    const int before = server.count("GET", OnlineOrdersApi::kPorCobrarPath);
    // Running this task to its end here would block, since its answer is held until the gate opens
    // further down.
    QCoro::Task<void> late = screen->_cargarPedidosEnLinea();
    // The held answer must be taken by this request for "b1" before the branch changes, or the
    // request for "b2" could receive it.
    ASSERT_TRUE(waitUntil(
        [&] { return server.count("GET", OnlineOrdersApi::kPorCobrarPath) == before + 1; }));

    QTest::mouseClick(screen->branchRegisterButton(), Qt::LeftButton);
    ASSERT_NE(waitForOverlays(1), nullptr);
    OpcionCaja *norte = nullptr;
    for (OpcionCaja *o : topOverlay()->findChildren<OpcionCaja *>()) {
        if (o->title() == u"Caja Norte"_s)
            norte = o;
    }
    ASSERT_NE(norte, nullptr);
    QTest::mouseClick(norte, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return branchAsked.endsWith(u"b2"_s); }));
    ASSERT_TRUE(waitUntil([this] { return screen->pedidosPorCobrar().empty(); }));
    EXPECT_EQ(state->branches().currentBranch()->uid, u"b2"_s);

    // The late answer carries three orders, so the list would grow from 0 to 3 if the screen
    // accepted it. Finishing the task first makes sure the answer has been handled before the
    // check.
    gate->open();
    runTask(std::move(late));
    EXPECT_TRUE(screen->pedidosPorCobrar().empty());
}

} // namespace
