/*
 * Serves physical inventory counts: opening one for a warehouse, capturing quantities, undoing or
 * recounting them, and closing the count by applying or cancelling it. Each request loads a copy
 * of the stored record into a Count, changes that copy and must save it for the change to last. A
 * count starts as "contando" and ends as "aplicado" or "cancelado"; the handlers that change one
 * refuse it once closed. A product's stock is noted at its first capture, and the differences are
 * measured against that figure. Applying adds those differences to the current stock and records
 * them as one adjustment, while closing either way freezes the rows. The sample data is built
 * through these same handlers.
 */
#include "tools/fake-vendor-server/demo_physical_inventory.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QStringList>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_adjustments.h"
#include "tools/fake-vendor-server/demo_count_records.h"
#include "tools/fake-vendor-server/demo_sale_stock.h"

namespace {

using namespace democount;

// Errors carry their message in "detail", written in Spanish for the person at the screen.
FakeResponse refusal(const int status, const QString &message)
{
    return FakeResponse::json(status, {{"detail", message.toStdString()}});
}

// Trimmed, so an empty first or last name leaves no stray space.
QString personName(const Json &user)
{
    return (textOf(user, {"nombre"}) + QLatin1Char(' ') + textOf(user, {"apellido"})).trimmed();
}

// One count as the store holds it, and what the screens read of it.
class Count
{
public:
    // The record is this object's own copy while the server is held by reference, so the server
    // must outlive the count and changes stay here until save().
    Count(FakeVendorServer &server, Json record) : m_server(server), m_record(std::move(record)) {}

    const Json &record() const { return m_record; }
    QString uid() const { return textOf(m_record, {"uid"}); }
    QString estado() const { return textOf(m_record, {"estado"}); }
    QString warehouse() const { return textOf(m_record, {"almacen_uid"}); }
    // Access through this creates the key when it is absent. Code that only reads uses the view
    // below, which gives an empty value instead.
    Json &captures() { return m_record["capturas"]; }
    const Json &capturesView() const { return member("capturas"); }

    // Inactive products and services are never counted. Beyond that only the "categorias" scope
    // narrows the list, and a product's category must then match one of the chosen uids exactly.
    bool inScope(const Json &product) const
    {
        if (!flagOf(product, {"es_activo", "isActive"}, true) ||
            textOf(product, {"tipo_producto", "productType"}) == QLatin1String("servicio"))
            return false;
        if (textOf(m_record, {"alcance"}) != QLatin1String("categorias"))
            return true;
        const QString category = textOf(product, {"categoria_uid", "category_uid"});
        for (const Json &uid : m_record.value("categoria_uids", Json::array())) {
            if (uid.is_string() && QString::fromStdString(uid.get<std::string>()) == category)
                return true;
        }
        return false;
    }

    // Adds up in units of the presentation itself, without the factor, because the check against
    // negative totals compares like with like. Corrections are negative captures: 7 and then -2
    // leave 5. Rounding removes the residue of adding fractions.
    double countedOfPresentation(const QString &presentation) const
    {
        double total = 0;
        for (const Json &capture : capturesView()) {
            if (textOf(capture, {"presentacion_uid"}) == presentation)
                total += numberOf(capture, {"cantidad"});
        }
        return rounded(total, 3);
    }

    // Tells whether a product's stock figure has been noted yet: it is taken at the first capture
    // and dropped when the last one goes.
    bool hasCaptures(const QString &product) const
    {
        const Json &captures = capturesView();
        return std::any_of(captures.begin(), captures.end(),
                           [&](const Json &c) { return textOf(c, {"producto_uid"}) == product; });
    }

    // One row per counted product, in the order they were first captured.
    Json rows() const
    {
        // A closed count answers with its frozen rows, so later changes to products, costs or
        // stock don't alter it.
        if (m_record.contains("resultado"))
            return member("resultado");
        std::vector<QString> order;
        std::map<QString, std::pair<double, QStringList>> counted;
        for (const Json &capture : capturesView()) {
            const QString product = textOf(capture, {"producto_uid"});
            if (!counted.contains(product))
                order.push_back(product);
            auto &[total, who] = counted[product];
            // Quantities become base units through the factor saved with each capture: with a
            // factor of 24, 2 boxes and 5 loose units make 53.
            total += numberOf(capture, {"cantidad"}) * numberOf(capture, {"factor"});
            const QString name = textOf(capture, {"usuario_nombre"});
            // Each person is listed once per product, in the order of their first capture.
            if (!who.contains(name))
                who.append(name);
        }
        const Json &snapshot = member("sistema_al_contar");
        Json rows = Json::array();
        for (const QString &uid : order) {
            const Json *product = m_server.record(QStringLiteral("productos"), uid);
            const auto &[total, who] = counted[uid];
            // The figure noted at the first capture wins. Without one the current stock stands in,
            // and a product no longer in the catalogue counts as 0.
            const double sistema = snapshot.contains(uid.toStdString())
                                       ? numberOf(&snapshot[uid.toStdString()])
                                   : product ? stockIn(*product, warehouse())
                                             : 0;
            // Positive means surplus, negative missing: 53 counted against 60 gives -7, and at a
            // cost of 10 the value is -70. A product that is gone is valued at 0.
            const double diferencia = rounded(total - sistema, 3);
            Json names = Json::array();
            for (const QString &name : who)
                names.push_back(name.toStdString());
            rows.push_back(
                {{"producto_uid", uid.toStdString()},
                 {"nombre", product ? textOf(*product, {"nombre", "name"}).toStdString() : ""},
                 {"sistema", rounded(sistema, 3)},
                 {"contado", rounded(total, 3)},
                 {"diferencia", diferencia},
                 {"valor",
                  rounded(diferencia * (product ? DemoSaleStock::costPerBase(*product) : 0), 2)},
                 {"contado_por", std::move(names)}});
        }
        return rows;
    }

    // While the count is open this follows the catalogue as it is now; once closed it is the
    // number saved at that moment.
    int inScopeCount() const
    {
        if (m_record.contains("en_alcance_final"))
            return int(numberOf(&member("en_alcance_final")));
        int n = 0;
        for (const Json &product : m_server.records(QStringLiteral("productos")))
            n += inScope(product) ? 1 : 0;
        return n;
    }

    // Builds the answer the screens receive. The list passes false to leave out the rows, but the
    // summary is still worked out from them.
    Json detail(const bool withRows = true) const
    {
        const Json rowList = rows();
        double faltante = 0;
        double sobrante = 0;
        int conDiferencia = 0;
        for (const Json &row : rowList) {
            const double valor = numberOf(row, {"valor"});
            // Tested on the quantity rather than the value, so a product that costs nothing still
            // counts as differing. Both money totals are kept as positive amounts: values of -70
            // and 15 give 70 missing and 15 surplus.
            conDiferencia += numberOf(row, {"diferencia"}) != 0 ? 1 : 0;
            (valor < 0 ? faltante : sobrante) += std::fabs(valor);
        }
        Json out = Json::object();
        // Only keys the record has are copied, so an open count shows no applied or cancelled
        // fields. The captures and the noted stock stay out of the answer.
        for (const char *key :
             {"uid", "folio", "nombre", "estado", "alcance", "almacen_uid", "categoria_uids",
              "creado_en", "aplicado_por_nombre", "aplicado_en", "motivo_cancelacion"}) {
            if (m_record.contains(key))
                out[key] = m_record[key];
        }
        // The branch is reached through the warehouse; if the warehouse is gone, its name is empty
        // and the branch name is left out.
        const Json *warehouse = m_server.record(QStringLiteral("almacenes"), this->warehouse());
        out["almacen_nombre"] = warehouse ? textOf(*warehouse, {"nombre"}).toStdString() : "";
        const Json *branch = warehouse ? m_server.record(QStringLiteral("sucursales"),
                                                         textOf(*warehouse, {"sucursal_uid"}))
                                       : nullptr;
        if (branch)
            out["sucursal_nombre"] = textOf(*branch, {"nombre"}).toStdString();
        out["resumen"] = {{"contados", rowList.size()},
                          {"en_alcance", inScopeCount()},
                          {"con_diferencia", conDiferencia},
                          {"faltante_valor", rounded(faltante, 2)},
                          {"sobrante_valor", rounded(sobrante, 2)}};
        if (withRows)
            out["productos"] = rowList;
        return out;
    }

    // The rows as they stood when the count closed, so its review stays as it was.
    void freeze()
    {
        // C++17 evaluates the right side first, so the rows are computed before the key exists.
        // Were the key created earlier, rows() would take the count for a closed one and return
        // nothing useful.
        m_record["resultado"] = rows();
        m_record["en_alcance_final"] = inScopeCount();
    }

    // Nothing done to the copy reaches the store before this call, so each handler makes it last,
    // after its changes are complete.
    void save() { m_server.seedRecord(DemoPhysicalInventory::kCollection, m_record); }

    Json &raw() { return m_record; }

private:
    // An absent or null member reads as an empty object, so callers can loop over it or search it
    // without checking. The empty value is static because a reference to it is returned.
    const Json &member(const char *key) const
    {
        static const Json empty = Json::object();
        const auto it = m_record.find(key);
        return it == m_record.end() || it->is_null() ? empty : *it;
    }

    FakeVendorServer &m_server;
    Json m_record;
};

// Applying: the stock of each product that differs, and one adjustment with the lines.

Json applyCount(FakeVendorServer &server, Count &count, const QString &user)
{
    // Assumes the caller has checked that the count is open and has rows. Running it twice would
    // add the differences to the stock twice.
    const QString warehouse = count.warehouse();
    Json lines = Json::array();
    // What each line's units cost as counted: the reports value the adjustment with them, as
    // the count's review does, whatever a later purchase makes the cost.
    Json costs = Json::array();
    for (const Json &row : count.rows()) {
        const double diferencia = numberOf(row, {"diferencia"});
        const QString uid = textOf(row, {"producto_uid"});
        const Json *stored = server.record(QStringLiteral("productos"), uid);
        // Products that match need no line, and one deleted since it was counted has no stock left
        // to change.
        if (diferencia == 0 || !stored)
            continue;
        // The change is made on a copy, stored at the end of the loop. If 53 were counted against
        // 60 and 5 more were then sold, the stock goes from 55 to 48; setting it to 53 would bring
        // the sold units back.
        Json product = *stored;
        const double cost = DemoSaleStock::costPerBase(product);
        // A change, not a new figure: what was sold or bought after the count stays.
        setStockIn(product, warehouse, rounded(stockIn(product, warehouse) + diferencia, 3));
        if (flagOf(product, {"rastrear_lotes", "trackLots"}, false)) {
            // One difference may be spread over several lots, each its own line. The cost is
            // repeated for each, because costs and lines are matched by position and must have the
            // same length.
            for (Json lot : adjustLots(product, warehouse, diferencia, cost)) {
                lot["producto_uid"] = uid.toStdString();
                lines.push_back(std::move(lot));
                costs.push_back(cost);
            }
        } else {
            lines.push_back({{"producto_uid", uid.toStdString()},
                             {"cantidad_diferencia", diferencia},
                             {"codigo_lote", nullptr},
                             {"fecha_caducidad", nullptr}});
            costs.push_back(cost);
        }
        server.seedRecord(QStringLiteral("productos"), product);
    }
    // Freezing after the stock has changed is fine, as the rows compare against the figures noted
    // while counting.
    count.freeze();
    Json &record = count.raw();
    const std::string now = nowIso();
    // A count without differences still becomes applied, just with no adjustment.
    if (!lines.empty()) {
        // Built from the count's uid, so the two can be matched by name: "invf-3" gives
        // "aj-invf-3".
        const std::string adjustment = "aj-" + count.uid().toStdString();
        server.seedRecord(
            QStringLiteral("ajustes"),
            {{"uid", adjustment},
             {"almacen_uid", warehouse.toStdString()},
             {"razon", "Inventario físico #" + textOf(record, {"folio"}).toStdString()},
             {"fecha", now},
             {"estado", "activo"},
             {"motivo_cancelacion", ""},
             {"detalles", std::move(lines)}});
        // Kept under the adjustment's uid in a collection of its own: the applied mark, since the
        // stock was already changed above, and the cost of each line.
        server.seedRecord(DemoAdjustments::kApplied,
                          {{"uid", adjustment}, {"aplicado", true}, {"costos", std::move(costs)}});
        record["ajuste_uid"] = adjustment;
    }
    record["estado"] = "aplicado";
    record["aplicado_por_nombre"] = user.toStdString();
    record["aplicado_en"] = now;
    count.save();
    return count.detail();
}

struct Target
{
    QString uid;
    QStringList rest; // what follows the uid: "capturas" and an id, "aplicar", …
};

// Splits what follows the base path: "invf-3/capturas/7/" gives the uid "invf-3" and the rest
// "capturas", "7". Empty parts are skipped, so a trailing slash makes no difference. The path must
// begin with the base path, as the prefix route ensures.
std::optional<Target> targetOf(const FakeRequest &request)
{
    QStringList parts = request.path.mid(DemoPhysicalInventory::kPath.size())
                            .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    const QString uid = parts.takeFirst();
    return Target{uid, parts};
}

// Hands out a copy, so a handler that refuses halfway leaves the stored count untouched.
std::optional<Count> countOf(FakeVendorServer &server, const QString &uid)
{
    const Json *record = server.record(DemoPhysicalInventory::kCollection, uid);
    if (!record)
        return std::nullopt;
    return Count(server, *record);
}

// An empty result means the count is open and the handler may go on; otherwise the caller returns
// the 409 as it is.
std::optional<FakeResponse> refuseClosed(Count &count)
{
    if (count.estado() == QLatin1String("contando"))
        return std::nullopt;
    return refusal(409, count.estado() == QLatin1String("aplicado")
                            ? QStringLiteral("Este inventario ya se aplicó.")
                            : QStringLiteral("Este inventario está cancelado."));
}

// Checks the request before looking at other counts, and stores the new one only when all checks
// pass.
FakeResponse create(FakeVendorServer &server, const FakeRequest &request, const Json &user)
{
    const Json body = request.json();
    const QString warehouse = textOf(body, {"almacen_uid"});
    const QString alcance = textOf(body, {"alcance"});
    if (!server.record(QStringLiteral("almacenes"), warehouse))
        return refusal(400, QStringLiteral("El almacén no existe."));
    if (alcance != QLatin1String("todo") && alcance != QLatin1String("categorias"))
        return refusal(400, QStringLiteral("El alcance no es válido."));
    Json categories = Json::array();
    if (alcance == QLatin1String("categorias")) {
        const Json *list = field(body, {"categoria_uids"});
        if (list && list->is_array()) {
            // Entries that aren't strings are dropped before the check for an empty list, so a
            // list of nothing but such entries is refused as well.
            for (const Json &uid : *list) {
                if (uid.is_string())
                    categories.push_back(uid);
            }
        }
        if (categories.empty())
            return refusal(400, QStringLiteral("Elige al menos una categoría."));
    }
    // One pass does two jobs: the highest folio is sought over every warehouse, while an open
    // count is a conflict only in the same one. Folios 1, 2 and 5 make the next one 6.
    int folio = 0;
    for (const Json &record : server.records(DemoPhysicalInventory::kCollection)) {
        folio = std::max(folio, int(numberOf(record, {"folio"})));
        if (textOf(record, {"almacen_uid"}) == warehouse &&
            textOf(record, {"estado"}) == QLatin1String("contando"))
            return refusal(409, QStringLiteral("Ya hay un inventario físico abierto en este "
                                               "almacén (#%1). Termínalo o cancélalo antes de "
                                               "abrir otro.")
                                    .arg(textOf(record, {"folio"})));
    }
    ++folio;
    // The uid comes from the folio, so it is unique as long as the folio is. The capture counter
    // starts at 1 and the noted stock is empty until something is captured.
    Json record = {{"uid", QStringLiteral("invf-%1").arg(folio).toStdString()},
                   {"folio", folio},
                   {"estado", "contando"},
                   {"alcance", alcance.toStdString()},
                   {"almacen_uid", warehouse.toStdString()},
                   {"categoria_uids", categories},
                   {"creado_en", nowIso()},
                   {"creado_por_nombre", personName(user).toStdString()},
                   {"capturas", Json::array()},
                   {"siguiente_captura", 1},
                   {"sistema_al_contar", Json::object()}};
    // A blank name is not stored at all, and the detail then leaves the key out.
    const QString name = textOf(body, {"nombre"}).trimmed();
    if (!name.isEmpty())
        record["nombre"] = name.toStdString();
    Count count(server, std::move(record));
    count.save();
    return FakeResponse::json(201, count.detail());
}

// Adds one quantity to an open count. A presentation uid takes precedence over a code when both
// are sent. The product is looked up before the state is checked, so an unknown code answers 404
// even on a closed count.
FakeResponse capture(FakeVendorServer &server, Count &count, const FakeRequest &request,
                     const Json &user)
{
    const Json body = request.json();
    const double quantity = numberOf(body, {"cantidad"});
    // Only zero is refused here: a negative quantity is a valid correction, limited further down
    // by what has been counted.
    if (quantity == 0)
        return refusal(400, QStringLiteral("La cantidad no es válida."));
    std::optional<Unit> unit;
    const QString presentation = textOf(body, {"presentacion_uid"});
    const QString code = textOf(body, {"codigo"}).trimmed();
    if (!presentation.isEmpty()) {
        unit = unitByPresentation(server, presentation);
        if (!unit)
            return refusal(404, QStringLiteral("La presentación ya no existe."));
    } else if (!code.isEmpty()) {
        unit = unitByCode(server, code);
        if (!unit)
            return refusal(404, QStringLiteral("No encontramos un producto con ese código."));
    } else {
        return refusal(400, QStringLiteral("Indica un código o una presentación."));
    }
    if (const std::optional<FakeResponse> closed = refuseClosed(count))
        return *closed;
    const QString productName = textOf(unit->product, {"nombre", "name"});
    if (!count.inScope(unit->product))
        return refusal(409, productName + QStringLiteral(" no entra en este inventario."));
    const QString productUid = textOf(unit->product, {"uid"});
    const QString presentationUid = textOf(unit->presentation, {"uid"});
    // The limit holds per presentation, not per product: with 3 boxes counted, -3 is accepted and
    // -4 refused, however many loose units there are. The small tolerance lets fractions that
    // cancel out end at zero.
    const double total = count.countedOfPresentation(presentationUid) + quantity;
    if (total < -1e-9)
        return refusal(409, QStringLiteral("Lo contado de ") + productName +
                                QStringLiteral(" no puede quedar en negativo."));

    Json &record = count.raw();
    // Must come before the new capture is added, or the product would already seem counted and its
    // stock would never be noted. Later captures keep the first figure.
    if (!count.hasCaptures(productUid))
        record["sistema_al_contar"][productUid.toStdString()] =
            stockIn(unit->product, count.warehouse());
    // Ids come from a counter in the record rather than the list's length, so undoing a capture
    // never frees its id for another.
    const int id = int(numberOf(record, {"siguiente_captura"}));
    record["siguiente_captura"] = id + 1;
    // The factor and the names are saved with the capture, so changing the presentation later
    // doesn't alter what was counted.
    const Json captured = {
        {"id", id},
        {"producto_uid", productUid.toStdString()},
        {"presentacion_uid", presentationUid.toStdString()},
        {"producto_nombre", productName.toStdString()},
        {"presentacion_nombre", textOf(unit->presentation, {"nombre"}).toStdString()},
        {"cantidad", quantity},
        {"factor", factorOf(unit->presentation)},
        {"usuario_id", user.value("id", Json())},
        {"usuario_nombre", personName(user).toStdString()},
        {"creado_en", nowIso()}};
    count.captures().push_back(captured);
    count.save();
    // The total returned is for this presentation, in its own units, with the new capture
    // included.
    return FakeResponse::json(201, {{"captura", captured},
                                    {"producto_nombre", productName.toStdString()},
                                    {"presentacion_nombre", captured["presentacion_nombre"]},
                                    {"contado_total", rounded(total, 3)}});
}

// Newest first, by walking the list backwards. With "mias=1" only the caller's own captures are
// listed. Closed counts can be read too, as nothing changes.
FakeResponse myCaptures(Count &count, const FakeRequest &request, const Json &user)
{
    const bool mine = request.queryValue(QStringLiteral("mias")) == QLatin1String("1");
    Json list = Json::array();
    const Json &captures = count.capturesView();
    for (auto it = captures.rbegin(); it != captures.rend(); ++it) {
        if (mine && it->value("usuario_id", Json()) != user.value("id", Json()))
            continue;
        list.push_back({{"id", (*it)["id"]},
                        {"producto_nombre", (*it)["producto_nombre"]},
                        {"presentacion_nombre", (*it)["presentacion_nombre"]},
                        {"cantidad", (*it)["cantidad"]},
                        {"creado_en", (*it)["creado_en"]},
                        {"presentacion_uid", (*it)["presentacion_uid"]}});
    }
    return FakeResponse::json(200, {{"resultados", std::move(list)}});
}

// Refuses in this order: unknown capture, someone else's capture, closed count.
FakeResponse undo(Count &count, const QString &id, const Json &user)
{
    Json &captures = count.captures();
    const auto it = std::find_if(captures.begin(), captures.end(),
                                 [&](const Json &c) { return textOf(c, {"id"}) == id; });
    if (it == captures.end())
        return refusal(404, QStringLiteral("Esa captura ya no existe."));
    if (it->value("usuario_id", Json()) != user.value("id", Json()))
        return refusal(403, QStringLiteral("Solo puedes deshacer tus propias capturas."));
    if (const std::optional<FakeResponse> closed = refuseClosed(count))
        return *closed;
    // Read before the erase, which invalidates the iterator.
    const QString product = textOf(*it, {"producto_uid"});
    captures.erase(it);
    // With its last capture gone the product is uncounted again, so the noted stock is dropped and
    // the next capture takes a fresh figure.
    if (!count.hasCaptures(product))
        count.raw()["sistema_al_contar"].erase(product.toStdString());
    count.save();
    return FakeResponse::json(200, {{"ok", true}});
}

// Lists the products in scope without a capture. They have no row in the count, so applying it
// leaves their stock as it is rather than setting it to zero.
FakeResponse notCounted(FakeVendorServer &server, Count &count)
{
    Json list = Json::array();
    for (const Json &product : server.records(QStringLiteral("productos"))) {
        const QString uid = textOf(product, {"uid"});
        if (!count.inScope(product) || count.hasCaptures(uid))
            continue;
        const Json presentations = presentationsOf(product);
        // The stock shown is the current one, since none has been noted yet. The barcode is that
        // of the first presentation, or null when there is none.
        list.push_back({{"producto_uid", uid.toStdString()},
                        {"nombre", textOf(product, {"nombre", "name"}).toStdString()},
                        {"sistema", rounded(stockIn(product, count.warehouse()), 3)},
                        {"codigo_barras",
                         presentations.empty()
                             ? Json()
                             : Json(textOf(presentations.front(), {"codigo_barras", "barcode"})
                                        .toStdString())}});
    }
    return FakeResponse::json(200, {{"resultados", std::move(list)}});
}

// Throws away all captures of the chosen products, whoever made them, so that they can be counted
// afresh.
FakeResponse recount(Count &count, const FakeRequest &request)
{
    const Json body = request.json();
    const Json *uids = field(body, {"producto_uids"});
    if (!uids || !uids->is_array() || uids->empty())
        return refusal(400, QStringLiteral("Elige al menos un producto."));
    if (const std::optional<FakeResponse> closed = refuseClosed(count))
        return *closed;
    Json &record = count.raw();
    int n = 0;
    for (const Json &uid : *uids) {
        if (!uid.is_string())
            continue;
        Json &captures = count.captures();
        const auto before = captures.size();
        captures.erase(
            std::remove_if(captures.begin(), captures.end(),
                           [&](const Json &c) { return c.value("producto_uid", Json()) == uid; }),
            captures.end());
        // Counts products, not captures: of two uids, one with three captures and one with none,
        // the answer is 1.
        n += captures.size() != before ? 1 : 0;
        // Without this the new count would be compared with the stock noted the first time.
        record["sistema_al_contar"].erase(uid.get<std::string>());
    }
    count.save();
    return FakeResponse::json(200, {{"recontados", n}});
}

// Closes the count without touching any stock. The reason is required and checked before the
// state.
FakeResponse cancel(Count &count, const FakeRequest &request)
{
    const QString reason = textOf(request.json(), {"motivo"}).trimmed();
    if (reason.isEmpty())
        return refusal(400, QStringLiteral("Escribe el motivo de la cancelación."));
    if (const std::optional<FakeResponse> closed = refuseClosed(count))
        return *closed;
    // The rows are frozen here too, so a cancelled count still shows what had been captured.
    count.freeze();
    count.raw()["estado"] = "cancelado";
    count.raw()["motivo_cancelacion"] = reason.toStdString();
    count.raw()["cancelado_en"] = nowIso();
    count.save();
    return FakeResponse::json(200, count.detail());
}

// Finds the count once and hands the same copy to the handler that fits the method and the rest of
// the path. Combinations that fit none fall through to the 404 at the end.
FakeResponse dispatch(FakeVendorServer &server, const FakeRequest &request, const Json &user)
{
    const std::optional<Target> target = targetOf(request);
    if (!target)
        return refusal(404, QStringLiteral("No encontrado."));
    std::optional<Count> count = countOf(server, target->uid);
    if (!count)
        return refusal(404, QStringLiteral("Ese inventario físico no existe."));
    const QStringList &rest = target->rest;
    const QByteArray &method = request.method;
    if (rest.isEmpty() && method == "GET")
        return FakeResponse::json(200, count->detail());
    // An empty string when nothing follows the uid, so a POST or DELETE on the bare count matches
    // no action.
    const QString action = rest.value(0);
    if (action == QLatin1String("capturas")) {
        if (rest.size() == 1 && method == "POST")
            return capture(server, *count, request, user);
        if (rest.size() == 1 && method == "GET")
            return myCaptures(*count, request, user);
        if (rest.size() == 2 && method == "DELETE")
            return undo(*count, rest.at(1), user);
    } else if (rest.size() == 1 && method == "POST") {
        if (action == QLatin1String("aplicar")) {
            // The state is checked first, so a repeated request gets a 409 instead of changing the
            // stock again.
            if (const std::optional<FakeResponse> closed = refuseClosed(*count))
                return *closed;
            if (count->rows().empty())
                return refusal(409, QStringLiteral("Aún no hay productos contados."));
            return FakeResponse::json(200, applyCount(server, *count, personName(user)));
        }
        if (action == QLatin1String("cancelar"))
            return cancel(*count, request);
        if (action == QLatin1String("recontar"))
            return recount(*count, request);
    } else if (rest.size() == 1 && method == "GET" && action == QLatin1String("sin-contar")) {
        return notCounted(server, *count);
    }
    return refusal(404, QStringLiteral("No encontrado."));
}

} // namespace

// The handlers keep a reference to the server, which must outlive its routes, and their own copy
// of the function that tells who is asking.
void DemoPhysicalInventory::install(FakeVendorServer &server, WhoIs whoIs)
{
    const QString path = kPath;
    server.route("GET", path, [&server](const FakeRequest &) {
        // Sorts a copy by falling folio, so the latest count comes first and the store's order is
        // left alone.
        std::vector<Json> records = server.records(kCollection);
        std::sort(records.begin(), records.end(), [](const Json &a, const Json &b) {
            return numberOf(a, {"folio"}) > numberOf(b, {"folio"});
        });
        Json list = Json::array();
        for (Json &record : records)
            list.push_back(Count(server, std::move(record)).detail(false));
        return FakeResponse::json(200, {{"resultados", std::move(list)}});
    });
    server.route("POST", path, [&server, whoIs](const FakeRequest &request) {
        return create(server, request, whoIs(request));
    });
    // Paths below the base share one handler, which tells the actions apart itself.
    for (const char *method : {"GET", "POST", "DELETE"}) {
        server.routePrefix(method, path, [&server, whoIs](const FakeRequest &request) {
            return dispatch(server, request, whoIs(request));
        });
    }
}

namespace {

// Builds a request in memory, so the samples can call the handlers directly without a connection.
// A null body stays empty.
FakeRequest sampleRequest(const QByteArray &method, const QString &path, const Json &body = {})
{
    FakeRequest request;
    request.method = method;
    request.path = path;
    if (!body.is_null())
        request.body = QByteArray::fromStdString(body.dump());
    return request;
}

// Takes fractions of a day: 0.2 is 17280 seconds, or 4.8 hours ago. The time is in UTC.
std::string daysAgo(const double days)
{
    return QDateTime::currentDateTimeUtc()
        .addSecs(qint64(-days * 86400))
        .toString(Qt::ISODateWithMs)
        .toStdString();
}

} // namespace

// Leaves one cancelled, one applied and one open count. The order matters: all three use the same
// warehouse, which allows a single open count, so each must be closed before the next is opened.
// The warehouse, categories and products named here must already be in the store, and applying the
// second count really changes their stock.
void DemoPhysicalInventory::seedSamples(FakeVendorServer &server)
{
    const Json ana = {{"id", 1}, {"nombre", "Ana"}, {"apellido", "Demo"}};
    const Json luis = {{"id", 2}, {"nombre", "Luis"}, {"apellido", "Pérez"}};
    // Returns the new count's uid, or an empty string if the answer carries none.
    const auto open = [&](const Json &body) {
        const FakeResponse answer = create(server, sampleRequest("POST", kPath, body), ana);
        return QString::fromStdString(Json::parse(answer.body.toStdString()).value("uid", ""));
    };
    // Captures through the dispatcher, so the samples obey the same scope and stock rules as real
    // requests. The answer is not looked at.
    const auto count = [&](const QString &uid, const char *presentation, const double quantity,
                           const Json &user) {
        dispatch(server,
                 sampleRequest("POST", kPath + uid + QStringLiteral("/capturas/"),
                               {{"presentacion_uid", presentation}, {"cantidad", quantity}}),
                 user);
    };
    // The handlers stamp the current time, so the dates are moved back afterwards. Captures land
    // 0.05 days (72 minutes) after the opening and the applying 0.1 days after it, which keeps the
    // events in order. The count must exist, as the record is used without a check.
    const auto backdate = [&](const QString &uid, const double days) {
        Json record = *server.record(kCollection, uid);
        record["creado_en"] = daysAgo(days);
        for (Json &capture : record["capturas"])
            capture["creado_en"] = daysAgo(days - 0.05);
        if (record.contains("aplicado_en"))
            record["aplicado_en"] = daysAgo(days - 0.1);
        server.seedRecord(kCollection, record);
    };

    const QString drinks = open({{"almacen_uid", "alm-matriz"},
                                 {"alcance", "categorias"},
                                 {"categoria_uids", {"cat-bebidas"}},
                                 {"nombre", "Bebidas de abril"}});
    count(drinks, "prod-agua-1l-base", 58, ana);
    // Closing this one frees the warehouse for the next count.
    dispatch(server,
             sampleRequest("POST", kPath + drinks + QStringLiteral("/cancelar/"),
                           {{"motivo", "Almacén equivocado"}}),
             ana);
    backdate(drinks, 40);

    const QString may = open({{"almacen_uid", "alm-matriz"},
                              {"alcance", "categorias"},
                              {"categoria_uids", {"cat-limpieza", "cat-lacteos"}},
                              {"nombre", "Cierre de mayo"}});
    count(may, "prod-detergente-1kg-base", 19, ana);
    count(may, "prod-cloro-1l-base", 2, ana);
    count(may, "prod-jabon-barra-350g-base", 31, luis);
    count(may, "prod-mantequilla-90g-base", 18, luis);
    // Applied while the general count doesn't exist yet, so stock noted there already includes
    // these changes.
    dispatch(server,
             sampleRequest("POST", kPath + may + QStringLiteral("/aplicar/"), Json::object()), ana);
    backdate(may, 12);

    const QString general =
        open({{"almacen_uid", "alm-matriz"}, {"alcance", "todo"}, {"nombre", "Conteo general"}});
    count(general, "prod-arroz-1kg-base", 38, ana);
    count(general, "prod-frijol-negro-1kg-base", 35, ana);
    count(general, "prod-azucar-1kg-base", 31, ana);
    count(general, "prod-aceite-1l-base", 3, luis);
    // Boxes and loose units of the same drink: two captures that end up in a single row, added in
    // base units.
    count(general, "prod-refresco-cola-600-caja", 7, luis);
    count(general, "prod-refresco-cola-600-base", 10, luis);
    count(general, "prod-cafe-soluble-120g-base", 14, ana);
    count(general, "prod-atun-140g-base", 50, ana);
    count(general, "prod-papas-sal-45g-base", 50, luis);
    // Opened 4.8 hours ago with captures from 3.6 hours ago, and left open so there is a count to
    // continue.
    backdate(general, 0.2);
}
