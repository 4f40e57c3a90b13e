/*
 * Turns the report summary's JSON into the cards of one business tab. reportBusinessTab picks the
 * builders by the tab's key and hands each its part of the summary; a builder reads the headline
 * figures directly and turns lists into table rows through rowsOf and the small cell helpers. The
 * functions in reportbusiness work out what the summary does not send ready made, such as
 * averages, shares and the merged list of idle stock. Nothing is kept between calls, so a new
 * summary means building the tab again.
 */
#include "app/screens/reports/report_business_tab.h"

#include <algorithm>

#include "app/screens/reports/report_parts.h"
#include "app/utils/app_format.h"

using namespace Qt::StringLiterals;

namespace reportbusiness {

// With 2 shifts out of balance among 12 closed, the text is "2 de 12".
QString turnosNoCuadraron(const Json &cuadre)
{
    return QString::number(rInt(rField(cuadre, "con_diferencia"))) + u" de "_s +
           QString::number(rInt(rField(cuadre, "turnos")));
}

QString exactitud(const Json &cuadre)
{
    const qint64 turnos = rInt(rField(cuadre, "turnos"));
    const qint64 conDiferencia = rInt(rField(cuadre, "con_diferencia"));
    // With no closed shifts there is no share to work out, and the division below would be by
    // zero, so a dash is shown instead of a misleading 0% or 100%.
    if (turnos == 0)
        return u"—"_s;
    // The casts avoid integer division, which would turn any share below one into 0. With 12
    // shifts and 3 out of balance, 9 / 12 * 100 gives 75.
    return pct(double(turnos - conDiferencia) / double(turnos) * 100);
}

QString faltante(const Json *value)
{
    const double amount = rNum(value);
    // Only a positive shortage is written as a deduction. Zero or a negative amount becomes a
    // plain zero, so a balanced shift carries no deduction mark.
    return amount > 0 ? AppFormat::deduction(amount) : AppFormat::money(0);
}

std::vector<Json> idleStock(const Json &inventario)
{
    // Overstocked products go in first and those without movement are added after them; this
    // starting order decides ties in the sort below.
    std::vector<Json> all = rList(rField(inventario, "sobre_stock"));
    for (Json &item : rList(rField(inventario, "sin_movimiento")))
        all.push_back(std::move(item));
    // The highest value comes first. The sort is stable, so products of equal value keep their
    // order: overstock worth 50 and 200 with an unmoved product worth 200 gives the overstocked
    // 200, the unmoved 200, then 50.
    std::stable_sort(all.begin(), all.end(), [](const Json &a, const Json &b) {
        return rNum(rField(a, "valor")) > rNum(rField(b, "valor"));
    });
    // The cut comes after the sort, so the ten products that tie up the most money remain. The
    // test matters because resize on a shorter list would add empty items, and those would become
    // blank rows.
    if (all.size() > 10)
        all.resize(10);
    return all;
}

QString compraPromedio(const Json &compras)
{
    const qint64 cantidad = rInt(rField(compras, "cantidad"));
    // Without purchases the average is 0 and no division takes place. For 4 purchases with a total
    // of 1000 it is 250.
    return AppFormat::money(cantidad >= 1 ? rNum(rField(compras, "total")) / double(cantidad) : 0);
}

QString dateCell(const Json *value)
{
    // A value that gives no date shows a dash. The conversion to local time comes before
    // formatting because it can change the day: 02:00 UTC on the 5th is still the 4th where clocks
    // run six hours behind.
    const std::optional<DateTime> date = rDate(value);
    return date ? AppFormat::date(date->toLocal()) : u"—"_s;
}

} // namespace reportbusiness

namespace {

using namespace reportbusiness;

// Reads whichever text field the key names, so it also serves for folios, customers, categories
// and the two ends of a transfer route.
QString name(const Json &item, const char *key)
{
    return sentText(rField(item, key));
}

QString quantity(const Json &item, const char *key)
{
    // Goes through a floating-point number, so stock and units sold can have fractions, such as
    // 1.5 kg. Whole tallies, such as tickets or shifts, use count instead.
    return AppFormat::number(rNum(rField(item, key)));
}

QString money(const Json &item, const char *key)
{
    return cur(rField(item, key));
}

QString count(const Json &item, const char *key)
{
    return sentCount(rField(item, key));
}

// Makes one row for each item and keeps the list's order. The row function must return its cells
// in the order of the headings given to reportTable, since nothing here ties a cell to its column:
// adding a heading means adding a cell in the same place.
std::vector<QStringList> rowsOf(const Json *list,
                                const std::function<QStringList(const Json &)> &row)
{
    // An empty list gives no rows, the case the last text given to reportTable is written for.
    std::vector<QStringList> rows;
    for (const Json &item : rList(list))
        rows.push_back(row(item));
    return rows;
}

// Shared by the transfers and rentals cards, whose lists by state use the same two fields.
std::vector<QStringList> estados(const Json *list)
{
    return rowsOf(list, [](const Json &i) {
        return QStringList{name(i, "nombre"), count(i, "cantidad")};
    });
}

// Shared by the adjustments, purchases and production cards. The third cell comes from "valor",
// although those tables head it "Costo", so renaming that field affects all three cards.
std::vector<QStringList> productValue(const Json *list)
{
    return rowsOf(list, [](const Json &i) {
        return QStringList{name(i, "nombre"), quantity(i, "cantidad"), money(i, "valor")};
    });
}

// Differs from productValue in its fields: the middle cell is a whole count and the amount comes
// from "monto". The adjustment reasons and the suppliers use it.
std::vector<QStringList> countAmountRows(const Json *list)
{
    return rowsOf(list, [](const Json &i) {
        return QStringList{name(i, "nombre"), count(i, "cantidad"), money(i, "monto")};
    });
}

QWidget *cuadreCard(const Json &c)
{
    // Read once because it decides between the two tables and the message that no shift was
    // closed. The stats above them are shown in both cases, with a dash for the accuracy when this
    // is zero.
    const qint64 turnos = rInt(rField(c, "turnos"));
    QList<QWidget *> children;
    // The flag after the first stat's text is true only for a shortage above zero, so a balanced
    // period does not set it. It is worked out from the number, not from the formatted text.
    children << new ReportStats(
        {stat(u"Faltante total"_s, money(c, "faltante"), rNum(rField(c, "faltante")) > 0),
         stat(u"Sobrante total"_s, money(c, "sobrante")),
         stat(u"Turnos que no cuadraron"_s, turnosNoCuadraron(c)),
         stat(u"Exactitud"_s, exactitud(c))});
    if (turnos != 0) {
        // One row function serves both tables, because the lists by person and by till have the
        // same fields. The shortage goes through faltante here, so it reads as a deduction, while
        // the total above is plain money.
        const auto row = [](const Json &i) {
            return QStringList{name(i, "nombre"), count(i, "turnos"), count(i, "con_diferencia"),
                               faltante(rField(i, "faltante")), money(i, "sobrante")};
        };
        // Each pair joins a list's key to the heading of its first column, the only thing in which
        // the two tables differ. The people come before the tills.
        for (const auto &[key, head] :
             {std::pair{"personal", u"Responsable"_s}, std::pair{"cajas", u"Caja"_s}}) {
            // The empty-table text is left blank because this branch runs only when there were
            // closed shifts; the period without any has its own message in the else branch.
            children << reportTable(
                {head, u"Turnos"_s, u"Con diferencia"_s, u"Faltante"_s, u"Sobrante"_s},
                rowsOf(rField(c, key), row), QString());
        }
    } else {
        children << reportEmpty(u"Sin turnos cerrados en el periodo."_s);
    }
    return new ReportCard(u"Cuadre de caja"_s,
                          u"Turnos cerrados en el periodo. El responsable es quien abrió el "
                          u"turno."_s,
                          children);
}

QWidget *clientesCard(const Json &c)
{
    // The share of tickets with a customer goes to pct as it is sent. In exactitud pct receives a
    // value already multiplied by 100, so this field has to be on the same scale: 40 for 40%, not
    // 0.4. The number of days in the second table's heading comes from the summary too, so 60
    // there reads "más de 60 días" and the text follows the rule that chose the customers.
    return new ReportCard(
        u"Clientes"_s, u"Quién te compra más, qué se lleva y quién dejó de venir."_s,
        {new ReportStats(
             {stat(u"Clientes que compraron"_s, count(c, "activos")),
              stat(u"Recurrentes (2+ compras)"_s, count(c, "recurrentes")),
              stat(u"Nuevos"_s, count(c, "nuevos")),
              stat(u"Tickets con cliente"_s, pct(rNum(rField(c, "tickets_con_cliente"))))}),
         reportTable({u"Mejores clientes"_s, u"Tickets"_s, u"Ventas netas"_s,
                      u"Lo que más compra"_s, u"Última compra"_s},
                     rowsOf(rField(c, "top"),
                            [](const Json &i) {
                                // Kept in a variable because it is tested and then shown. A
                                // customer without a favourite product gets a dash, so the cell
                                // does not look like a failed load.
                                const QString favorito = name(i, "favorito");
                                return QStringList{name(i, "nombre"), count(i, "tickets"),
                                                   money(i, "ventas"),
                                                   favorito.isEmpty() ? u"—"_s : favorito,
                                                   dateCell(rField(i, "ultima_compra"))};
                            }),
                     u"Sin ventas con cliente registrado en el periodo."_s),
         reportTable({u"Dejaron de venir · más de "_s + count(c, "dias_perdido") + u" días"_s,
                      u"Compras"_s, u"Gastó en total"_s, u"Última compra"_s},
                     rowsOf(rField(c, "perdidos"),
                            [](const Json &i) {
                                // The amount here comes from "total", what the customer has spent
                                // altogether, while the table of best customers reads "ventas".
                                return QStringList{name(i, "nombre"), count(i, "tickets"),
                                                   money(i, "total"),
                                                   dateCell(rField(i, "ultima_compra"))};
                            }),
                     u"Ningún cliente frecuente ha dejado de venir."_s)});
}

QWidget *porCobrarCard(const Json &c)
{
    // The overdue stat is flagged only when the amount is above zero. The same key, "vencido", is
    // read at two levels: on the card's object it is the overall overdue amount, and on each
    // customer it is that customer's share.
    return new ReportCard(
        u"Cuentas por cobrar"_s,
        u"Lo que te deben hoy por ventas a crédito (no depende del periodo)."_s,
        {new ReportStats({stat(u"Por cobrar"_s, money(c, "total")),
                          stat(u"Vencido"_s, money(c, "vencido"), rNum(rField(c, "vencido")) > 0),
                          stat(u"Créditos abiertos"_s, count(c, "creditos"))}),
         reportTable({u"Cliente"_s, u"Créditos"_s, u"Saldo"_s, u"Vencido"_s},
                     rowsOf(rField(c, "clientes"),
                            [](const Json &i) {
                                return QStringList{name(i, "nombre"), count(i, "creditos"),
                                                   money(i, "saldo"), money(i, "vencido")};
                            }),
                     u"Nadie te debe."_s)});
}

QList<QWidget *> productosCards(const ReportSummary &s)
{
    // The lists of this tab lie at the top level of the summary, not inside an object of their
    // own, so this builder takes the whole summary. The pointers rField returns are used up while
    // the cards below are being built, so none is needed after this local goes.
    const Json raw = s.raw;
    return {
        new ReportCard(u"Más vendidos"_s, u"Top 5 por unidades en el periodo."_s,
                       {reportTable({u"Producto"_s, u"Uds"_s, u"Ventas"_s},
                                    rowsOf(rField(raw, "top"),
                                           [](const Json &i) {
                                               // Units sold come from "cant" and the amount from
                                               // "importe", in this list and not in the others,
                                               // which mostly use "cantidad" and "valor". The table
                                               // of slow products also reads "cant".
                                               return QStringList{name(i, "nombre"),
                                                                  quantity(i, "cant"),
                                                                  money(i, "importe")};
                                           }),
                                    u"Sin ventas registradas en el periodo."_s)}),
        new ReportCard(
            u"Lento movimiento"_s, u"Productos activos con menos ventas en el periodo."_s,
            {reportTable({u"Producto"_s, u"Vendidas"_s},
                         rowsOf(rField(raw, "lentos"),
                                [](const Json &i) {
                                    return QStringList{name(i, "nombre"), quantity(i, "cant")};
                                }),
                         u"Sin datos de productos."_s)}),
        new ReportCard(u"Margen por categoría"_s,
                       u"Qué líneas te dejan más dinero (precio de lista, antes del descuento "
                       u"del ticket)."_s,
                       {reportTable({u"Categoría"_s, u"Ventas"_s, u"Utilidad"_s, u"Margen"_s},
                                    rowsOf(rField(raw, "margen_categoria"),
                                           [](const Json &i) {
                                               // The margin is already a percentage and only gets
                                               // its sign added. One decimal is kept so that close
                                               // categories can be told apart: 23.46 is shown as
                                               // "23.5%".
                                               return QStringList{
                                                   name(i, "categoria"), money(i, "ventas"),
                                                   money(i, "utilidad"),
                                                   QString::number(rNum(rField(i, "margen")), 'f',
                                                                   1) +
                                                       u"%"_s};
                                           }),
                                    u"Sin ventas en el periodo."_s)}),
        new ReportCard(
            u"Margen crítico (menor a 20%)"_s,
            u"Productos activos con margen bajo. El precio sugerido busca un margen "
            u"de 30%."_s,
            {reportTable(
                {u"Producto"_s, u"Costo"_s, u"Precio actual"_s, u"Margen"_s, u"Precio sugerido"_s},
                rowsOf(rField(raw, "sugerencias"),
                       [](const Json &i) {
                           // Here the margin is rounded to a whole number, so 12.4 reads "12%".
                           // The 20% and 30% in the card's texts are fixed wording: the products
                           // listed and their suggested prices arrive ready in the summary, so
                           // changing the texts changes neither.
                           return QStringList{
                               name(i, "nombre"), money(i, "costo"), money(i, "precio"),
                               QString::number(rNum(rField(i, "margen")), 'f', 0) + u"%"_s,
                               money(i, "precio_sugerido")};
                       }),
                u"Todos tus productos activos superan el 20% de margen."_s)}),
    };
}

QWidget *inventarioCard(const Json &c)
{
    // These rows are built before the card because they come from idleStock, which merges two
    // lists, while rowsOf takes a single list from the summary. The table therefore has at most
    // ten rows.
    std::vector<QStringList> idle;
    for (const Json &i : idleStock(c))
        idle.push_back({name(i, "nombre"), quantity(i, "existencia"), money(i, "valor"),
                        dateCell(rField(i, "ultima_venta"))});
    // The total has its own field and is not counted from the "por_agotarse" list, so the stat
    // does not depend on how many products that list carries.
    const qint64 porAgotarse = rInt(rField(c, "total_por_agotarse"));
    return new ReportCard(
        u"Inventario"_s,
        u"Qué reponer ya y cuánto dinero está detenido en mercancía que no sale (hoy)."_s,
        {new ReportStats({stat(u"Por agotarse"_s, porAgotarse, porAgotarse > 0),
                          stat(u"Dinero detenido"_s, money(c, "valor_detenido"))}),
         reportTable({u"Por agotarse"_s, u"Existencia"_s, u"Mínimo"_s, u"Última venta"_s},
                     rowsOf(rField(c, "por_agotarse"),
                            [](const Json &i) {
                                // Existing stock and the minimum stand side by side in the same
                                // number format, so the gap can be read directly. A product with
                                // no last sale date gets a dash.
                                return QStringList{name(i, "nombre"), quantity(i, "existencia"),
                                                   quantity(i, "minimo"),
                                                   dateCell(rField(i, "ultima_venta"))};
                            }),
                     u"Nada por agotarse."_s),
         reportTable(
             {u"Sobre-stock o sin venta en "_s + count(c, "dias_sin_movimiento") + u" días"_s,
              u"Existencia"_s, u"Valor"_s, u"Última venta"_s},
             idle, u"Sin mercancía detenida."_s)});
}

QWidget *ajustesCard(const Json &c)
{
    // The two tables explain the same shortage in different ways, by product and by reason, and so
    // share their empty text. The surplus appears only as a stat. The first and third stats read
    // different kinds of value: money for the shortage, a whole count for the adjustments.
    return new ReportCard(
        u"Ajustes de stock"_s,
        u"Mermas y sobrantes encontrados al ajustar, valuados a costo. Los ajustes cancelados "
        u"no cuentan."_s,
        {new ReportStats(
             {stat(u"Merma (faltante)"_s, money(c, "faltante"), rNum(rField(c, "faltante")) > 0),
              stat(u"Sobrante"_s, money(c, "sobrante")), stat(u"Ajustes"_s, count(c, "cantidad"))}),
         reportTable({u"Lo que más se pierde"_s, u"Unidades"_s, u"Costo"_s},
                     productValue(rField(c, "productos")), u"Sin mermas en el periodo."_s),
         reportTable({u"Motivo"_s, u"Ajustes"_s, u"Costo"_s},
                     countAmountRows(rField(c, "por_motivo")), u"Sin mermas en el periodo."_s)});
}

QWidget *transferenciasCard(const Json &c)
{
    // Read as a number so that it can be both shown and compared with zero; the stat is flagged
    // only while something is on its way. It speaks of today, unlike the two stats before it,
    // which cover the period.
    const qint64 enTransito = rInt(rField(c, "en_transito"));
    return new ReportCard(
        u"Transferencias"_s, u"Mercancía movida entre almacenes en el periodo, valuada a costo."_s,
        {new ReportStats({stat(u"Transferencias"_s, count(c, "cantidad")),
                          stat(u"Valor movido"_s, money(c, "valor")),
                          stat(u"En tránsito hoy"_s, enTransito, enTransito > 0)}),
         reportTable({u"Estado"_s, u"Transferencias"_s}, estados(rField(c, "por_estado")),
                     u"Sin transferencias en el periodo."_s),
         reportTable({u"Origen"_s, u"Destino"_s, u"Transferencias"_s},
                     rowsOf(rField(c, "rutas"),
                            [](const Json &i) {
                                // A route is identified by its two ends together, so both names
                                // are needed: the same origin can appear in several rows with
                                // different destinations.
                                return QStringList{name(i, "origen"), name(i, "destino"),
                                                   count(i, "cantidad")};
                            }),
                     u"Sin transferencias en el periodo."_s)});
}

QWidget *comprasCard(const Json &c)
{
    // The average is worked out in compraPromedio from the same "total" and "cantidad" shown
    // beside it, so the three figures agree. Suppliers use the rows with a whole count, while
    // products use those that allow fractions of a unit.
    return new ReportCard(
        u"Compras"_s,
        u"Lo que se surtió en el periodo, a quién y qué productos se llevan más dinero."_s,
        {new ReportStats({stat(u"Total comprado"_s, money(c, "total")),
                          stat(u"Compras"_s, rInt(rField(c, "cantidad"))),
                          stat(u"Compra promedio"_s, compraPromedio(c))}),
         reportTable({u"Proveedor"_s, u"Compras"_s, u"Total"_s},
                     countAmountRows(rField(c, "proveedores")), u"Sin compras en el periodo."_s),
         reportTable({u"Producto"_s, u"Unidades"_s, u"Costo"_s},
                     productValue(rField(c, "productos")), u"Sin compras en el periodo."_s)});
}

QWidget *produccionCard(const Json &c)
{
    // What was made and what was consumed are two lists of the same form, so both go through
    // productValue and differ only in key and heading. The three stats are read as sent; none is
    // added up from the tables, so a shortened list would not change them.
    return new ReportCard(
        u"Producción"_s,
        u"Órdenes terminadas en el periodo: qué se produjo y qué insumos se consumieron, a "
        u"costo."_s,
        {new ReportStats({stat(u"Órdenes"_s, count(c, "ordenes")),
                          stat(u"Producido (a costo)"_s, money(c, "producido")),
                          stat(u"Insumos consumidos"_s, money(c, "insumos"))}),
         reportTable({u"Más producido"_s, u"Unidades"_s, u"Costo"_s},
                     productValue(rField(c, "productos")), u"Sin producción en el periodo."_s),
         reportTable({u"Insumo más usado"_s, u"Unidades"_s, u"Costo"_s},
                     productValue(rField(c, "consumidos")), u"Sin producción en el periodo."_s)});
}

QWidget *rentasCard(const Json &c)
{
    // Overdue rentals come in two fields: this total for the stat and its flag, and the
    // "atrasadas" list for the last table. The stat does not count the list's rows.
    const qint64 atrasadas = rInt(rField(c, "total_atrasadas"));
    return new ReportCard(
        u"Rentas"_s, u"Rentas que empiezan en el periodo. Atrasadas y depósitos son de hoy."_s,
        {new ReportStats({stat(u"Rentas"_s, count(c, "cantidad")),
                          stat(u"Ingresos (sin depósitos)"_s, money(c, "ingresos")),
                          stat(u"Atrasadas hoy"_s, atrasadas, atrasadas > 0),
                          stat(u"Depósitos en garantía"_s, money(c, "depositos"))}),
         reportTable({u"Estado"_s, u"Rentas"_s}, estados(rField(c, "por_estado")),
                     u"Sin rentas en el periodo."_s),
         reportTable({u"Lo más rentado"_s, u"Rentas"_s, u"Unidades"_s, u"Ingresos"_s},
                     rowsOf(rField(c, "articulos"),
                            [](const Json &i) {
                                // The number of rentals is a whole count, but the units go through
                                // quantity, because one rental can take several units of an
                                // article.
                                return QStringList{name(i, "nombre"), count(i, "rentas"),
                                                   quantity(i, "cantidad"), money(i, "importe")};
                            }),
                     u"Sin rentas en el periodo."_s),
         reportTable({u"Sin devolver a tiempo"_s, u"Folio"_s, u"Debió volver"_s},
                     rowsOf(rField(c, "atrasadas"),
                            [](const Json &i) {
                                // The date is the rental's planned end, which for an overdue one
                                // has already passed. The customer and the folio are both plain
                                // text fields.
                                return QStringList{name(i, "cliente"), name(i, "folio"),
                                                   dateCell(rField(i, "fin"))};
                            }),
                     u"Ninguna renta atrasada."_s)});
}

} // namespace

QWidget *reportBusinessTab(const QString &tab, const ReportSummary &s)
{
    // A key that matches none of the branches leaves the list empty, and the result is a column
    // without cards, not a null pointer.
    QList<QWidget *> cards;
    if (tab == u"cajas") {
        cards << reportRanking(u"Cajas"_s, u"Las 10 cajas con más ventas netas."_s,
                               s.list("cajas"));
        // The till balance, production and rentals cards are added only when the summary has their
        // part, so a missing part shows no card instead of one full of zeros. The other cards are
        // built without that test.
        if (s.has("cuadre"))
            cards << cuadreCard(s.obj("cuadre"));
    } else if (tab == u"clientes") {
        cards << clientesCard(s.obj("clientes")) << porCobrarCard(s.obj("cuentas_por_cobrar"));
    } else if (tab == u"productos") {
        // productosCards returns a list, and this operator appends its four cards in order.
        cards << productosCards(s);
    } else if (tab == u"inventario") {
        cards << inventarioCard(s.obj("inventario")) << ajustesCard(s.obj("ajustes"))
              << transferenciasCard(s.obj("transferencias"));
    } else if (tab == u"compras") {
        // This card is built even for a period without purchases; its average is then 0 and its
        // tables have no rows.
        cards << comprasCard(s.obj("compras"));
    } else if (tab == u"produccion") {
        if (s.has("produccion"))
            cards << produccionCard(s.obj("produccion"));
    } else if (tab == u"rentas") {
        if (s.has("rentas"))
            cards << rentasCard(s.obj("rentas"));
    }
    return new ReportColumn(cards);
}
