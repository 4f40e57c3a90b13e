#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include <QLayout>
#include <QWidget>

#include "app/models/parking.h"
#include "app/models/product.h"
#include "app/screens/adjustments/adjustment_rules.h"
#include "app/screens/home/home_sections.h"
#include "app/screens/layaways/layaway_sheets.h"
#include "app/screens/parking/parking_rules.h"
#include "app/screens/physical_inventory/review_tab.h"
#include "app/screens/purchase_scanner/purchase_order_rules.h"
#include "app/screens/purchase_scanner/purchase_scan_reading.h"
#include "app/screens/reports/report_business_tab.h"
#include "app/screens/reports/report_summary_tabs.h"
#include "app/screens/transfers/transfer_rules.h"
#include "app/services/attendance_records.h"
#include "app/services/rental_api.h"
#include "app/services/report_api.h"
#include "app/utils/physical_inventory_format.h"
#include "robustness_helpers.h"

using robustness::Reader;
using robustness::serverJson;

namespace {

// Widgets cost more to build than records: fewer documents, still every kind of change.
constexpr int kWidgetDocuments = 400;

// Builds, lays out and drops a section: a text too long for its label froze the layout, and one
// crashed a scroll bar's paint.
void layOut(QWidget *made)
{
    const std::unique_ptr<QWidget> widget(made);
    if (!widget)
        return;
    widget->resize(900, 700);
    if (QLayout *layout = widget->layout())
        layout->activate();
    (void)widget->sizeHint();
}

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

const QByteArray kTicketsAnswer = R"({"results":[{"uid":"T1","placa":"ABC-123",
    "tarifa_nombre":"Hora o fracción","tarifa_precio":"25","notas":"Camioneta roja",
    "estado":"activo","entrada_en":"2025-03-01T16:00:00Z","total_estimado":"75.50"},
    {"uid":"T2","placa":"XYZ","tarifa_nombre":"Día","tarifa_precio":150,"notas":null,
     "estado":"completado","entrada_en":"2025-03-01T08:00:00","salida_en":"2025-03-01T18:00:00",
     "total_estimado":150}]})";

const QByteArray kLayaway = R"({"uid":"A1","folio":"APT-0007","estado":"vigente",
    "por_vencer":false,"total":"1500.00","pagado":500,"saldo":"1000","monto_devuelto":0,
    "venta_folio":"V-12","cliente":{"uid":"C1","nombre":"Carla Ruiz"},
    "fecha_limite":"2025-07-01",
    "detalles":[{"nombre":"Licuadora","cantidad":"1","precio_unitario":"1500.00"}],
    "abonos":[{"fecha":"2025-06-01T10:00:00Z","monto":"500","metodo_pago":"efectivo",
               "etiqueta_pago":"Efectivo"}]})";

const QByteArray kPurchaseOrder = R"({"uid":"OC1","folio":"OC-0003","estado":"parcial",
    "fecha":"2025-06-01T10:00:00Z","proveedor_uid":"SUP1","proveedor_nombre":"Granos",
    "almacen_uid":"A1","almacen_nombre":"Bodega",
    "detalles":[{"producto_uid":"P1","nombre_producto":"Café","cantidad_pedida":"10",
                 "cantidad_recibida":"4","factor_conversion":"12","costo_unitario":"120.00"}]})";

const QByteArray kCount = R"({"uid":"IF1","folio":"IF-0001","estado":"contando",
    "resumen":{"en_alcance":40,"contados":"12","con_diferencia":3,"faltante_valor":"133.5",
               "sobrante_valor":20},
    "producto":{"producto_uid":"P1","nombre":"Café","esperado":"10","contado":8,
                "diferencia":-2,"valor_diferencia":"-50","costo":25,"capturas":2}})";

std::vector<Reader> screenReaders()
{
    const std::vector<QString> businessTabs = {
        QStringLiteral("cajas"),      QStringLiteral("clientes"), QStringLiteral("productos"),
        QStringLiteral("inventario"), QStringLiteral("compras"),  QStringLiteral("produccion"),
        QStringLiteral("rentas")};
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

class ScreenReaders : public ::testing::TestWithParam<Reader>
{
protected:
    static void SetUpTestSuite()
    {
        qputenv("TZ", "America/Mexico_City");
        tzset();
    }
};

TEST_P(ScreenReaders, GiveAResultOrTheProjectsErrorForBrokenAnswers)
{
    const robustness::Outcome outcome = robustness::feed(GetParam());
    for (const std::string &fault : outcome.faults)
        ADD_FAILURE() << fault;
    EXPECT_GT(outcome.read, GetParam().documents / 20);
}

INSTANTIATE_TEST_SUITE_P(Robustness, ScreenReaders, ::testing::ValuesIn(screenReaders()),
                         [](const auto &info) { return info.param.name; });

} // namespace
