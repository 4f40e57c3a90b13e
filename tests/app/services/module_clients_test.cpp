/*
 * Checks the HTTP clients of the app's modules against a fake server: what each call sends, how
 * its answer is read and how a failure surfaces. The fixture gives every test a server of its own
 * and an ApiService that already holds tokens for it. Most tests are tables whose rows install a
 * route, make one call and compare the outcome. An answer with the wrong JSON shape ends in
 * JsonTypeError, while refusals, transport failures and foreign contracts end in ApiException.
 * Path encoding is checked on a second server that records raw request targets, and the PDF
 * download and the file uploads have tests of their own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>

#include <QFile>
#include <QTemporaryDir>

#include "app/services/ai_product_service.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "app/services/attendance_api.h"
#include "app/services/layaway_api.h"
#include "app/services/online_orders_api.h"
#include "app/services/parking_api.h"
#include "app/services/physical_inventory_api.h"
#include "app/services/rental_api.h"
#include "platform/core/shown_text.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "tests/support/fake_module_routes.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

using namespace std::chrono_literals;

// Readable QString values in failure messages.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using Query = QList<std::pair<QString, QString>>;

// Shared by the rental rows. It says entregada even where the call cancels or refunds, because
// those rows check the request and the reader, not the server's rules.
const Json kRental = {{"uid", "r-1"}, {"folio", "REN-240501-ABCD"}, {"estado", "entregada"}};
// The parking counterpart: every row that answers with it expects por_cobrar back, also the row
// that completes the ticket.
const Json kTicket = {{"uid", "t-1"}, {"placa", "ABC-123"}, {"estado", "por_cobrar"}};

// GoogleTest builds a new fixture for each test, so routes, recorded requests, stored tokens and
// shortened time-outs never pass from one test to the next.
class ModuleClientsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server listens before anything else, because its address goes into the ApiService
        // built below.
        ASSERT_TRUE(server.listen());
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
        store = std::make_unique<FileSecureStore>(dir.filePath(QStringLiteral("secure.json")));
        api = std::make_unique<ApiService>(server.baseUrl(), *store, *prefs);
        // ContractPdfDownload replaces these limits with 300 ms where it wants a time-out to
        // happen.
        api->setTimeouts({kTestPatience, kTestPatience});
        login();
    }

    // Stores a fresh token pair without a login request, so no such request appears among the
    // recorded ones. ContractPdfDownload calls it a second time to get a working session back
    // after it has spoiled the refresh token. The company given here is the one later expected in
    // the x-company-name header.
    void login()
    {
        const auto [access, refresh] = server.issueTokens();
        runTask(api->guardarTokens(access, QStringLiteral("mi_tienda"), refresh));
    }

    // The one request the server saw since the last call.
    FakeRequest onlyRequest() const
    {
        // Nothing is cleared here: the caller empties the list with clearRequests before its call.
        // EXPECT is used because ASSERT cannot leave a function that returns a value, and the test
        // for an empty list then keeps last() from being called on nothing.
        EXPECT_EQ(server.requests().size(), 1);
        return server.requests().isEmpty() ? FakeRequest{} : server.requests().last();
    }

    // Runs a task that has to fail and hands back its exception, so that the caller can check
    // message, type and status together. An exception of another type is not caught here and fails
    // the test by itself.
    template <typename T> ApiException failure(QCoro::Task<T> task)
    {
        try {
            runTask(std::move(task));
        } catch (const ApiException &e) {
            return e;
        }
        // The test is already marked as failed at this point; the placeholder only lets the
        // caller's checks go on.
        ADD_FAILURE() << "no ApiException";
        return ApiException({}, TipoError::red);
    }

    // Members are destroyed in reverse order: api goes before the store, the preferences and the
    // server it was built on, and the directory with their files goes last.
    QTemporaryDir dir;
    FakeVendorServer server;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<FileSecureStore> store;
    std::unique_ptr<ApiService> api;
};

// One call of a client: the request the server must see (method, path, query in order, JSON
// body as text or empty for none) and the reader's result, summed up as a text.
struct ClientCase
{
    // Shown through SCOPED_TRACE, so a failed check in the loop names its row.
    const char *name;
    QByteArray method;
    QString path;
    // Compared as a list, so the order of the parameters counts. The values are written decoded.
    Query query;
    // Compared byte for byte, so the order of the keys and the form of the numbers count: 2.0, 2
    // and "2.00" are three different bodies.
    const char *body;
    // The route sends it with status 200. In this notation {kRental} is a list with one element,
    // while a pair such as {{"ok", true}} is an object.
    Json answer;
    // Builds the client on the ApiService it is given and flattens what was read into one text, so
    // that clients with different result types fit in one table.
    std::function<QString(ApiService &)> call;
    QString result;
};

// A free function on purpose: inside the fixture the name api would mean the member, not the
// function that turns a status into the server's text. A status read as the wrong value therefore
// changes the summary.
QString rentalSummary(const Rental &rental)
{
    return rental.uid + u' ' + api(rental.estado);
}

// The status makes the round trip from text to ParkingTicketStatus and back, so por_cobrar must
// come out as it went in.
QString ticketSummary(const ParkingTicket &ticket)
{
    return ticket.uid + u' ' + ticket.placa + u' ' + api(ticket.estado);
}

// Puts the items back into one JSON list, so that a single text shows how many there are and what
// they hold. No items give [].
QString objects(const std::vector<Json> &items)
{
    Json list = Json::array();
    for (const Json &item : items)
        list.push_back(item);
    return QString::fromStdString(list.dump());
}

// Each row is one call from end to end: the arguments, the exact request and the answer as the
// client reads it. A new client method needs a row here; the loop after the table does the rest.
TEST_F(ModuleClientsTest, EachCallSendsItsRequestAndReadsItsAnswer)
{
    // Several rows pass this moment converted to local time and still expect
    // 2024-05-01T15:30:00.000Z, which shows that the clients send UTC whatever zone they are
    // handed.
    const DateTime mayo = DateTime::utc(2024, 5, 1, 15, 30);
    const DateTime junio = DateTime::utc(2024, 6, 1, 6);
    const QList<ClientCase> cases = {
        // Rentals.
        {"rental list, defaults",
         "GET",
         "/api/rentas/",
         {{"sucursal", "s 1"}, {"page", "1"}},
         "",
         {{"results", {kRental}}},
         [](ApiService &a) {
             // The answer has no count and no conteos. The count is then 0 although one rental was
             // read, so it is not taken from the length of the list, and the counters equal a
             // default RentalCounts, which prints as 1. The space in the branch id has to survive
             // the query.
             const RentalListPage page = runTask(RentalApi(a).list(QStringLiteral("s 1")));
             return QStringLiteral("%1 %2 %3 %4")
                 .arg(page.count)
                 .arg(page.results.size())
                 .arg(page.results[0].uid)
                 .arg(page.conteos == RentalCounts{});
         },
         "0 1 r-1 1"},
        {"rental list, every option",
         "GET",
         "/api/rentas/",
         {{"sucursal", "s1"},
          {"page", "3"},
          {"filtro", "atrasadas"},
          {"search", "Ana & Luis"},
          {"desde", "2024-05-01T15:30:00.000Z"},
          {"hasta", "2024-06-01T06:00:00.000Z"},
          {"todos", "1"}},
         "",
         {{"count", 41.0},
          {"conteos", {{"en_curso", 2}, {"atrasadas", 1}}},
          {"results", Json::array()}},
         [mayo, junio](ApiService &a) {
             // The parameters must leave in the order of the row, which is not the order in which
             // they are set here. The & in the search has to stay part of its value, and the count
             // 41.0 is read as the whole number 41.
             RentalListOptions options;
             options.desde = mayo.toLocal();
             options.hasta = junio;
             options.filtro = QStringLiteral("atrasadas");
             options.page = 3;
             options.search = QStringLiteral("Ana & Luis");
             options.todos = true;
             const RentalListPage page = runTask(RentalApi(a).list("s1", options));
             return QStringLiteral("%1 %2 %3")
                 .arg(page.count)
                 .arg(page.conteos.enCurso)
                 .arg(page.conteos.atrasadas);
         },
         "41 2 1"},
        {"rental list, empty search not sent",
         "GET",
         "/api/rentas/",
         {{"sucursal", "s1"}, {"page", "1"}},
         "",
         {{"results", Json::array()}},
         [](ApiService &a) {
             // The search is set but holds no text, and the request must then carry no search
             // parameter at all.
             RentalListOptions options;
             options.search = QString();
             return QString::number(runTask(RentalApi(a).list("s1", options)).results.size());
         },
         "0"},
        {"rental get",
         "GET",
         "/api/rentas/r-1/",
         {},
         "",
         kRental,
         [](ApiService &a) { return rentalSummary(runTask(RentalApi(a).get("r-1"))); },
         "r-1 entregada"},
        {"rental save sends the form's body as it is",
         "PUT",
         "/api/rentas/r-1/",
         {},
         R"({"cliente_nombre":"Ana","deposito":"500.00","detalles":[]})",
         kRental,
         [](ApiService &a) {
             // The client adds, drops and reformats nothing: the deposit stays the text 500.00 and
             // the empty list is still sent.
             const Json body = {
                 {"cliente_nombre", "Ana"}, {"deposito", "500.00"}, {"detalles", Json::array()}};
             return rentalSummary(runTask(RentalApi(a).save("r-1", body)));
         },
         "r-1 entregada"},
        {"rental deliver",
         "POST",
         "/api/rentas/r-1/entregar/",
         {},
         "{}",
         kRental,
         [](ApiService &a) { return rentalSummary(runTask(RentalApi(a).deliver("r-1"))); },
         "r-1 entregada"},
        {"rental charge",
         "POST",
         "/api/rentas/r-1/cobro/",
         {},
         "{}",
         {{"renta", kRental},
          {"lineas",
           {{{"presentacion_uid", "p-1"}, {"cantidad", 2}, {"precio_unitario", "150.00"}}}}},
         [](ApiService &a) {
             // The server writes the price as the text 150.00 and the client reads it as a number,
             // which prints as 150.
             const RentalCharge charge = runTask(RentalApi(a).prepareCharge("r-1"));
             return QStringLiteral("%1 %2").arg(charge.lines.size()).arg(charge.lines[0].unitPrice);
         },
         "1 150"},
        {"rental cancel",
         "POST",
         "/api/rentas/r-1/cancelar/",
         {},
         R"({"motivo":"No vino"})",
         kRental,
         [](ApiService &a) {
             return rentalSummary(runTask(RentalApi(a).cancel("r-1", "No vino")));
         },
         "r-1 entregada"},
        {"rental deposit refund",
         "POST",
         "/api/rentas/r-1/devolver-deposito/",
         {},
         R"({"caja_uid":"caja-1"})",
         kRental,
         [](ApiService &a) {
             return rentalSummary(runTask(RentalApi(a).refundDeposit("r-1", "caja-1")));
         },
         "r-1 entregada"},
        {"rental return, quantities with 3 decimals and charges with 2",
         "POST",
         "/api/rentas/r-1/devolver/",
         {},
         R"({"lineas":[{"uid":"l-1","cantidad_devuelta":"2.000"},{"uid":"l-2","cantidad_devuelta":"0.500"}],"cargos":[{"nombre":"Limpieza","monto":"150.00"}]})",
         kRental,
         [](ApiService &a) {
             // Charges come before lines in the call but after them in the body. The format
             // depends on the field: a quantity of 0.5 goes out as "0.500" and an amount of 150 as
             // "150.00", both as text.
             return rentalSummary(runTask(RentalApi(a).returnRental(
                 "r-1", {{QStringLiteral("Limpieza"), 150}},
                 {{QStringLiteral("l-1"), 2}, {QStringLiteral("l-2"), 0.5}})));
         },
         "r-1 entregada"},
        {"rental return without charges",
         "POST",
         "/api/rentas/r-1/devolver/",
         {},
         R"({"lineas":[],"cargos":[]})",
         kRental,
         [](ApiService &a) {
             // With nothing to return or charge, both lists are sent empty rather than left out.
             return rentalSummary(runTask(RentalApi(a).returnRental("r-1", {}, {})));
         },
         "r-1 entregada"},
        {"rental availability",
         "GET",
         "/api/rentas/disponibilidad/",
         {{"sucursal", "s1"},
          {"inicio", "2024-05-01T15:30:00.000Z"},
          {"fin", "2024-06-01T06:00:00.000Z"},
          {"excluir", "r-1"}},
         "",
         {{"productos",
           {{{"producto_uid", "p-1"}, {"nombre", "Silla"}, {"disponible", 40}},
            {{"producto_uid", "p-2"}, {"nombre", "Mesa"}, {"disponible", "3"}}}}},
         [mayo, junio](ApiService &a) {
             // The first product gives its availability as the number 40 and the second as the
             // text "3"; both forms have to be read as numbers.
             const auto items = runTask(RentalApi(a).availability("s1", mayo, junio, "r-1"));
             return QStringLiteral("%1 %2 %3")
                 .arg(items.size())
                 .arg(items[0].name)
                 .arg(items[1].available);
         },
         "2 Silla 3"},
        // Layaways.
        {"layaway list, under resultados",
         "GET",
         "/api/apartados/",
         {{"estado", "activo"}, {"sucursal_uid", "s1"}},
         "",
         {{"resultados", {{{"uid", "a-1"}}}}, {"results", {{{"uid", "otro"}}}}},
         [](ApiService &a) { return objects(runTask(LayawayApi(a).list("activo", "s1"))); },
         R"([{"uid":"a-1"}])"},
        {"layaway list, a bare list answer",
         "GET",
         "/api/apartados/",
         {{"estado", "todos"}},
         "",
         Json::array({{{"uid", "a-2"}}}),
         [](ApiService &a) { return objects(runTask(LayawayApi(a).list("todos"))); },
         R"([{"uid":"a-2"}])"},
        {"layaway list, neither key",
         "GET",
         "/api/apartados/",
         {{"estado", "todos"}},
         "",
         {{"count", 0}},
         [](ApiService &a) { return objects(runTask(LayawayApi(a).list("todos"))); },
         "[]"},
        {"layaway create",
         "POST",
         "/api/apartados/",
         {},
         R"({"uid":"ap-1","cliente_uid":"c-1","sucursal_uid":"s1","caja_uid":"caja-1","fecha_limite":"2024-06-09","notas":"","lineas":[{"presentacion_uid":"pr-1","cantidad":2.0,"precio_unitario":"12.50"},{"presentacion_uid":"pr-2","cantidad":0.75,"precio_unitario":"0.00"}],"anticipo":{"uid":"pago-1","monto":"100.00","metodo_pago":"efectivo","etiqueta_pago":"EFECTIVO","referencia":""}})",
         {{"uid", "ap-1"}, {"folio", "AP-0007"}},
         [](ApiService &a) {
             // The price 12.5 goes out as the text "12.50", but the quantity 2 as the JSON number
             // 2.0. The second line never sets a price, which gives "0.00".
             CartItem first;
             first.presentationId = QStringLiteral("pr-1");
             first.productPrice = 12.5;
             first.quantity = 2;
             CartItem second;
             second.presentationId = QStringLiteral("pr-2");
             second.quantity = 0.75;
             LayawayApi::NuevoApartado nuevo;
             nuevo.uid = QStringLiteral("ap-1");
             nuevo.clienteUid = QStringLiteral("c-1");
             nuevo.sucursalUid = QStringLiteral("s1");
             nuevo.cajaUid = QStringLiteral("caja-1");
             // Only the local calendar day is sent, 2024-06-09. The time is one minute before
             // midnight, so converting to UTC first would move the day forward in any zone west of
             // Greenwich.
             nuevo.fechaLimite = DateTime::local(2024, 6, 9, 23, 59);
             nuevo.lineas = {first, second};
             // The advance payment has an identifier of its own and travels nested under anticipo.
             // The notes and the reference are never set here, and both are sent as empty texts.
             nuevo.anticipoUid = QStringLiteral("pago-1");
             nuevo.monto = 100;
             nuevo.metodoPago = QStringLiteral("efectivo");
             // The label is sent in capitals, EFECTIVO, while the payment method above it goes out
             // as given.
             nuevo.etiquetaPago = QStringLiteral("Efectivo");
             return json::toQString(runTask(LayawayApi(a).create(nuevo))["folio"]);
         },
         "AP-0007"},
        {"layaway cancel without a register",
         "POST",
         "/api/apartados/ap-1/cancelar/",
         {},
         R"({"motivo":"Ya no lo quiere","destino_devolucion":"monedero","caja_uid":""})",
         {{"estado", "cancelado"}},
         [](ApiService &a) {
             // Without a register, caja_uid is still sent, as an empty text. The order to the
             // register further down differs: there the key is left out.
             return json::toQString(runTask(LayawayApi(a).cancelar("ap-1", std::nullopt, "monedero",
                                                                   "Ya no lo quiere"))["estado"]);
         },
         "cancelado"},
        {"layaway payment",
         "POST",
         "/api/apartados/ap-1/abonar/",
         {},
         R"({"uid":"pago-2","monto":"50.10","metodo_pago":"tarjeta","etiqueta_pago":"TARJETA DE CRÉDITO","referencia":"","caja_uid":"caja-1"})",
         {{"estado", "liquidado"}},
         [](ApiService &a) {
             // The label comes before the method here, and both are plain text, so swapping them
             // would compile. The capitals must cover accented letters as well, giving CRÉDITO,
             // and 50.1 is written with two decimals as "50.10".
             return json::toQString(runTask(LayawayApi(a).abonar(
                 "ap-1", "pago-2", "caja-1", "Tarjeta de crédito", "tarjeta", 50.1))["estado"]);
         },
         "liquidado"},

        // Parking.
        {"parking list, statuses joined in order",
         "GET",
         "/api/estacionamiento/tickets/",
         {{"sucursal", "s1"}, {"estado", "activo,por_cobrar"}},
         "",
         {{"tickets", {kTicket}}},
         [](ApiService &a) {
             // The statuses go into one parameter, joined by commas in the order given. The call
             // takes them before the branch, but the query puts the branch first.
             const auto tickets = runTask(ParkingApi(a).list(
                 {ParkingTicketStatus::activo, ParkingTicketStatus::porCobrar}, "s1"));
             return ticketSummary(tickets.at(0));
         },
         "t-1 ABC-123 por_cobrar"},
        {"parking list since a date",
         "GET",
         "/api/estacionamiento/tickets/",
         {{"sucursal", "s1"},
          {"estado", "completado,activo"},
          {"desde", "2024-05-01T15:30:00.000Z"}},
         "",
         {{"tickets", Json::array()}},
         [mayo](ApiService &a) {
             // The statuses are listed in the reverse of their usual course, so a client that
             // sorted them would fail here. The date is given in local time and sent in UTC.
             return QString::number(runTask(ParkingApi(a).list({ParkingTicketStatus::completado,
                                                                ParkingTicketStatus::activo},
                                                               "s1", mayo.toLocal()))
                                        .size());
         },
         "0"},
        {"parking entry",
         "POST",
         "/api/estacionamiento/tickets/",
         {},
         R"({"sucursal_uid":"s1","placa":"ABC-123","tarifa_uid":"tf-1","tarifa_nombre":"Hora","tarifa_precio":"25.00","notas":""})",
         kTicket,
         [](ApiService &a) {
             // The rate's price of 25 goes out as the text "25.00", and empty notes are sent
             // rather than dropped.
             return ticketSummary(
                 runTask(ParkingApi(a).registerEntry("s1", "ABC-123", "tf-1", "Hora", 25, "")));
         },
         "t-1 ABC-123 por_cobrar"},
        {"parking complete",
         "POST",
         "/api/estacionamiento/tickets/t-1/completar/",
         {},
         "{}",
         kTicket,
         [](ApiService &a) { return ticketSummary(runTask(ParkingApi(a).complete("t-1"))); },
         "t-1 ABC-123 por_cobrar"},
        {"parking reopen",
         "POST",
         "/api/estacionamiento/tickets/t-1/reabrir/",
         {},
         "{}",
         kTicket,
         [](ApiService &a) { return ticketSummary(runTask(ParkingApi(a).reopen("t-1"))); },
         "t-1 ABC-123 por_cobrar"},
        {"parking checkout",
         "POST",
         "/api/estacionamiento/tickets/t-1/preparar-salida/",
         {},
         "{}",
         {{"ticket", kTicket}, {"lineas", {{{"producto_uid", "p-9"}, {"cantidad", 3}}}}},
         [](ApiService &a) {
             // at() throws on an empty list, so a checkout read without its lines fails the row
             // instead of reading past the end.
             const ParkingCheckout checkout = runTask(ParkingApi(a).prepareCheckout("t-1"));
             return checkout.lines.at(0).productUid + u' ' +
                    QString::number(checkout.lines.at(0).quantity);
         },
         "p-9 3"},

        // Physical inventory.
        {"count list, under results",
         "GET",
         "/api/inventario-fisico/",
         {},
         "",
         {{"results", {{{"uid", "if-1"}}}}},
         [](ApiService &a) { return objects(runTask(PhysicalInventoryApi(a).list())); },
         R"([{"uid":"if-1"}])"},
        {"count create by categories",
         "POST",
         "/api/inventario-fisico/",
         {},
         R"({"almacen_uid":"alm-1","alcance":"categorias","categoria_uids":["cat-1","cat-2"],"nombre":"Bebidas"})",
         {{"uid", "if-2"}},
         [](ApiService &a) {
             // The scope is the first argument and the warehouse the second, while the body starts
             // with the warehouse.
             return json::toQString(runTask(PhysicalInventoryApi(a).create(
                 "categorias", "alm-1", QStringList{"cat-1", "cat-2"}, QString("Bebidas")))["uid"]);
         },
         "if-2"},
        {"count create of the whole warehouse",
         "POST",
         "/api/inventario-fisico/",
         {},
         R"({"almacen_uid":"alm-1","alcance":"todo"})",
         {{"uid", "if-3"}},
         [](ApiService &a) {
             // The categories and the name are optional arguments. Left out of the call, they are
             // absent from the body too, not sent as null or as an empty list.
             return json::toQString(
                 runTask(PhysicalInventoryApi(a).create("todo", "alm-1"))["uid"]);
         },
         "if-3"},
        {"count detail",
         "GET",
         "/api/inventario-fisico/if-1/",
         {},
         "",
         {{"estado", "contando"}},
         [](ApiService &a) {
             return json::toQString(runTask(PhysicalInventoryApi(a).detail("if-1"))["estado"]);
         },
         "contando"},
        {"count capture by code",
         "POST",
         "/api/inventario-fisico/if-1/capturas/",
         {},
         R"({"codigo":"7501","cantidad":3.0})",
         {{"contado_total", 3}},
         [](ApiService &a) {
             // The product is named by code or by presentation, and the one not given has no key
             // in the body. The quantity is sent as a JSON number with a decimal part, so 3
             // becomes 3.0.
             return QString::fromStdString(runTask(PhysicalInventoryApi(a).capture(
                 "if-1", QString("7501"), std::nullopt, 3))["contado_total"]
                                               .dump());
         },
         "3"},
        {"count capture by presentation",
         "POST",
         "/api/inventario-fisico/if-1/capturas/",
         {},
         R"({"presentacion_uid":"pr-1","cantidad":1.5})",
         {{"contado_total", 1.5}},
         [](ApiService &a) {
             // The same call with the presentation instead of the code, and a quantity that is not
             // whole.
             return QString::fromStdString(runTask(PhysicalInventoryApi(a).capture(
                 "if-1", std::nullopt, QString("pr-1"), 1.5))["contado_total"]
                                               .dump());
         },
         "1.5"},
        {"count my captures",
         "GET",
         "/api/inventario-fisico/if-1/capturas/",
         {{"mias", "1"}},
         "",
         Json::array({{{"id", 12}}}),
         [](ApiService &a) { return objects(runTask(PhysicalInventoryApi(a).myCaptures("if-1"))); },
         R"([{"id":12}])"},
        {"count undo a capture by its numeric id",
         "DELETE",
         "/api/inventario-fisico/if-1/capturas/12/",
         {},
         "",
         {{"ok", true}},
         [](ApiService &a) {
             // The capture's id is passed as JSON, as the server listed it. The number 12 becomes
             // the path segment 12; the encoding test below passes a text id through the same
             // method.
             return QString::fromStdString(
                 runTask(PhysicalInventoryApi(a).undoCapture("if-1", Json(12))).dump());
         },
         R"({"ok":true})"},
        {"count apply",
         "POST",
         "/api/inventario-fisico/if-1/aplicar/",
         {},
         "{}",
         {{"estado", "aplicado"}},
         [](ApiService &a) {
             return json::toQString(runTask(PhysicalInventoryApi(a).apply("if-1"))["estado"]);
         },
         "aplicado"},
        {"count cancel",
         "POST",
         "/api/inventario-fisico/if-1/cancelar/",
         {},
         R"({"motivo":"Error"})",
         {{"estado", "cancelado"}},
         [](ApiService &a) {
             return json::toQString(
                 runTask(PhysicalInventoryApi(a).cancel("if-1", "Error"))["estado"]);
         },
         "cancelado"},
        {"count not counted",
         "GET",
         "/api/inventario-fisico/if-1/sin-contar/",
         {},
         "",
         {{"resultados", {{{"producto_uid", "p-1"}}}}},
         [](ApiService &a) { return objects(runTask(PhysicalInventoryApi(a).notCounted("if-1"))); },
         R"([{"producto_uid":"p-1"}])"},
        {"count recount",
         "POST",
         "/api/inventario-fisico/if-1/recontar/",
         {},
         R"({"producto_uids":["p-1","p-2"]})",
         {{"ok", true}},
         [](ApiService &a) {
             // The products go out as a list in the order given, and the answer comes back
             // unchanged.
             return QString::fromStdString(
                 runTask(PhysicalInventoryApi(a).recount("if-1", {"p-1", "p-2"})).dump());
         },
         R"({"ok":true})"},
        // Attendance.
        {"identify by PIN",
         "POST",
         "/api/checadas/identificar/",
         {},
         R"({"pin":"1234","sucursal_uid":"s1"})",
         {{"empleado", {{"uid", "e-1"}, {"nombre", "Luis"}, {"puesto", nullptr}}},
          {"estado", "fuera"},
          {"opciones", {"entrada", 2, true}}},
         [](ApiService &a) {
             // Both a code and a PIN are given, and only the PIN may be sent. The options arrive
             // as a text, a number and a boolean, and each is read as text: entrada, 2 and true. A
             // puesto that is null counts as no value, hence the final 0.
             const Identificacion id =
                 runTask(AttendanceApi(a).identificar(QString("9"), QString("1234"), "s1"));
             return id.empleado.nombre + u' ' + id.estado + u' ' + id.opciones.join(u',') + u' ' +
                    QString::number(id.empleado.puesto.has_value());
         },
         "Luis fuera entrada,2,true 0"},
        {"identify by code",
         "POST",
         "/api/checadas/identificar/",
         {},
         R"({"codigo":"EMP-7","sucursal_uid":"s1"})",
         {{"empleado", {{"uid", "e-1"}, {"nombre", "Luis"}, {"puesto", "Cajero"}}},
          {"estado", "dentro"},
          {"opciones", Json::array()}},
         [](ApiService &a) {
             return *runTask(AttendanceApi(a).identificar(QString("EMP-7"), std::nullopt, "s1"))
                         .empleado.puesto;
         },
         "Cajero"},
        {"clock without a photo",
         "POST",
         "/api/checadas/checar/",
         {},
         R"({"codigo":"EMP-7","sucursal_uid":"s1","tipo":"entrada"})",
         {{"checada", {{"tipo", "entrada"}, {"fecha_hora", "2024-05-01T15:30:00Z"}}},
          {"empleado", {{"uid", "e-1"}, {"nombre", "Luis"}}},
          {"mensaje", "Bienvenido, Luis"}},
         [mayo](ApiService &a) {
             // The time arrives in UTC and has to come back as local time without moving: not
             // marked as UTC, yet the same instant as mayo. The PIN and the photo are not given,
             // so the body has no key for them.
             const ChecadaRegistrada checada = runTask(AttendanceApi(a).checar(
                 QString("EMP-7"), std::nullopt, std::nullopt, "s1", "entrada"));
             return checada.mensaje + u' ' + checada.tipo + u' ' +
                    QString::number(!checada.fechaHora.isUtc() &&
                                    checada.fechaHora.isAtSameMomentAs(mayo));
         },
         "Bienvenido, Luis entrada 1"},
        {"clock with a photo",
         "POST",
         "/api/checadas/checar/",
         {},
         R"({"pin":"1234","sucursal_uid":"s1","tipo":"salida","foto":"data:image/jpeg;base64,AA=="})",
         {{"checada", {{"tipo", "salida"}, {"fecha_hora", "2024-05-01T09:30:00-06:00"}}},
          {"empleado", {{"uid", "e-1"}, {"nombre", "Luis"}}},
          {"mensaje", "Hasta mañana"}},
         [mayo](ApiService &a) {
             // The server may also write the time with an offset: 09:30 at -06:00 is 15:30 UTC,
             // the same instant as mayo. The photo's data address is passed on as it is.
             const ChecadaRegistrada checada = runTask(
                 AttendanceApi(a).checar(std::nullopt, QString("1234"),
                                         QString("data:image/jpeg;base64,AA=="), "s1", "salida"));
             return checada.mensaje + u' ' +
                    QString::number(checada.fechaHora.isAtSameMomentAs(mayo));
         },
         "Hasta mañana 1"},

        // Online orders.
        {"orders to charge",
         "GET",
         "/api/tienda/pedidos/por-cobrar/",
         {{"sucursal_uid", "s1"}},
         "",
         {{"results",
           {{{"uid", "o-1"},
             {"folio", 12.7},
             {"total", "150.5"},
             {"creado_en", "2024-05-01T15:30:00Z"}},
            {{"uid", "o-2"}, {"folio", 13}, {"total", 150.5}, {"estado", "pagado"}}}}},
         [mayo](ApiService &a) {
             // The first order tests the loose ends: a folio of 12.7 is cut to 12, a total written
             // as text reads like the number in the second order, and an absent status gives an
             // empty text, shown between brackets. Its date must be local time and still the same
             // instant.
             const auto pedidos = runTask(OnlineOrdersApi(a).porCobrar(QString("s1")));
             return QStringLiteral("%1 %2 %3 %4 [%5] %6")
                 .arg(pedidos.size())
                 .arg(pedidos[0].folio)
                 .arg(pedidos[0].total)
                 .arg(pedidos[1].total)
                 .arg(pedidos[0].estado)
                 .arg(pedidos[0].creadoEn.isAtSameMomentAs(mayo) && !pedidos[0].creadoEn.isUtc());
         },
         "2 12 150.5 150.5 [] 1"},
        {"orders to charge, no branch and no list",
         "GET",
         "/api/tienda/pedidos/por-cobrar/",
         {},
         "",
         {{"count", 0}},
         [](ApiService &a) {
             // Without a branch the query is empty, and an answer without a results list means no
             // orders rather than an error.
             return QString::number(runTask(OnlineOrdersApi(a).porCobrar()).size());
         },
         "0"},
        {"order to the register",
         "POST",
         "/api/tienda/pedidos/o-1/a-caja/",
         {},
         R"({"caja_uid":"caja-1"})",
         {{"pedido", {{"uid", "o/1"}, {"folio", 12}, {"sucursal_uid", "de-pedido"}}},
          {"sucursal_uid", "s1"},
          {"items",
           {{{"id", "pr-1"},
             {"name", "Café"},
             {"price", 100},
             {"taxIncluded", false},
             {"taxRate", 16},
             {"quantity", 2}}}}},
         [](ApiService &a) {
             // The uid is taken from the answer, o/1, not from the argument. The branch at the top
             // level wins over the one inside pedido. The tax is that of one unit: 16 % of 100 is
             // 16, and the quantity of 2 does not make it 32.
             const TicketPedido ticket =
                 runTask(OnlineOrdersApi(a).aCaja("o-1", QString("caja-1")));
             return QStringLiteral("%1 %2 %3 [%4] %5 %6")
                 .arg(ticket.uid)
                 .arg(ticket.folio)
                 .arg(*ticket.sucursalUid)
                 .arg(ticket.clienteNombre)
                 .arg(ticket.items.size())
                 .arg(*ticket.items[0].taxAmount);
         },
         "o/1 12 s1 [] 1 16"},
        {"order to the register without a register",
         "POST",
         "/api/tienda/pedidos/o-1/a-caja/",
         {},
         "{}",
         {{"pedido", {{"uid", "o-1"}, {"folio", 3}}}},
         [](ApiService &a) {
             // Without a register the body is an empty object. An answer that has neither items
             // nor a branch gives an empty list and no value, not an error.
             const TicketPedido ticket = runTask(OnlineOrdersApi(a).aCaja("o-1", std::nullopt));
             return QStringLiteral("%1 %2")
                 .arg(ticket.items.size())
                 .arg(ticket.sucursalUid.has_value());
         },
         "0 0"},

        // AI.
        {"product draft",
         "POST",
         "/api/ia/producto/",
         {},
         R"({"nombre":"Coca 600"})",
         {{"producto", {{"nombre", "Coca-Cola 600 ml"}}}},
         [](ApiService &a) {
             // The caller gets the object held under producto, not the whole answer.
             return json::toQString(
                 runTask(AiProductService::generarProducto(a, "Coca 600"))["nombre"]);
         },
         "Coca-Cola 600 ml"},
    };

    for (const ClientCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The handler captures a copy of its own, because the route stays on the fixture's server,
        // which lives longer than this table.
        const Json answer = c.answer;
        // Several rows share a method and a path, so a new route has to take the place of the
        // earlier one.
        server.route(c.method, c.path,
                     [answer](const FakeRequest &) { return FakeResponse::json(200, answer); });
        // Without this, onlyRequest would also count the requests of the rows before.
        server.clearRequests();
        // The fixture's one ApiService serves every row, so a row that spoiled the session would
        // show in the rows after it.
        EXPECT_EQ(c.call(*api), c.result);
        const FakeRequest request = onlyRequest();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.path, c.path);
        Query query;
        // Decoded fully, so that the table can hold plain values such as "Ana & Luis".
        for (const auto &[key, value] : request.query.queryItems(QUrl::FullyDecoded))
            query.append({key, value});
        EXPECT_EQ(query, c.query);
        EXPECT_EQ(request.body, QByteArray(c.body));
    }
}

// Ids from outside go into request paths percent-encoded: a "/", "?", "#" or ".." in an id
// cannot reach another endpoint or add a query.
TEST_F(ModuleClientsTest, IdsFromOutsideStayOnePathSegment)
{
    // This host records each target as it came over the wire, still encoded, which is the only way
    // to tell %2F from a real slash.
    FakeDownloadHost host;
    ASSERT_TRUE(host.listen());
    // Built on the fixture's store and preferences; only the address is another one.
    ApiService raw(host.baseUrl(), *store, *prefs);
    raw.setTimeouts({kTestPatience, kTestPatience});
    const QString id = QStringLiteral("a/b?c#d e%");
    // Character by character: / becomes %2F, ? becomes %3F, # becomes %23, the space %20 and %
    // itself %25. Encoding the percent sign matters, because an id that already held %2F would
    // otherwise decode to a slash.
    const QByteArray encoded = "a%2Fb%3Fc%23d%20e%25";
    const struct
    {
        const char *name;
        // Returns nothing, because no row gets as far as a result: each call ends in the 404.
        std::function<void()> call;
        QByteArray target;
    } cases[] = {
        {"rental", [&] { runTask(RentalApi(raw).cancel(id, "x")); },
         "/api/rentas/" + encoded + "/cancelar/"},
        {"rental contract", [&] { runTask(RentalApi(raw).contractPdf(id)); },
         "/api/rentas/" + encoded + "/pdf/"},
        {"parking ticket", [&] { runTask(ParkingApi(raw).complete(id)); },
         "/api/estacionamiento/tickets/" + encoded + "/completar/"},
        {"layaway", [&] { runTask(LayawayApi(raw).abonar(id, "p", "c", "E", "e", 1)); },
         "/api/apartados/" + encoded + "/abonar/"},
        {"count", [&] { runTask(PhysicalInventoryApi(raw).detail(id)); },
         "/api/inventario-fisico/" + encoded + "/"},
        {"capture",
         [&] { runTask(PhysicalInventoryApi(raw).undoCapture("if-1", json::fromQString(id))); },
         "/api/inventario-fisico/if-1/capturas/" + encoded + "/"},
        {"online order", [&] { runTask(OnlineOrdersApi(raw).aCaja(id, std::nullopt)); },
         "/api/tienda/pedidos/" + encoded + "/a-caja/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.call(), ApiException); // the host knows no such path: 404
        // Stops the test here if the call failed before sending, since last() needs at least one
        // target.
        ASSERT_FALSE(host.targets().isEmpty());
        EXPECT_EQ(host.targets().last(), c.target);
    }

    // A dot segment cannot be encoded (the address would resolve it), and an id longer than any
    // names nothing: refused before sending.
    const qsizetype sent = host.targets().size();
    // The last id is one character over the limit, the shortest one that has to be refused.
    for (const QString &dots :
         {QStringLiteral(".."), QStringLiteral("."), QString(kIdTextLimit + 1, u'7')}) {
        try {
            runTask(PhysicalInventoryApi(raw).detail(dots));
            ADD_FAILURE() << "no ApiException";
        } catch (const ApiException &e) {
            // The failure has the type of a bad request but no status code, because no server
            // answered.
            EXPECT_EQ(e.tipo(), TipoError::solicitud);
            EXPECT_FALSE(e.statusCode());
        }
    }
    // Compared with the number taken before the loop: an unchanged count proves that none of the
    // three ids left the client.
    EXPECT_EQ(host.targets().size(), sent);
}

// Marks where the readers stop being lenient. An order list without results was read as empty in
// the table above, but an order without a folio, a price written as text or a time that does not
// parse must stop the call instead of turning into a default value.
TEST_F(ModuleClientsTest, AnswersOfTheWrongShapeFail)
{
    const struct
    {
        const char *name;
        QByteArray method;
        QString path;
        // Valid JSON sent with status 200 in every row, so only its shape can make the call fail.
        Json answer;
        std::function<void(ApiService &)> call;
    } cases[] = {
        {"rental list without results",
         "GET",
         "/api/rentas/",
         {{"count", 1}},
         [](ApiService &a) { runTask(RentalApi(a).list("s1")); }},
        {"availability without productos", "GET", "/api/rentas/disponibilidad/", Json::object(),
         [](ApiService &a) { runTask(RentalApi(a).availability("s1", {}, {}, "")); }},
        {"parking list without tickets", "GET", "/api/estacionamiento/tickets/", Json::object(),
         [](ApiService &a) { runTask(ParkingApi(a).list({}, "s1")); }},
        {"layaway list element not an object",
         "GET",
         "/api/apartados/",
         {{"results", {1}}},
         [](ApiService &a) { runTask(LayawayApi(a).list("x")); }},
        {"identification without opciones",
         "POST",
         "/api/checadas/identificar/",
         {{"empleado", {{"uid", "e"}, {"nombre", "L"}}}, {"estado", "x"}},
         [](ApiService &a) { runTask(AttendanceApi(a).identificar(QString("1"), {}, "s")); }},
        {"clock time that does not parse",
         "POST",
         "/api/checadas/checar/",
         {{"checada", {{"tipo", "entrada"}, {"fecha_hora", "ayer"}}},
          {"empleado", {{"uid", "e"}, {"nombre", "L"}}},
          {"mensaje", "x"}},
         [](ApiService &a) { runTask(AttendanceApi(a).checar(QString("1"), {}, {}, "s", "e")); }},
        {"order without folio",
         "GET",
         "/api/tienda/pedidos/por-cobrar/",
         {{"results", {{{"uid", "o-1"}}}}},
         [](ApiService &a) { runTask(OnlineOrdersApi(a).porCobrar()); }},
        {"order line price as text",
         "POST",
         "/api/tienda/pedidos/o-1/a-caja/",
         {{"pedido", {{"uid", "o-1"}, {"folio", 1}}}, {"items", {{{"price", "10"}}}}},
         [](ApiService &a) { runTask(OnlineOrdersApi(a).aCaja("o-1", std::nullopt)); }},
        {"product draft without producto",
         "POST",
         "/api/ia/producto/",
         {{"ok", true}},
         [](ApiService &a) { runTask(AiProductService::generarProducto(a, "x")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Json answer = c.answer;
        server.route(c.method, c.path,
                     [answer](const FakeRequest &) { return FakeResponse::json(200, answer); });
        // JsonTypeError and not ApiException: the request itself succeeded and only the reading
        // failed.
        EXPECT_THROW(c.call(*api), JsonTypeError);
    }
    // Neither a code nor a PIN: nothing is sent.
    server.clearRequests();
    EXPECT_THROW(runTask(AttendanceApi(*api).identificar(std::nullopt, std::nullopt, "s1")),
                 std::invalid_argument);
    // This holds only because the list was cleared just before; the rows above did reach the
    // server.
    EXPECT_TRUE(server.requests().isEmpty());
}

// A 2xx answer about one contract that is not that contract (a page that is not JSON, another
// contract) is a failure the screen shows, never an empty or foreign contract it could save.
TEST_F(ModuleClientsTest, AnAnswerThatIsNotTheContractAskedForFails)
{
    // Each row asks about r-1. The answers are contract r-2, an HTML page, an object without a
    // uid, and a charge whose nested renta is r-9, so the check has to look inside the charge as
    // well.
    const struct
    {
        const char *name;
        QByteArray method;
        QString path;
        // A whole response rather than JSON, because one row answers with a page of HTML.
        FakeResponse answer;
        std::function<void(ApiService &)> call;
    } cases[] = {
        {"another contract", "GET", "/api/rentas/r-1/", FakeResponse::json(200, {{"uid", "r-2"}}),
         [](ApiService &a) { runTask(RentalApi(a).get("r-1")); }},
        {"a page that is not JSON", "PUT", "/api/rentas/r-1/",
         FakeResponse::raw(200, "<html>ok</html>", "text/html"),
         [](ApiService &a) { runTask(RentalApi(a).save("r-1", Json::object())); }},
        {"no uid", "POST", "/api/rentas/r-1/entregar/",
         FakeResponse::json(200, {{"estado", "entregada"}}),
         [](ApiService &a) { runTask(RentalApi(a).deliver("r-1")); }},
        {"the charge of another contract", "POST", "/api/rentas/r-1/cobro/",
         FakeResponse::json(200, {{"renta", {{"uid", "r-9"}}}, {"lineas", Json::array()}}),
         [](ApiService &a) { runTask(RentalApi(a).prepareCharge("r-1")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const FakeResponse answer = c.answer;
        server.route(c.method, c.path, [answer](const FakeRequest &) { return answer; });
        // Caught by hand instead of with EXPECT_THROW, because the message and the type are
        // checked too.
        try {
            c.call(*api);
            ADD_FAILURE() << "no ApiException";
        } catch (const ApiException &e) {
            EXPECT_EQ(e.mensaje(), RentalApi::kNoEsElContrato);
            // The status was 200 in every row, yet the failure counts as the server's, since its
            // answer was the wrong one.
            EXPECT_EQ(e.tipo(), TipoError::servidor);
        }
    }
}

TEST_F(ModuleClientsTest, OnlineOrderLinesBecomeTicketLines)
{
    // An empty object is a valid line. The defaults are not all zero: quantity and conversion
    // factor start at 1, so that multiplying by them changes nothing.
    const CartItem defaults = OnlineOrdersApi::cartItemDeServidor(Json::object());
    EXPECT_EQ(defaults.productPrice, 0.0);
    EXPECT_EQ(defaults.taxAmount, 0.0);
    EXPECT_EQ(defaults.quantity, 1.0);
    EXPECT_EQ(defaults.factorConversion, 1.0);
    EXPECT_FALSE(defaults.isBulk);
    EXPECT_FALSE(defaults.prescriptionRequired);
    // An absent product id stays without a value; it does not become an empty text.
    EXPECT_FALSE(defaults.productId);

    const CartItem line = OnlineOrdersApi::cartItemDeServidor({{"productId", "p-1"},
                                                               {"id", "pr-1"},
                                                               {"name", "Jamón"},
                                                               {"price", 80.5},
                                                               {"image", "/media/j.png"},
                                                               {"taxIncluded", true},
                                                               {"taxRate", 16},
                                                               {"requiereReceta", true},
                                                               {"quantity", 0.25},
                                                               {"factorConversion", 1000},
                                                               {"unitSymbol", "kg"},
                                                               {"isBulk", true}});
    EXPECT_EQ(line.productId, QStringLiteral("p-1"));
    EXPECT_EQ(line.presentationId, QStringLiteral("pr-1"));
    EXPECT_EQ(line.productName, QStringLiteral("Jamón"));
    EXPECT_EQ(line.productImage, QStringLiteral("/media/j.png"));
    // The rate is 16, but the price of 80.5 already includes the tax, so there is none to add.
    EXPECT_EQ(line.taxAmount, 0.0);
    EXPECT_TRUE(line.prescriptionRequired);
    EXPECT_EQ(line.quantity, 0.25);
    EXPECT_EQ(line.factorConversion, 1000.0);
    EXPECT_EQ(line.unitSymbol, QStringLiteral("kg"));
    EXPECT_TRUE(line.isBulk);
    EXPECT_FALSE(line.isPromoGift);

    // The tax is not included here, but no rate is given either, and an absent rate counts as 0.
    // With a rate of 16 the same price gave 16 in the table of calls.
    EXPECT_EQ(
        OnlineOrdersApi::cartItemDeServidor({{"price", 100}, {"taxIncluded", false}}).taxAmount,
        0.0);
    // A quantity written as text is refused and not converted, unlike an order's total, which may
    // be either.
    EXPECT_THROW(OnlineOrdersApi::cartItemDeServidor({{"quantity", "2"}}), JsonTypeError);
}

TEST_F(ModuleClientsTest, LayawayAmountsAndDates)
{
    // An amount may come as text or as a number, whole or not. Whatever cannot be read as one, a
    // word or null, counts as 0 instead of failing.
    EXPECT_EQ(LayawayApi::monto(Json("12.5")), 12.5);
    EXPECT_EQ(LayawayApi::monto(Json(12.5)), 12.5);
    EXPECT_EQ(LayawayApi::monto(Json(3)), 3.0);
    EXPECT_EQ(LayawayApi::monto(Json("doce")), 0.0);
    EXPECT_EQ(LayawayApi::monto(Json()), 0.0);
    // Text that names a value which is not finite must give 0 as well, since one infinity or NaN
    // would spoil every sum it enters. 1e400 belongs here because a double ends near 1.8e308.
    for (const char *text : {"Infinity", "-Infinity", "NaN", "1e400"})
        EXPECT_EQ(LayawayApi::monto(Json(text)), 0.0) << text;
    // The year is padded to four digits, so 987 is written 0987.
    EXPECT_EQ(LayawayApi::fechaTexto(DateTime::local(987, 1, 2)), QStringLiteral("0987-01-02"));
}

TEST_F(ModuleClientsTest, RentalListCountsAreHeldInRange)
{
    // A qint64 ends near 9.22e18, so 1e19 and the largest unsigned 64-bit number are held at its
    // maximum and -1e19 at its minimum. The limits must be tested before converting, because C++
    // leaves the conversion of a double outside the range undefined. Fractions are cut, 41.9 to
    // 41, and null counts as 0.
    const struct
    {
        Json count;
        qint64 read;
    } cases[] = {{nullptr, 0},
                 {41.9, 41},
                 {1e19, std::numeric_limits<qint64>::max()},
                 {-1e19, std::numeric_limits<qint64>::min()},
                 {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<qint64>::max()}};
    for (const auto &c : cases)
        EXPECT_EQ(RentalApi::readList({{"results", Json::array()}, {"count", c.count}}).count,
                  c.read)
            << c.count.dump();
    // Null is accepted as 0, but a count written as text is an error, even if it looks like a
    // number.
    EXPECT_THROW(RentalApi::readList({{"results", Json::array()}, {"count", "41"}}), JsonTypeError);
}

// The contract is not a JSON call: its own headers, one renewed attempt after 401, and one
// message for any refusal.
TEST_F(ModuleClientsTest, ContractPdfDownload)
{
    const QString path = QStringLiteral("/api/rentas/r-1/pdf/");
    // The length is given because the data holds a zero byte, at which a plain text would end: 9
    // bytes up to the line break, 2 binary ones and 9 of text make 20. A client that cut the
    // answer at the zero would fail the comparison.
    const QByteArray pdf("%PDF-1.4\n\x00\x01 contrato", 20);
    server.route("GET", path, [pdf](const FakeRequest &) {
        return FakeResponse::raw(200, pdf, "application/pdf");
    });
    RentalApi rentals(*api);

    // An expired access token is renewed once and the PDF arrives.
    server.revokeAccessTokens();
    // The revoked token makes the first attempt fail with 401; the client then renews it and asks
    // again, and the caller sees only the PDF.
    EXPECT_EQ(runTask(rentals.contractPdf(QStringLiteral("r-1"))), pdf);
    const QList<FakeRequest> attempts = server.requestsTo("GET", path);
    // Exactly two attempts, and a condition for reading attempts[1] below.
    ASSERT_EQ(attempts.size(), 2);
    EXPECT_EQ(attempts[1].header("accept"), QByteArray("application/pdf"));
    // A GET without a body has no content to describe.
    EXPECT_FALSE(attempts[1].hasHeader("content-type"));
    EXPECT_EQ(attempts[1].header("x-company-name"), QByteArray("mi_tienda"));
    // The second attempt must carry the renewed token, or it would be refused like the first.
    EXPECT_NE(attempts[0].header("authorization"), attempts[1].header("authorization"));
    EXPECT_EQ(server.count("POST", FakeVendorServer::kRefreshPath), 1);

    const struct
    {
        int status;
        TipoError tipo;
    } refusals[] = {{404, TipoError::solicitud}, {503, TipoError::servidor}};
    for (const auto &refusal : refusals) {
        // A queued answer is used once and goes before the route, so each round gets its own
        // refusal and the route stays in place for later.
        server.enqueue("GET", path, FakeResponse::json(refusal.status, {{"detail", "x"}}));
        const ApiException e = failure(rentals.contractPdf(QStringLiteral("r-1")));
        // The screen shows this one message for both refusals; the server's own detail text does
        // not reach it. The status and the type still tell them apart.
        EXPECT_EQ(e.mensaje(), QStringLiteral("El servidor no pudo generar el contrato."));
        EXPECT_EQ(e.statusCode(), refusal.status);
        EXPECT_EQ(e.tipo(), refusal.tipo);
    }

    // A renewal that is refused leaves the 401, and the session stays.
    server.revokeAccessTokens();
    // Replaces the refresh token with one the server does not know, so the renewal after the 401
    // has to fail.
    runTask(store->write(ApiService::kRefreshTokenKey, QStringLiteral("desconocido")));
    const ApiException expired = failure(rentals.contractPdf(QStringLiteral("r-1")));
    EXPECT_EQ(expired.statusCode(), 401);
    EXPECT_EQ(expired.tipo(), TipoError::solicitud);
    // The access token is still in the store, although it no longer works: a failed download does
    // not sign the user out.
    EXPECT_TRUE(runTask(api->obtenerAccessToken()).has_value());

    // Transport failures.
    login();
    server.enqueue("GET", path,
                   FakeResponse::raw(200, pdf).withFault(FakeResponse::Fault::noAnswer));
    // Short limits, so the unanswered request fails soon. They stay in force for the rest of this
    // test.
    api->setTimeouts({300ms, 300ms});
    const ApiException late = failure(rentals.contractPdf(QStringLiteral("r-1")));
    EXPECT_EQ(late.mensaje(), QStringLiteral("El servidor no respondió a tiempo"));
    // No answer in time has the type red, while a closed or refused connection has the type
    // sinConexion, as the checks below show.
    EXPECT_EQ(late.tipo(), TipoError::red);
    // Half a contract is no contract, however the closed connection reaches the client; every
    // request is cut, also one that Qt sends again on its own after the close.
    server.route("GET", QStringLiteral("/api/rentas/r-corte/pdf/"), [pdf](const FakeRequest &) {
        return FakeResponse::raw(200, pdf).withFault(FakeResponse::Fault::closeMidAnswer);
    });
    // Repeated many times, because the order in which the bytes and the close are noticed can
    // change from one round to the next. ASSERT stops at the first bad round, and the number
    // printed tells which it was.
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(failure(rentals.contractPdf(QStringLiteral("r-corte"))).tipo(),
                  TipoError::sinConexion)
            << i;
    // Nothing is expected to listen on port 1 of this machine, so the connection is refused at
    // once instead of timing out.
    ApiService offline(QStringLiteral("http://127.0.0.1:1"), *store, *prefs);
    const ApiException none = failure(RentalApi(offline).contractPdf(QStringLiteral("r-1")));
    EXPECT_EQ(none.mensaje(), QStringLiteral("Sin conexión a internet"));
    EXPECT_EQ(none.tipo(), TipoError::sinConexion);
}

// Photos and files go as multipart with the file under "archivo"; each reader answers the
// object its answer must hold.
TEST_F(ModuleClientsTest, AiReadersUploadTheFile)
{
    const QString photo = dir.filePath(QStringLiteral("ticket.jpg"));
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Seven bytes, of which the first two are not valid UTF-8: a client that handled the file as
    // text would change them, and the comparison of the uploaded data would fail.
    file.write("\xFF\xD8 foto");
    // Closing writes the buffered bytes to disk, which must happen before the readers open the
    // file by its path.
    file.close();

    server.route("POST", QStringLiteral("/api/ia/ajuste/"), [](const FakeRequest &) {
        return FakeResponse::json(
            200, {{"ajuste", {{"motivo", "Merma"}, {"renglones", Json::array()}}}});
    });
    server.route("POST", QStringLiteral("/api/ia/compra-foto/"), [](const FakeRequest &) {
        return FakeResponse::json(200, {{"compra", {{"total", 10}}}});
    });
    // This answer lacks the object that the transfer reader needs, so the upload succeeds and the
    // reading fails.
    server.route("POST", QStringLiteral("/api/ia/traspaso-recepcion/"), [](const FakeRequest &) {
        return FakeResponse::json(200, {{"ok", true}});
    });

    // The result is the object under ajuste, without its wrapper; the ticket reader does the same
    // with compra.
    EXPECT_EQ(runTask(AiProductService::leerAjuste(*api, photo)),
              Json({{"motivo", "Merma"}, {"renglones", Json::array()}}));
    EXPECT_EQ(runTask(AiProductService::leerTicket(*api, photo)), Json({{"total", 10}}));
    EXPECT_THROW(runTask(AiProductService::leerHojaTransferencia(*api, "tr-1", photo)),
                 JsonTypeError);
    // A file that does not exist fails before any request is made, with an error that is not about
    // the server.
    EXPECT_THROW(runTask(AiProductService::leerTicket(*api, dir.filePath("no-existe.jpg"))),
                 std::runtime_error);

    const QList<FakeRequest> uploads = server.requests();
    // Four calls but three uploads: the one with the absent file sent nothing, and the one whose
    // answer could not be read did send its file.
    ASSERT_EQ(uploads.size(), 3);
    for (const FakeRequest &upload : uploads) {
        // part() answers a pointer, so it is checked before the lines below read through it.
        ASSERT_NE(upload.part("archivo"), nullptr) << upload.path.toStdString();
        // Only the file's name is sent, not the directory it lies in.
        EXPECT_EQ(upload.part("archivo")->fileName, QStringLiteral("ticket.jpg"));
        EXPECT_EQ(upload.part("archivo")->data, QByteArray("\xFF\xD8 foto"));
        // Only the start is compared, because the boundary between the parts follows it and is not
        // known here.
        EXPECT_TRUE(upload.header("content-type").startsWith("multipart/form-data"));
    }
    // An adjustment sends the file and nothing else; the transfer sheet, third in the order of the
    // calls, also sends the transfer it belongs to.
    EXPECT_EQ(uploads[0].parts.size(), 1);
    ASSERT_NE(uploads[2].part("traspaso_uid"), nullptr);
    EXPECT_EQ(uploads[2].part("traspaso_uid")->data, QByteArray("tr-1"));
}

} // namespace
