/*
 * Feeds broken and overlong server answers to the application's readers and on into the widgets
 * that show them, and checks that each ends in a result, a project error or texts within a bound.
 * Two tables of readers drive parameterised tests, one through robustness::feed and one through
 * feedLongTexts. The rental tests open the whole screen against a fake server instead: a variable
 * holds the answer to serve, is swapped for each document, and the texts laid out on the way are
 * gathered and measured. The contract and wizard runs wait for the old page to be destroyed before
 * the next document is served.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <stdexcept>
#include <variant>

#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "app/models/parking.h"
#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/models/product.h"
#include "app/routes/my_app.h"
#include "app/screens/adjustments/adjustment_rules.h"
#include "app/screens/cash_management/close_turn_figures.h"
#include "app/screens/home/home_sections.h"
#include "app/screens/layaways/layaway_sheets.h"
#include "app/screens/parking/parking_rules.h"
#include "app/screens/physical_inventory/review_tab.h"
#include "app/screens/purchase_scanner/purchase_order_rules.h"
#include "app/screens/purchase_scanner/purchase_scan_reading.h"
#include "app/screens/reports/report_business_tab.h"
#include "app/screens/reports/report_summary_tabs.h"
#include "app/screens/rentals/rental_contract_view.h"
#include "app/screens/rentals/rental_form_screen.h"
#include "app/screens/rentals/rental_pickers.h"
#include "app/screens/rentals/rental_return_form.h"
#include "app/screens/rentals/rental_wizard_view.h"
#include "app/screens/transfers/transfer_rules.h"
#include "app/services/attendance_records.h"
#include "app/services/rental_api.h"
#include "app/services/report_api.h"
#include "app/utils/physical_inventory_format.h"
#include "platform/core/shown_text.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/page_stack.h"
#include "robustness_helpers.h"
#include "seed_helpers.h"
#include "tests/app/screens/rentals/rental_screen_helpers.h"
#include "tests/support/json_mutator.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_rentals.h"

using robustness::Reader;
using robustness::serverJson;
using robustness::ShownReader;

namespace {

// Widgets cost more to build than records: fewer documents, still every kind of change.
constexpr int kWidgetDocuments = 400;

// Builds, lays out and drops a section: a text too long for its label froze the layout, and one
// crashed a scroll bar's paint.
void layOut(QWidget *made)
{
    // Takes ownership, so the widget is destroyed on return and also when the layout throws. A
    // null pointer is accepted and does nothing.
    const std::unique_ptr<QWidget> widget(made);
    if (!widget)
        return;
    // The widget is never shown, so nothing else would trigger its layout: it gets a size and the
    // layout is activated by hand.
    widget->resize(900, 700);
    if (QLayout *layout = widget->layout())
        layout->activate();
    (void)widget->sizeHint();
}

// Numbers come both bare and as strings ("1200.50" beside 20), one section is null and one list is
// empty, so the seed already takes the readers through these forms before anything is mutated.
const QByteArray kReport = R"({
    "actual":{"ventas_brutas":"1200.50","devoluciones":20,"ventas":1180.5,"tickets":45,
              "costo":700,"utilidad":480.5,"margen":40.7,"ticket_promedio":26.2,
              "articulos":90,"compras":300},
    "anterior":{"ventas":1000,"tickets":40},
    "por_dia":[{"fecha":"2025-06-09","ventas":"500","tickets":20},{"fecha":"2025-06-10",
               "ventas":680.5,"tickets":25}],
    "por_hora":[{"hora":9,"ventas":100,"tickets":4},{"hora":13,"ventas":300,"tickets":9}],
    "pagos":[{"nombre":"Efectivo","total":700},{"nombre":"Tarjeta","total":"480.5"}],
    "top":[{"nombre":"Café de olla","cantidad":12,"total":300,"unidades":12}],
    "lentos":[{"nombre":"Té","vendidas":1,"ultima_venta":"2025-05-01"}],
    "margen_categoria":[{"nombre":"Bebidas","ventas":500,"margen":35.5}],
    "sugerencias":[{"nombre":"Leche","cantidad":10,"motivo":"Se agota"}],
    "cajas":[{"nombre":"Caja 1","ventas":900,"tickets":30,"ticket_promedio":30}],
    "personal":[{"nombre":"Ana","ventas":700,"tickets":20,"ticket_promedio":35,
                 "devoluciones":1}],
    "sucursales":[{"nombre":"Centro","ventas":1180.5,"tickets":45}],
    "comisiones":[{"vendedor":"Ana","tasa":2,"comision":14,"ventas":700}],
    "devoluciones":{"cantidad":1,"monto":20,"tasa":1.6,"reembolsos":20,
                    "productos":[{"nombre":"Té","cant":1,"monto":20}]},
    "cancelaciones":{"cantidad":2,"monto":"80","por_motivo":[{"motivo":"Error","cantidad":2,
                     "monto":80}],"por_usuario":[{"nombre":"Luis","cantidad":2,"monto":80}]},
    "descuentos":{"cantidad":3,"monto":150,"por_vendedor":[{"nombre":"Ana","monto":150}],
                  "autorizados_por":[{"nombre":"Eva","cantidad":3}]},
    "cuentas_por_cobrar":{"total":900,"vencido":150,"clientes":[{"nombre":"Carla",
                          "vencido":150,"total":400}]},
    "cuentas_por_pagar":{"total":500,"vencido":0},
    "clientes":{"nuevos":3,"tickets_con_cliente":"60.5",
                "top":[{"nombre":"Carla","total":400,"tickets":3}]},
    "inventario":{"valor":5400,"sin_movimiento":[{"nombre":"Té","dias_sin_movimiento":40,
                  "valor_detenido":200}],"por_agotarse":[{"nombre":"Leche","cantidad":2}],
                  "total_por_agotarse":1,"sobre_stock":[]},
    "compras":{"cantidad":2,"total":300,"proveedores":[{"nombre":"Granos","total":300}]},
    "ajustes":{"cantidad":1,"valor":-40,"por_motivo":[{"motivo":"Merma","cantidad":1}]},
    "transferencias":{"en_transito":1,"cantidad":2},
    "cuadre":{"turnos":10,"con_diferencia":2,"faltante":"12.5"},
    "produccion":null,
    "rentas":{"activas":2,"atrasadas":1,"ingresos":450,"articulos":12}})";

// The two tickets differ on purpose in form: a price as text and as a number, a time with Z and
// times without, a note and a null, with and without salida_en.
const QByteArray kTicketsAnswer = R"({"results":[{"uid":"T1","placa":"ABC-123",
    "tarifa_nombre":"Hora o fracción","tarifa_precio":"25","notas":"Camioneta roja",
    "estado":"activo","entrada_en":"2025-03-01T16:00:00Z","total_estimado":"75.50"},
    {"uid":"T2","placa":"XYZ","tarifa_nombre":"Día","tarifa_precio":150,"notas":null,
     "estado":"completado","entrada_en":"2025-03-01T08:00:00","salida_en":"2025-03-01T18:00:00",
     "total_estimado":150}]})";

// Used by both tables: mutated in one, and in the other lengthened one value at a time. It has 18
// texts and numbers, so it gives 18 long documents; por_vencer is a boolean and gets none.
const QByteArray kLayaway = R"({"uid":"A1","folio":"APT-0007","estado":"vigente",
    "por_vencer":false,"total":"1500.00","pagado":500,"saldo":"1000","monto_devuelto":0,
    "venta_folio":"V-12","cliente":{"uid":"C1","nombre":"Carla Ruiz"},
    "fecha_limite":"2025-07-01",
    "detalles":[{"nombre":"Licuadora","cantidad":"1","precio_unitario":"1500.00"}],
    "abonos":[{"fecha":"2025-06-01T10:00:00Z","monto":"500","metodo_pago":"efectivo",
               "etiqueta_pago":"Efectivo"}]})";

// The line is partly received, 4 of 10, in keeping with the order's state. Both tables use this
// seed.
const QByteArray kPurchaseOrder = R"({"uid":"OC1","folio":"OC-0003","estado":"parcial",
    "fecha":"2025-06-01T10:00:00Z","proveedor_uid":"SUP1","proveedor_nombre":"Granos",
    "almacen_uid":"A1","almacen_nombre":"Bodega",
    "detalles":[{"producto_uid":"P1","nombre_producto":"Café","cantidad_pedida":"10",
                 "cantidad_recibida":"4","factor_conversion":"12","costo_unitario":"120.00"}]})";

// Holds two shapes in one answer, the totals and one product row; the reader takes each only if it
// is there, so a change that drops one still tries the other. The row's figures agree: 8 counted
// less 10 expected is -2, which at a cost of 25 gives -50.
const QByteArray kCount = R"({"uid":"IF1","folio":"IF-0001","estado":"contando",
    "resumen":{"en_alcance":40,"contados":"12","con_diferencia":3,"faltante_valor":"133.5",
               "sobrante_valor":20},
    "producto":{"producto_uid":"P1","nombre":"Café","esperado":"10","contado":8,
                "diferencia":-2,"valor_diferencia":"-50","costo":25,"capturas":2}})";

// Most results are thrown away, as what matters here is whether a call throws and which type. Rows
// that call layOut pass kWidgetDocuments; the others keep the default of kDocuments.
std::vector<Reader> screenReaders()
{
    // Captured by value in the row that uses it, as `catalogue` is: the readers run after this
    // function has returned, when a reference to a local would dangle.
    const std::vector<QString> businessTabs = {
        QStringLiteral("cajas"),      QStringLiteral("clientes"), QStringLiteral("productos"),
        QStringLiteral("inventario"), QStringLiteral("compras"),  QStringLiteral("produccion"),
        QStringLiteral("rentas")};
    // A catalogue of one product, so that a line of the answer has something to be compared with.
    // The product lives only for the visit, so a visitor must not keep a reference to it.
    const auto catalogue = [](const std::function<bool(const Product &)> &visit) {
        Product coffee;
        coffee.uid = QStringLiteral("P1");
        coffee.name = QStringLiteral("Café de olla");
        visit(coffee);
    };
    return {
        {"report_figures",
         {kReport},
         [](const QByteArray &text) {
             // Reading is only the first step under test: the figures derived from the summary
             // then run on whatever values got through.
             const ReportSummary s = ReportSummary::fromJson(serverJson(text));
             home::atencion(s);
             home::paymentMix(s);
             home::corteComparison(s, QStringLiteral("semana"));
             reportKpis(s);
             weekdayRows(s);
             peakHoursDescription(s.list("por_hora"));
         }},
        {"report_sections",
         {kReport},
         [businessTabs](const QByteArray &text) {
             const ReportSummary s = ReportSummary::fromJson(serverJson(text));
             layOut(reportVentasTab(s));
             // The tabs are built from the same summary, one after another; an exception in one
             // ends the document, and the later ones are not tried on it.
             for (const QString &tab : businessTabs)
                 layOut(reportBusinessTab(tab, s));
             layOut(home::kpis(s, true));
             layOut(home::corte(s, QStringLiteral("hoy"), true));
             layOut(home::grafica(s, QStringLiteral("semana")));
         },
         kWidgetDocuments},
        {"home_first_steps",
         {R"({"producto":true,"impresora":"true","caja":1,"venta":true,"cajero":false})"},
         [](const QByteArray &text) {
             // In the seed, impresora is the text "true" among real booleans, so both forms are
             // tried before any mutation.
             const Json answer = serverJson(text);
             home::stepsDone(answer);
             layOut(home::primerosPasos(answer, false, {}, {}));
         },
         kWidgetDocuments},
        {"rental_list",
         {R"({"count":41,"conteos":{"hoy_salen":2,"en_curso":1},
              "results":[{"uid":"R1","folio":"REN-1","estado":"entregada","dias":2,
                          "deposito":"500","detalles":[{"uid":"L1","tipo":"articulo",
                          "cantidad":"10","precio_unitario":15.5}]}]})"},
         [](const QByteArray &text) { RentalApi::readList(serverJson(text)); }},
        {"parking_tickets",
         {kTicketsAnswer},
         [](const QByteArray &text) {
             const Json answer = serverJson(text);
             std::vector<ParkingTicket> tickets;
             // When json::list gives null, `tickets` stays empty and the figures are computed for
             // an empty vector.
             if (const Json *results = json::list(answer, {"results"})) {
                 for (const Json &item : *results)
                     tickets.push_back(ParkingTicket::fromJson(item));
             }
             parking::cifras(tickets);
             for (const ParkingTicket &ticket : tickets)
                 parking::coincide(ticket, QStringLiteral("roja"));
         }},
        {"attendance",
         {R"({"empleado":{"uid":"E1","nombre":"Ana","puesto":"Caja"},"estado":"dentro",
              "opciones":["salida_comida","salida"],"mensaje":"Buen día, Ana",
              "checada":{"tipo":"entrada","fecha_hora":"2025-06-01T09:00:00Z"}})"},
         [](const QByteArray &text) {
             const Json answer = serverJson(text);
             // A type error of the first reader is swallowed so that the second still gets the
             // same answer; otherwise a document broken for Identificacion would not reach
             // ChecadaRegistrada. Other exceptions still end the document.
             try {
                 Identificacion::fromJson(answer);
             } catch (const JsonTypeError &) {
             }
             ChecadaRegistrada::fromJson(answer);
         }},
        {"purchase_order",
         {kPurchaseOrder},
         [](const QByteArray &text) {
             const Json order = serverJson(text);
             purchaseorders::applyOrder(order, {}, {}, {}, std::nullopt);
             purchaseorders::actionsFor(order, true);
             purchaseorders::dateText(order);
         }},
        {"ai_ticket",
         {R"({"proveedor":"Granos","proveedor_uid":"SUP1","total":"250.80",
              "renglones":[{"texto":"Cafe de olla 1kg","cantidad":"2","costo_unitario":"125.40"},
                           {"texto":"Azúcar","producto_uid":"P2","cantidad":1}]})"},
         [catalogue](const QByteArray &text) {
             purchasescan::readTicket(serverJson(text), catalogue);
         }},
        {"ai_adjustment_sheet",
         {R"({"motivo":"Merma","renglones":[{"texto":"Café","producto_uid":"P1",
              "cantidad":"-2","codigo_lote":"L1","fecha_caducidad":"2026-01-02"}]})"},
         [](const QByteArray &text) { adjustments::readAdjustmentAnswer(serverJson(text)); }},
        {"ai_transfer_sheet",
         {R"({"renglones":[{"linea":1,"producto_uid":"P1","cantidad_recibida":"3",
              "incidencia":"faltante","nota":"una rota"}],"nota":"Llegó tarde"})"},
         [](const QByteArray &text) {
             // The answer is merged into a line sent with a quantity of 4, of which the seed
             // reports 3 received. The line is built anew for each document, so nothing merged
             // from one carries over to the next.
             TransferItem sent;
             sent.productId = QStringLiteral("P1");
             sent.quantity = 4;
             std::vector<TransferItem> items = {sent};
             QString note;
             transferrules::mergeReading(items, 1, serverJson(text), note);
         }},
        {"count",
         {kCount},
         [](const QByteArray &text) {
             const Json count = serverJson(text);
             if (const Json *resumen = json::map(count, {"resumen"}))
                 physinv::sinContar(*resumen);
             if (const Json *row = json::map(count, {"producto"})) {
                 // Both readings are tried on the same row, whatever its state, since each must
                 // cope with any row the server may answer.
                 ReviewTab::filaDeProducto(*row);
                 ReviewTab::filaSinContar(*row);
             }
         }},
        {"layaway",
         {kLayaway},
         [](const QByteArray &text) {
             const Json layaway = serverJson(text);
             layaways::badge(layaway);
             layaways::customerName(layaway);
             layaways::isOpen(layaway);
             layOut(layaways::detailContent(layaway));
         },
         kWidgetDocuments},
    };
}

// The texts a screen lays out, as laid out: `made` built, sized and dropped.
QStringList laidOut(QWidget *made)
{
    // Ownership is taken as in layOut; the texts are copied into the result before the widget is
    // destroyed.
    const std::unique_ptr<QWidget> widget(made);
    if (!widget)
        return {};
    widget->resize(900, 700);
    if (QLayout *layout = widget->layout())
        layout->activate();
    return robustness::laidOutTexts(*widget);
}

// Unlike in screenReaders, each row must return what it read. A text left out of the returned list
// goes unmeasured, so when a screen starts to show another field, that field has to be added to
// its row here.
std::vector<ShownReader> shownScreenReaders()
{
    // The visitor is not called at all, so the texts found in a reading come from the answer and
    // not from a product of the catalogue.
    const auto catalogue = [](const std::function<bool(const Product &)> &) {};
    return {
        {"purchase_order", kPurchaseOrder,
         [](const QByteArray &text) {
             const Json order = serverJson(text);
             const purchaseorders::AppliedOrder applied =
                 purchaseorders::applyOrder(order, {}, {}, {}, std::nullopt);
             // Messages composed from the order are measured along with its plain fields, because
             // a long value can reach the screen inside them.
             QStringList out = {applied.uid, applied.folio, applied.warning, applied.refusal};
             for (const auto &row : applied.rows)
                 out << row->text;
             // The list's cells and the detail sheet's rows.
             for (const char *key :
                  {"folio", "proveedor_nombre", "almacen_nombre", "motivo_cancelacion", "estado"})
                 out << purchaseorders::text(order, key);
             if (const Json *lines = json::list(order, {"detalles"})) {
                 for (const Json &line : *lines)
                     out << purchaseorders::text(line, "nombre_producto");
             }
             return out;
         },
         kShownTextLimit + 100}, // the warning names the order's warehouse
        {"ai_ticket",
         R"({"proveedor":"Granos","proveedor_uid":"SUP1","total":"250.80",
              "renglones":[{"texto":"Cafe de olla 1kg","cantidad":"2","costo_unitario":"125.40"},
                           {"texto":"Azúcar","producto_uid":"P2","cantidad":1}]})",
         [catalogue](const QByteArray &text) {
             const purchasescan::TicketReading reading =
                 purchasescan::readTicket(serverJson(text), catalogue);
             // Ids are held to the same bound as names. An absent one becomes an empty string,
             // which passes.
             QStringList out = {reading.supplierName.value_or(QString()),
                                reading.supplierUid.value_or(QString())};
             for (const auto &row : reading.rows)
                 out << row->text << row->productUid.value_or(QString());
             return out;
         }},
        {"ai_adjustment_sheet",
         R"({"motivo":"Merma","renglones":[{"texto":"Café","producto_uid":"P1",
              "cantidad":"-2","codigo_lote":"L1","fecha_caducidad":"2026-01-02"}]})",
         [](const QByteArray &text) {
             const adjustments::AdjustmentPrefill read =
                 adjustments::readAdjustmentAnswer(serverJson(text));
             // The header is a sentence made around the motive, so this row's bound leaves 100
             // characters over the limit of a single cut text.
             QStringList out = {adjustments::verificationHeader(read.motivo, 0)};
             for (const adjustments::RenglonAjusteImportado &line : read.renglones)
                 out << line.texto << line.productoUid.value_or(QString());
             return out;
         },
         kShownTextLimit + 100},
        {"ai_transfer_sheet",
         R"({"renglones":[{"numero":1,"producto_uid":"P1","cantidad_recibida":"3",
              "incidencia":"faltante","nota":"una rota"}],
             "extras":[{"producto_uid":"P7","texto":"Caja extra","cantidad_recibida":1,
                        "nota":"sin pedir"},{"texto":"Otra cosa"}],"nota":"Llegó tarde"})",
         [](const QByteArray &text) {
             TransferItem sent;
             sent.productId = QStringLiteral("P1");
             sent.productName = QStringLiteral("Café");
             sent.quantity = 4;
             std::vector<TransferItem> items = {sent};
             QString note;
             const transferrules::MergeReport report =
                 transferrules::mergeReading(items, 1, serverJson(text), note);
             // The note is filled in by the merge and the lines are changed in place, so both are
             // gathered only after the call.
             QStringList out = {note};
             out << report.notInCatalogue;
             for (const TransferItem &item : items)
                 out << item.productId.value_or(QString()) << item.incidencia.value_or(QString())
                     << item.nota.value_or(QString());
             return out;
         }},
        {"count_rows",
         R"({"producto_uid":"P1","nombre":"Café","sistema":"10","contado":8,"diferencia":-2,
             "valor":"-50","contado_por":["Ana","Luis"],"codigo_barras":"7501"})",
         [](const QByteArray &text) {
             // One row is read as counted and as uncounted: the first reading gives who counted
             // it, the second the bar code, and both give the name.
             const Json row = serverJson(text);
             const ReviewTab::Fila counted = ReviewTab::filaDeProducto(row);
             const ReviewTab::Fila uncounted = ReviewTab::filaSinContar(row);
             QStringList out = {counted.nombre, uncounted.nombre,
                                uncounted.codigoBarras.value_or(QString())};
             return out << counted.contadoPor;
         }},
        {"close_turn_other_payments",
         R"({"ver_arqueo":true,"resumen":{"efectivo":{"esperado":"1250.50"},
             "ventas":{"por_metodo":[{"metodo":"tarjeta","etiqueta":"Tarjeta","monto":"150.00"},
                                     {"metodo":"vales","monto":20}]}}})",
         [](const QByteArray &text) {
             QStringList out;
             // Only the labels are measured; the amounts are left out. The second payment of the
             // seed has no etiqueta, so the reader has to do without it.
             for (const auto &[label, amount] : turnOtherPayments(serverJson(text)))
                 out << label;
             return out;
         }},
        {"layaway_sheet", kLayaway,
         [](const QByteArray &text) {
             // This row's bound leaves room for two cut texts in one label and 10 characters
             // around them.
             const Json layaway = serverJson(text);
             return laidOut(layaways::detailContent(layaway)) << layaways::customerName(layaway);
         },
         2 * kShownTextLimit + 10},
    };
}

class LongTextScreens : public ::testing::TestWithParam<ShownReader>
{
protected:
    static void SetUpTestSuite()
    {
        // Set before any reader of the suite runs: the answers carry times, some without a zone,
        // and their reading must not depend on the machine's own setting. tzset makes the C
        // library take up the new value at once; it then stays for the rest of the process.
        qputenv("TZ", "America/Mexico_City");
        tzset();
    }
};

// Each text and number of an answer, in turn, 200,000 characters long: what the screen shows
// of it was cut where the answer was read, or the answer refused.
TEST_P(LongTextScreens, AreCutOrRefusedWhereTheAnswerIsRead)
{
    robustness::expectCutOrRefused(GetParam());
}

// The row's name becomes the end of the test's name, so two rows of one table must not share a
// name: GoogleTest stops on duplicates.
INSTANTIATE_TEST_SUITE_P(Robustness, LongTextScreens, ::testing::ValuesIn(shownScreenReaders()),
                         [](const auto &info) { return info.param.name; });

class ScreenReaders : public ::testing::TestWithParam<Reader>
{
protected:
    static void SetUpTestSuite()
    {
        // Set here as well as in LongTextScreens, because a test filter may run either suite
        // without the other.
        qputenv("TZ", "America/Mexico_City");
        tzset();
    }
};

TEST_P(ScreenReaders, GiveAResultOrTheProjectsErrorForBrokenAnswers)
{
    const robustness::Outcome outcome = robustness::feed(GetParam());
    for (const std::string &fault : outcome.faults)
        ADD_FAILURE() << fault;
    // Seeds count as read too. A row of 3000 documents needs more than 150 readings and one of 400
    // more than 20; a reader that refuses nearly everything would leave the code behind it
    // untested.
    EXPECT_GT(outcome.read, GetParam().documents / 20);
}

INSTANTIATE_TEST_SUITE_P(Robustness, ScreenReaders, ::testing::ValuesIn(screenReaders()),
                         [](const auto &info) { return info.param.name; });

// The rental contract screen on the shell's state tree, opened on contracts the server answers
// broken, or with a text of 200,000 characters in each field in turn: the contract page, the
// return form, the charge at the till and the delivery; and the wizard's pages of a new contract
// over such an availability answer. Whatever the screen lays out is no longer than a few texts
// cut where they were read (a folio of that length froze the contract page for over a minute).
class RentalContractScreen : public rentalscreens::RentalScreenTest
{
protected:
    // The bound for one widget's text, which may join several fields, each cut on its own.
    static constexpr qsizetype kLaidOut = 3 * kShownTextLimit;
    // Broken contracts, after the long ones: each opens the whole screen, so fewer than the
    // readers get.
    static constexpr int kMutated = 30;

    // The routes are registered once, and their handlers look at m_document when a request comes
    // in. Setting the member is therefore enough to change the next answer. The path is made from
    // kUid, whatever uid the document itself holds.
    void serveContract()
    {
        const QString path = DemoRentals::kPath + kUid + u'/';
        // Serves both the load and the delivery, so a delivery gets the contract back unchanged,
        // in the state it had before.
        const auto contract = [this](const FakeRequest &) {
            return FakeResponse::raw(200, m_document, "application/json");
        };
        server.route("GET", path, contract);
        server.route("POST", path + QStringLiteral("entregar/"), contract);
        // The charge of one article of the catalogue, named as the contract's first line.
        server.route("POST", path + QStringLiteral("cobro/"), [this](const FakeRequest &) {
            Json name = "Silla plegable blanca";
            // A document too broken to have a first line with a name keeps the default, so the
            // charge is answered all the same.
            try {
                name = serverJson(m_document).at("detalles").at(0).at("nombre");
            } catch (const std::exception &) {
            }
            const QByteArray lines = QByteArray::fromStdString(
                Json::array({{{"presentacion_uid", "renta-silla-plegable-base"},
                              {"producto_uid", "renta-silla-plegable"},
                              {"nombre", name},
                              {"cantidad", "2"},
                              {"precio_unitario", "15.00"}}})
                    .dump());
            // The document is spliced in as raw bytes, not parsed and written out again, so its
            // damage reaches the screen as it is.
            return FakeResponse::raw(200, "{\"renta\":" + m_document + ",\"lineas\":" + lines + "}",
                                     "application/json");
        });
    }

    // Opens the contract answered as `document`, and then its return form, its charge at the
    // till and its delivery; the texts laid out on the way, and the ticket's.
    QStringList exercise(const QByteArray &document)
    {
        // Set before the screen is opened, because opening it is what requests the contract.
        m_document = document;
        RentalFormScreen::Hooks hooks;
        // The hooks cover the ways out of the screen: no till page is built and sharing reports
        // success at once. What the charge did is read from the cart further down.
        hooks.openPos = [](RentalFormScreen &) -> QWidget * { return nullptr; };
        hooks.share = [](const QString &, const QString &) { return true; };
        // A QPointer becomes null when the screen is destroyed. The steps below use that to notice
        // a page that has gone, and the end of the method to wait for it.
        QPointer<RentalFormScreen> screen = openFormWith(kUid, hooks);
        QStringList texts;
        // A contract that is refused must still end the loading, so running out of time here is a
        // failure of the test and not a refusal. The empty list returned after it adds no length
        // fault.
        if (!screen || !waitUntil([&] { return !screen->form().cargando(); })) {
            ADD_FAILURE() << "the contract did not load";
            return texts;
        }
        settleEvents();
        texts << robustness::laidOutTexts(*root);
        // Without a contract view there is nothing to return, charge or deliver; the texts of the
        // page shown instead are already gathered and still get measured.
        if (screen->contract()) {
            screen->_registrarDevolucion();
            // A contract may not allow a return, so the form is counted rather than required. The
            // long text test then asks that more than half of the documents got this far.
            if (waitUntil([&] { return root->findChild<RentalDevolucionForm *>() != nullptr; })) {
                ++m_returnForms;
                texts << robustness::laidOutTexts(*root);
                // The form is closed, and its closing waited for, before the charge: otherwise its
                // overlay would lie over the next step and its texts would be gathered again.
                for (AppOverlay *overlay : AppOverlay::openIn(root.get()))
                    overlay->finish();
                waitUntil([&] { return AppOverlay::openIn(root.get()).isEmpty(); });
            }
            // The charge has to run to its end before the cart is read.
            runTask(screen->_cobrarEnPos());
            // An item in the cart is the sign that the charge was answered and accepted; an empty
            // cart leaves the counter as it was.
            m_charged += state().cart().items().empty() ? 0 : 1;
            for (const CartItem &item : state().cart().items())
                texts << item.productName.value_or(QString());
            texts << state().cart().rentaFolio().value_or(QString());
            // The cart belongs to the shop's state and outlives the screen. Left full, it would
            // make the next document count as charged.
            state().cart().clear();
            // Asked again because events ran during the charge, and the screen may have gone
            // meanwhile.
            if (screen) {
                ++m_deliveries;
                runTask(screen->_entregar());
                settleEvents();
                texts << robustness::laidOutTexts(*root);
            }
        }
        // Reached with or without a contract view. It closes whatever dialog is still open, such
        // as one left by the delivery, before the page under it is popped.
        for (AppOverlay *overlay : AppOverlay::openIn(root.get()))
            overlay->finish();
        root->pageStack()->pop();
        // The page may be destroyed some time after pop() returns. Waiting for it keeps two
        // screens from living side by side when the next document is opened.
        waitUntil([&] { return screen.isNull(); });
        return texts;
    }

    static inline const QString kUid = QStringLiteral("R1");
    QByteArray m_document;
    // How many documents reached the return form, filled the ticket, were delivered.
    int m_returnForms = 0;
    int m_charged = 0;
    int m_deliveries = 0;
};

TEST_F(RentalContractScreen, LaysOutNoTextLongerThanItsReadersLetThrough)
{
    startShop();
    serveContract();
    const QByteArray seed = robustness::seeds::kContract;
    // Guards the run itself: with only a few texts in the seed, there would be few long documents
    // and little would be tested.
    ASSERT_EQ(robustness::textsOf(serverJson(seed)).size() > 10, true);

    const robustness::Outcome longTexts = robustness::feedLongTexts(
        seed, [this](const QByteArray &text) { return exercise(text); }, kLaidOut);
    for (const std::string &fault : longTexts.faults)
        ADD_FAILURE() << fault;
    // A document counts as read once exercise returns, even if the page showed only an error. That
    // is why the three counters below are needed to tell how far the documents went.
    EXPECT_GT(longTexts.read, 0);
    // Most of them went the whole way.
    EXPECT_GT(m_returnForms, longTexts.read / 2);
    EXPECT_GT(m_charged, longTexts.read / 2);
    EXPECT_GT(m_deliveries, longTexts.read / 2);
}

// Apart from the long texts above: each half is a minute of work under the sanitizers.
TEST_F(RentalContractScreen, LaysOutNoTextLongerThanItsReadersLetThroughFromAMutatedContract)
{
    startShop();
    serveContract();
    const QByteArray seed = robustness::seeds::kContract;
    // The screen is opened 31 times: once for the seed, which must pass, and then for kMutated
    // broken contracts. The name also seeds the mutator, so changing it changes those contracts.
    const Reader mutated{"rental_contract_screen",
                         {seed},
                         [this](const QByteArray &text) {
                             // feed notices exceptions, not lengths, so a text that is too long is
                             // thrown. std::logic_error is not among the types failureOf takes for
                             // a refusal (std::invalid_argument derives from it, not the reverse),
                             // so it is reported as a fault together with the document.
                             for (const QString &shown : exercise(text)) {
                                 if (shown.size() > kLaidOut)
                                     throw std::logic_error("a text of " +
                                                            std::to_string(shown.size()) +
                                                            " characters was laid out");
                             }
                         },
                         kMutated};
    const robustness::Outcome outcome = robustness::feed(mutated);
    for (const std::string &fault : outcome.faults)
        ADD_FAILURE() << fault;
}

TEST_F(RentalContractScreen, TheWizardLaysOutNoTextLongerThanItsReadersLetThrough)
{
    startShop();
    const QByteArray seed = R"({"productos":[{"producto_uid":"renta-silla-plegable",
        "presentacion_uid":"renta-silla-plegable-base","nombre":"Silla plegable blanca",
        "categoria":"Mobiliario","precio":"15.00","existencia":"100","disponible":"80",
        "imagen":null}]})";
    // The route's handler holds a reference to this local, so it has to live as long as requests
    // can come in; `walk` sets it before it opens a form.
    QByteArray answer;
    server.route("GET", DemoRentals::kPath + QStringLiteral("disponibilidad/"),
                 [&answer](const FakeRequest &) {
                     return FakeResponse::raw(200, answer, "application/json");
                 });
    // A new contract through its pages: dates, the articles the server offers (the first one
    // taken), the delivery, the summary.
    int summaries = 0;
    const auto walk = [&](const QByteArray &text) {
        answer = text;
        QPointer<RentalFormScreen> screen = openForm();
        QStringList texts;
        RentalWizardView *wizard = nullptr;
        // The assignment inside the condition keeps the pointer found by the last poll, so
        // `wizard` is set once the wait succeeds.
        if (!screen || !waitUntil([&] { return (wizard = screen->wizard()) != nullptr; })) {
            ADD_FAILURE() << "the wizard did not open";
            return texts;
        }
        // A missing or disabled button is passed over: the wizard stays on its page, whose texts
        // are gathered once more, and the walk goes on. Whether it really moved forward shows only
        // in `summaries`.
        const auto next = [&](const QString &label) {
            QPushButton *button = wizard->button(label);
            if (button && button->isEnabled())
                button->click();
            settleEvents();
            texts << robustness::laidOutTexts(*root);
        };
        next(QStringLiteral("Siguiente"));
        // The cast gives null when the wizard is not on the page with the articles. The texts are
        // gathered again after the wait, since those taken on entering the page may predate the
        // server's answer.
        if (auto *picker = qobject_cast<RentalArticuloPicker *>(wizard->picker())) {
            waitUntil([picker] { return !picker->cargando(); });
            settleEvents();
            texts << robustness::laidOutTexts(*root);
            // There may be no tile to take when the answer was refused; the walk then goes on
            // without an article.
            if (!picker->tiles().isEmpty())
                QTest::mouseClick(picker->tiles().front(), Qt::LeftButton);
        }
        next(QStringLiteral("Siguiente"));
        next(QStringLiteral("Revisar"));
        summaries += screen->form().paso() == RentalFormState::kUltimoPaso ? 1 : 0;
        root->pageStack()->pop();
        waitUntil([&] { return screen.isNull(); });
        return texts;
    };
    const robustness::Outcome outcome = robustness::feedLongTexts(seed, walk, kLaidOut);
    for (const std::string &fault : outcome.faults)
        ADD_FAILURE() << fault;
    // The seed has seven texts and numbers, and imagen, being null, gets no document. If all seven
    // are read, 7 / 2 gives 3, so at least four walks must reach the summary.
    EXPECT_GT(outcome.read, 0);
    // An article was taken and the summary reached, but where the article's figures were refused.
    EXPECT_GT(summaries, outcome.read / 2);
}

// The server's refusal of a booking, each text and number 200,000 characters long in turn: the
// shortage dialog (or the snack of a refusal of another kind) lays out the texts cut.
TEST_F(RentalContractScreen, TheShortageDialogLaysOutNoLongerText)
{
    startShop();
    // One screen serves all the documents of this test, so each round must leave it ready for the
    // next: dialog closed and save finished.
    QPointer<RentalFormScreen> screen = openForm();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->wizard() != nullptr; }));
    // The article is added and the last step chosen directly on the form, so that a booking can be
    // saved without walking through the wizard.
    screen->form().sumarArticulo({QStringLiteral("renta-silla-plegable"),
                                  QStringLiteral("renta-silla-plegable-base"),
                                  QStringLiteral("Silla plegable blanca"),
                                  {},
                                  15,
                                  100,
                                  100});
    screen->form().irAPaso(RentalFormState::kUltimoPaso);
    QByteArray refusal;
    // The path holds the uid of the open form, so the route can be registered only once the form
    // exists.
    server.route("PUT", DemoRentals::kPath + screen->form().uid() + u'/',
                 [&refusal](const FakeRequest &) {
                     return FakeResponse::raw(409, refusal, "application/json");
                 });
    int dialogs = 0;
    const robustness::Outcome outcome = robustness::feedLongTexts(
        R"({"codigo":"sin_disponibilidad","mensaje":"No hay suficientes unidades en esas fechas.",
            "faltantes":[{"nombre":"Silla plegable blanca","pedido":3,"disponible":2}]})",
        [&](const QByteArray &text) {
            refusal = text;
            // A QCoro task starts running at once, so the request goes out here. It is not run to
            // its end yet, because with a dialog open the save waits for that dialog to be
            // answered.
            QCoro::Task<bool> saving = screen->_guardar();
            QStringList texts;
            // A refusal of another kind shows a snack and frees the form.
            waitUntil([&] {
                return !AppOverlay::openIn(root.get()).isEmpty() || !screen->form().ocupado();
            });
            if (!AppOverlay::openIn(root.get()).isEmpty()) {
                ++dialogs;
                // Taken while the dialog is still open; finishing it below lets the save go on.
                texts = robustness::laidOutTexts(*root);
                AppOverlay::openIn(root.get()).last()->finish();
            }
            // Runs the save to its end, so that it does not overlap with the save of the next
            // document.
            runTask(std::move(saving));
            settleEvents();
            // The page is read once more after the save, which also covers the rounds that opened
            // no dialog.
            return texts << robustness::laidOutTexts(*root);
        },
        kLaidOut);
    for (const std::string &fault : outcome.faults)
        ADD_FAILURE() << fault;
    // When codigo itself is the long text, the refusal is of another kind. Without this check the
    // test could pass on such refusals alone, with no dialog measured.
    EXPECT_GT(dialogs, 0);
}

// A contract whose folio is 200,000 characters long opens at once with the folio cut, read-only:
// the cut folio, or any cut text, is never saved over the server's whole one.
TEST_F(RentalContractScreen, AContractWithACutTextOpensReadOnly)
{
    startShop();
    serveContract();
    Json contract = serverJson(robustness::seeds::kContract);
    std::string folio;
    // Whole words of 11 characters are added until the length is reached: 18182 of them make
    // 200002, just over kLongText.
    while (folio.size() < std::size_t(robustness::kLongText))
        folio += "REN-250610 ";
    contract["folio"] = folio;
    m_document = QByteArray::fromStdString(contract.dump());
    QPointer<RentalFormScreen> screen = openFormWith(kUid, {});
    // Both conditions are awaited, as the checks below use the view and the values loaded into the
    // form.
    ASSERT_TRUE(waitUntil([&] { return screen->contract() && !screen->form().cargando(); }));
    RentalContractView *view = screen->contract();
    // Exactly the limit, not merely below it: a folio dropped or emptied would be short enough
    // too, but would not show that the text was cut.
    EXPECT_EQ(screen->form().folio().size(), kShownTextLimit);
    EXPECT_EQ(view->scaffold()->inputs().title, screen->form().folio());
    ASSERT_NE(view->unreadableAlert(), nullptr);
    EXPECT_EQ(view->unreadableAlert()->message(), RentalFormState::kTextosRecortados);
    EXPECT_FALSE(screen->form().editable());
    // The body is what a save would send, so it has to be a Rechazo rather than JSON even if some
    // caller does not ask editable() first. The missing Guardar button below is the same rule as
    // the user sees it.
    const std::variant<Json, RentalFormState::Rechazo> body =
        screen->form().cuerpo(rentalscreens::kBranch);
    const auto *refused = std::get_if<RentalFormState::Rechazo>(&body);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->mensaje, RentalFormState::kTextosRecortados);
    EXPECT_EQ(view->barButton(QStringLiteral("Guardar")), nullptr);
    // Opening the contract must not send a save of its own accord either.
    EXPECT_EQ(server.count("PUT", DemoRentals::kPath + kUid + u'/'), 0);
}

} // namespace
