/*
 * Reads rental contracts, products and branches held as loose JSON in the fake server's record
 * store and turns them into typed values, amounts and availability figures. The small readers fall
 * back to an empty text, zero or an invalid time instead of failing, and the later functions build
 * on them. Amounts and lateness are worked out from the stored lines, dates and state each time a
 * contract is answered. Availability comes in two halves: the stock in the branch's warehouse, and
 * the units other contracts hold over a range; the caller has to combine them.
 */
#include "tools/fake-vendor-server/demo_rentals_records.h"

#include <algorithm>
#include <cmath>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_rentals.h"

namespace demorentals {

QString drText(const Json &object, const char *key)
{
    // An object without the key, a null, a value that is no object and a stored empty text all
    // read as "", so callers cannot tell them apart.
    if (!object.is_object())
        return {};
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return {};
    if (found->is_string())
        return QString::fromStdString(found->get<std::string>());
    // Other kinds come back as their JSON text: 5 reads as "5" and true as "true".
    return QString::fromStdString(found->dump());
}

std::optional<double> drNumberOf(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const double parsed =
            QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(parsed))
            return parsed;
    }
    return std::nullopt;
}

double drNumber(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key))
        return 0;
    // Unreadable text counts as 0, just like a missing key. Use drNumberOf where a bad value must
    // be told from a real zero.
    return drNumberOf(object[key]).value_or(0);
}

std::string drMoney(const double value)
{
    return QString::number(value, 'f', 2).toStdString();
}

std::string drQuantity(const double value)
{
    return QString::number(value, 'f', 3).toStdString();
}

std::string drIso(const QDateTime &value)
{
    return value.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

QDateTime drTime(const Json &object, const char *key)
{
    const QString text = drText(object, key);
    // Text that fits neither format gives an invalid QDateTime, not an error.
    QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!value.isValid())
        value = QDateTime::fromString(text, Qt::ISODate);
    return value;
}

FakeResponse drRefuse(const int status, const QString &detail)
{
    return FakeResponse::json(status, {{"detail", detail.toStdString()}});
}

qint64 drDias(const Json &contract)
{
    // The cast drops any fraction, so 2.9 gives 2; a missing or zero "dias" still charges one day.
    return std::max<qint64>(1, static_cast<qint64>(drNumber(contract, "dias")));
}

double drImporte(const Json &line, const qint64 dias)
{
    // Only articles are charged by the day: 2 units at 150 for 3 days make 900, while a line of
    // another type with the same numbers stays at 300.
    const double base = drNumber(line, "cantidad") * drNumber(line, "precio_unitario");
    return drText(line, "tipo") == QStringLiteral("articulo") ? base * static_cast<double>(dias)
                                                              : base;
}

bool drActive(const Json &contract)
{
    const QString estado = drText(contract, "estado");
    return estado == QStringLiteral("reservada") || estado == QStringLiteral("entregada");
}

bool drLate(const Json &contract, const QDateTime &now)
{
    // A booked contract past its end is not late, since nothing has been handed over yet.
    return drText(contract, "estado") == QStringLiteral("entregada") &&
           now > drTime(contract, "fin");
}

qint64 drLateDays(const Json &contract, const QDateTime &now)
{
    if (!drLate(contract, now))
        return 0;
    // Counted as the rental days are: whole minutes, a started day is a day.
    const qint64 minutes = drTime(contract, "fin").secsTo(now) / 60;
    // Adding 1439 rounds up to whole days: 1 to 1440 minutes give 1 and 1441 give 2. Less than a
    // minute late leaves 0 minutes, which the floor lifts to 1.
    return std::max<qint64>(1, (minutes + 1439) / 1440);
}

// The contract as the server answers it: its stored fields with the amounts and the lateness
// worked out now; what the server keeps for itself stays out.
Json drAnswer(const Json &record)
{
    const QDateTime now = DemoRentals::now();
    const qint64 dias = drDias(record);
    // The amounts are written into a copy, so the stored contract keeps only what was put there.
    Json out = record;
    out.erase("cobro_preparado");
    out.erase("motivo_cancelacion");
    out.erase("perdidas");
    double subtotal = 0;
    double total = 0;
    double cobrado = 0;
    for (Json &line : out["detalles"]) {
        const double importe = drImporte(line, dias);
        line["importe"] = drMoney(importe);
        total += importe;
        // A deposit counts in the total but not in the subtotal. With articles for 900 and a
        // deposit of 500 that alone is charged, the answer has subtotal 900.00, total 1400.00,
        // cobrado 500.00 and pendiente 900.00.
        if (drText(line, "tipo") != QStringLiteral("deposito"))
            subtotal += importe;
        if (line.value("cobrado", false))
            cobrado += importe;
    }
    const bool late = drLate(record, now);
    out["subtotal"] = drMoney(subtotal);
    out["total"] = drMoney(total);
    out["cobrado"] = drMoney(cobrado);
    // A cancelled contract owes nothing, whatever it had charged before.
    const bool cancelada = drText(record, "estado") == QStringLiteral("cancelada");
    out["pendiente"] = drMoney(cancelada ? 0.0 : std::max(0.0, total - cobrado));
    out["atrasada"] = late;
    out["dias_retraso"] = late ? drLateDays(record, now) : 0;
    return out;
}

const Json *drContract(FakeVendorServer &server, const QString &uid)
{
    return server.record(DemoRentals::kCollection, uid);
}

void drStore(FakeVendorServer &server, Json contract)
{
    contract["actualizado_en"] = drIso(DemoRentals::now());
    // The uid has to be read before the contract is moved into the store below. The signal goes
    // out last, so that whoever listens finds the new contract in place.
    const QString uid = drText(contract, "uid");
    server.store().put(DemoRentals::kCollection, uid, std::move(contract));
    emit server.stateChanged();
}

QString drWarehouseOf(FakeVendorServer &server, const QString &branchUid)
{
    const Json *branch = server.record(QStringLiteral("sucursales"), branchUid);
    return branch ? drText(*branch, "almacen_por_defecto_uid") : QString();
}

double drStockOf(const Json &product, const QString &warehouse)
{
    double sum = 0;
    for (const Json &balance : product.value("stock_por_almacen", Json::array())) {
        // Balances are summed, not taken from the first match, so several entries for one
        // warehouse add up.
        if (drText(balance, "almacen_uid") == warehouse)
            sum += drNumber(balance, "cantidad");
    }
    return sum;
}

Json drDefaultPresentation(const Json &product)
{
    const Json list = product.value("presentaciones", Json::array());
    // The first presentation flagged as default wins, then the first of the list. A product with
    // none gives a null Json, which drRentables checks for.
    for (const Json &presentation : list) {
        if (presentation.value("es_predeterminada", false))
            return presentation;
    }
    return list.empty() ? Json() : list.front();
}

bool drRentable(const Json &product)
{
    // A product without "es_activo" counts as active here.
    return product.contains("renta") && product["renta"].is_object() &&
           product.value("es_activo", true);
}

// The rentable product a presentation belongs to; null when it is none.
const Json *drRentableOf(FakeVendorServer &server, const QString &presentationUid,
                         const QString &productUid)
{
    // The presentation is only searched for when productUid names no rentable product.
    const Json *product = server.record(QStringLiteral("productos"), productUid);
    if (product && drRentable(*product))
        return product;
    for (const Json &candidate : server.records(QStringLiteral("productos"))) {
        if (!drRentable(candidate))
            continue;
        for (const Json &presentation : candidate.value("presentaciones", Json::array())) {
            if (drText(presentation, "uid") == presentationUid)
                return server.record(QStringLiteral("productos"), drText(candidate, "uid"));
        }
    }
    return nullptr;
}

// Units of each presentation that other contracts of the branch hold over [from, to): booked
// ones over their dates, delivered ones until they come back.
std::map<QString, double> drOccupied(FakeVendorServer &server, const QString &branchUid,
                                     const QDateTime &from, const QDateTime &to,
                                     const QString &excluir)
{
    const QDateTime now = DemoRentals::now();
    std::map<QString, double> out;
    for (const Json &contract : server.records(DemoRentals::kCollection)) {
        // excluir leaves one contract out, so that its own units do not count against it.
        if (!drActive(contract) || drText(contract, "sucursal_uid") != branchUid ||
            drText(contract, "uid") == excluir)
            continue;
        const QDateTime start = drTime(contract, "inicio");
        QDateTime end = drTime(contract, "fin");
        // An overdue article still blocks its units: due on Monday and still out on Wednesday, it
        // counts against a range that starts on Tuesday.
        if (drText(contract, "estado") == QStringLiteral("entregada"))
            end = std::max(end, now);
        // Both ends are open to each other: a contract that ends at 10:00 does not clash with a
        // range that starts at 10:00.
        if (!(start < to && end > from))
            continue;
        for (const Json &line : contract.value("detalles", Json::array())) {
            // Every contract touching the range is added, even when two of them do not overlap
            // each other, so the result is an upper bound of what is out at one moment.
            if (drText(line, "tipo") == QStringLiteral("articulo"))
                out[drText(line, "presentacion_uid")] += drNumber(line, "cantidad");
        }
    }
    return out;
}

std::vector<DrRentable> drRentables(FakeVendorServer &server, const QString &branchUid)
{
    const QString warehouse = drWarehouseOf(server, branchUid);
    std::vector<DrRentable> out;
    for (const Json &product : server.records(QStringLiteral("productos"))) {
        if (!drRentable(product))
            continue;
        const Json presentation = drDefaultPresentation(product);
        if (presentation.is_null())
            continue;
        out.push_back({product, presentation, drStockOf(product, warehouse)});
    }
    // The locale's collation keeps accented names next to their plain neighbours, where a
    // comparison by code unit would send them to the end.
    std::sort(out.begin(), out.end(), [](const DrRentable &a, const DrRentable &b) {
        return drText(a.product, "nombre").localeAwareCompare(drText(b.product, "nombre")) < 0;
    });
    return out;
}

} // namespace demorentals
