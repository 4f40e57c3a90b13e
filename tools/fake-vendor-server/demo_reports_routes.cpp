/*
 * Makes up months of sales for a demo shop and answers the reports dashboard over two GET routes.
 * install can fill kHistory through seedPastSales, then registers the summary route, which checks
 * the period word and leaves the work to summary, and the first steps route, which looks at which
 * collections hold records. The handlers keep a reference to the server and read it at request
 * time, so the server must outlive its routes.
 */
#include "tools/fake-vendor-server/demo_reports.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_reports_books.h"

using namespace Qt::StringLiterals;

namespace DemoReports {

// Walks from `days` days before `until` up to the day of `until`, both included, and adds up each
// ticket's total from the same lines it stores.
void seedPastSales(FakeVendorServer &server, const QDateTime &until, const int days)
{
    struct Item
    {
        const char *slug;
        const char *name;
        double price;
    };
    static const Item shelf[] = {
        {"arroz-1kg", "Arroz blanco 1 kg", 32.50},
        {"frijol-negro-1kg", "Frijol negro 1 kg", 38.00},
        {"refresco-cola-600", "Refresco de cola 600 ml", 19.00},
        {"agua-1l", "Agua purificada 1 L", 12.00},
        {"leche-entera-1l", "Leche entera 1 L", 28.50},
        {"atun-140g", "Atún en agua 140 g", 21.00},
        {"cafe-soluble-120g", "Café soluble 120 g", 79.00},
        {"jugo-naranja-1l", "Jugo de naranja 1 L", 32.00},
        {"papas-sal-45g", "Papas fritas con sal 45 g", 18.00},
        {"pan-dulce-concha", "Concha de pan dulce", 12.00},
        {"detergente-1kg", "Detergente en polvo 1 kg", 42.00},
        {"galletas-maria-170g", "Galletas María 170 g", 17.50},
    };
    static const char *const methods[] = {"efectivo", "efectivo", "tarjeta", "transferencia"};
    std::vector<Json> sales;
    quint32 seed = 20261215;
    // A small generator on wrapping 32-bit unsigned arithmetic with a fixed start. The low eight
    // bits are dropped before the modulo because they repeat in short cycles. Results run from 0
    // to bound - 1, so bound must not be 0.
    const auto next = [&seed](const quint32 bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    // Today too, up to the moment: the dashboard has figures on a first run.
    for (int d = days; d >= 0; --d) {
        const QDate date = until.date().addDays(-d);
        // Busier at the end of the week.
        const int count = 4 + int(next(5)) + (date.dayOfWeek() >= 5 ? 3 : 0);
        // `count` runs from 4 to 8, or from 7 to 11 on days 5 to 7, Friday to Sunday.
        for (int n = 0; n < count; ++n) {
            // Tickets fall between 8:00 and 20:59. One at or after `until` is dropped, so when
            // `until` is a midnight its own day gets none.
            const QDateTime when(date, QTime(8 + int(next(13)), int(next(60))));
            if (when >= until)
                continue;
            Json lines = Json::array();
            double total = 0;
            const int items = 1 + int(next(3));
            for (int l = 0; l < items; ++l) {
                const Item &item = shelf[next(std::size(shelf))];
                const double quantity = 1 + next(3);
                const QString product = u"prod-"_s + QLatin1String(item.slug);
                lines.push_back(
                    {{"producto_uid", product.toStdString()},
                     {"presentacion_uid", (product + u"-base"_s).toStdString()},
                     {"nombre_producto", item.name},
                     {"cantidad", quantity},
                     {"precio_unitario", QString::number(item.price, 'f', 2).toStdString()},
                     {"factor_conversion", "1.000"}});
                total += item.price * quantity;
            }
            // The number in the uid follows the sales kept so far, so dropped tickets leave no
            // gaps and the first is demo-hist-00001. Two of the four method slots are cash, and
            // one draw value in forty cancels the sale.
            Json sale = {
                {"uid",
                 u"demo-hist-%1"_s.arg(sales.size() + 1, 5, 10, QLatin1Char('0')).toStdString()},
                {"fecha", when.toUTC().toString(Qt::ISODateWithMs).toStdString()},
                {"detalles", lines},
                {"total", QString::number(total, 'f', 2).toStdString()},
                {"metodo_pago", methods[next(std::size(methods))]},
                {"sucursal_uid", "suc-matriz"},
                {"caja_uid", "caja-1"},
                {"estado", next(40) == 0 ? "cancelada" : "activa"}};
            if (next(6) == 0)
                sale["cliente_uid"] = "cli-dona-lupita";
            sales.push_back(std::move(sale));
        }
    }
    server.seedRecords(kHistory, sales);
}

void install(FakeVendorServer &server, const bool seed, UsersOf users)
{
    if (seed) {
        // Only the months before the shop's own sales: a day the devices hold must read the same
        // in the reports and home as in the sales history.
        QDateTime until = QDateTime::currentDateTime();
        // Moves `until` back to the midnight that starts the earliest day with a sale: with a
        // first sale on the 10th at 15:00, the made-up tickets end before the 10th at 0:00. Sales
        // without a readable date don't count, and with none at all `until` stays at now.
        for (const Json &sale : server.records(u"ventas"_s)) {
            if (const std::optional<QDateTime> when = demoreports::whenOf(sale, "fecha"))
                until = std::min(until, QDateTime(when->date(), QTime(0, 0)));
        }
        seedPastSales(server, until, 120);
    }
    // `users` is copied into the handler and may be empty, which gives an empty Users.
    server.route("GET", kSummaryPath, [&server, users](const FakeRequest &request) {
        const QString periodo = request.queryValue(u"periodo"_s);
        static const QStringList known = {u"hoy"_s, u"semana"_s, u"mes"_s, u"anio"_s,
                                          u"historico"_s};
        // Refused before summary runs, so summary gets just these five words.
        if (!known.contains(periodo))
            return FakeResponse::json(400, {{"error", "Periodo no válido."}});
        return FakeResponse::json(200, summary(server, periodo, QDateTime::currentDateTime(),
                                               users ? users(request) : Users{}));
    });
    server.route("GET", kFirstStepsPath, [&server](const FakeRequest &) {
        // A step counts as done as soon as its collection holds one record.
        const auto has = [&server](const char *collection) {
            return !server.records(QString::fromLatin1(collection)).empty();
        };
        return FakeResponse::json(200, {{"producto", has("productos")},
                                        {"impresora", false},
                                        {"caja", has("cortes")},
                                        {"venta", has("ventas")},
                                        {"cajero", false}});
    });
}

} // namespace DemoReports
