/*
 * Converts transfers and their lines to and from JSON and works out the state of a transfer. The
 * single "estado" of the JSON is split on reading into status and workflowState, and
 * effectiveState joins them again for toJson and isReceived. transferEstadoRecibido derives the
 * state after reception from the counted lines, and its three results are the ones isReceived
 * accepts.
 */
#include "app/models/transfer.h"

#include <utility>

#include "app/models/record_json.h"
#include "app/models/stock_document_json.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace {

// Sends an unset text as "" where recordjson::textOrNull is used for fields that go out as null,
// so the choice between the two decides what the JSON shows for a missing value.
Json textOrEmpty(const std::optional<QString> &value)
{
    return json::fromQString(value.value_or(QString()));
}

} // namespace

TransferItem TransferItem::fromJson(const Json &json)
{
    TransferItem item;
    item.productId = idText(json::text(json, {"producto_uid"}), "producto_uid");
    item.productName = shownText(json::text(json, {"nombre_producto"}));
    // A line without a quantity becomes 0, which transferEstadoRecibido counts as a difference.
    item.quantity = stockdoc::quantity(json, {"cantidad"}).value_or(0.0);
    item.lotCode = idText(json::text(json, {"codigo_lote"}), "codigo_lote");
    item.expirationDate = stockdoc::expiryDate(json, "fecha_caducidad");
    // Stays null when absent, so a line not yet counted differs from one counted as 0.
    item.receivedQuantity = stockdoc::quantity(json, {"cantidad_recibida"});
    item.incidencia = shownText(json::text(json, {"incidencia"}));
    item.nota = shownText(json::text(json, {"nota"}));
    return item;
}

Json TransferItem::toJson() const
{
    Json out = Json::object();
    out["producto_uid"] = recordjson::textOrNull(productId);
    out["nombre_producto"] = textOrEmpty(productName);
    out["cantidad"] = quantity;
    out["codigo_lote"] = recordjson::textOrNull(lotCode);
    out["fecha_caducidad"] = stockdoc::expiryJson(expirationDate);
    // Left out, not null, until the line is counted.
    if (receivedQuantity)
        out["cantidad_recibida"] = *receivedQuantity;
    out["incidencia"] = textOrEmpty(incidencia);
    out["nota"] = textOrEmpty(nota);
    return out;
}

// The cancelled test comes first: a transfer cancelled while "en_transito" reads "cancelado",
// though its workflowState still holds "en_transito".
QString Transfer::effectiveState() const
{
    if (status == TransactionStatus::cancelled)
        return u"cancelado"_s;
    return workflowState.value_or(u"activo"_s);
}

// Asks for the effective state and not workflowState, so a cancelled transfer is not received even
// if its workflowState says "recibido".
bool Transfer::isReceived() const
{
    const QString state = effectiveState();
    return state == u"recibido"_s || state == u"recibido_parcial"_s ||
           state == u"con_diferencias"_s;
}

Transfer Transfer::fromJson(const Json &json)
{
    Transfer t;
    const std::optional<QString> estado = json::text(json, {"estado"});
    t.uid = idText(json::requiredText(json, {"uid"}), "uid");
    t.fromWarehouseId =
        idText(json::text(json, {"almacen_origen_uid"}), "almacen_origen_uid").value_or(QString());
    t.toWarehouseId = idText(json::text(json, {"almacen_destino_uid"}), "almacen_destino_uid")
                          .value_or(QString());
    t.date = DateTime::parse(json::requiredText(json, {"fecha"}));
    t.sentBy = shownText(json::text(json, {"enviado_por"}));
    t.sentAt = recordjson::tolerantDate(json, {"enviado_en"});
    t.receivedBy = shownText(json::text(json, {"recibido_por"}));
    t.receivedAt = recordjson::tolerantDate(json, {"recibido_en"});
    t.receiptNote = shownText(json::text(json, {"nota_recepcion"}));
    t.sentNote = shownText(json::text(json, {"observaciones"}));
    t.motivoCancelacion = shownText(json::text(json, {"motivo_cancelacion"}));
    t.items = stockdoc::readLines<TransferItem>(json::list(json, {"detalles", "items"}));
    // A cancellation is kept in status alone and workflowState stays null, so the earlier stage is
    // not known after reading. Any other value goes to workflowState unchanged: "borrador" gives
    // an active transfer with workflowState "borrador", and a missing "estado" leaves it null.
    if (estado == u"cancelado"_s) {
        t.status = TransactionStatus::cancelled;
    } else {
        t.status = TransactionStatus::active;
        t.workflowState = estado;
    }
    t.syncStatus = u"sincronizado"_s;
    return t;
}

// sentAt and receivedAt are read by fromJson but not written here, and neither are the local id
// and sync fields.
Json Transfer::toJson() const
{
    Json out = Json::object();
    out["uid"] = json::fromQString(uid);
    out["almacen_origen_uid"] = json::fromQString(fromWarehouseId);
    out["almacen_destino_uid"] = json::fromQString(toWarehouseId);
    out["fecha"] = json::fromQString(recordjson::utcIso(date));
    // A null workflowState goes out as "activo" and would read back as that text; the effective
    // state is the same either way.
    out["estado"] = json::fromQString(effectiveState());
    out["motivo_cancelacion"] = textOrEmpty(motivoCancelacion);
    out["enviado_por"] = textOrEmpty(sentBy);
    out["recibido_por"] = textOrEmpty(receivedBy);
    out["nota_recepcion"] = textOrEmpty(receiptNote);
    out["observaciones"] = textOrEmpty(sentNote);
    out["detalles"] = stockdoc::writeLines(items);
    return out;
}

// Covers only the fields in Changes: the uid, warehouses, date and sender details are carried over
// from the source.
Transfer Transfer::copyWith(const Changes &changes) const
{
    Transfer t = *this;
    t.id = changes.id.value_or(id);
    // Replaces the whole list without merging, so a set but empty list removes every line.
    if (changes.items)
        t.items = *changes.items;
    t.status = changes.status.value_or(status);
    if (changes.workflowState)
        t.workflowState = changes.workflowState;
    if (changes.receivedBy)
        t.receivedBy = changes.receivedBy;
    if (changes.receivedAt)
        t.receivedAt = changes.receivedAt;
    if (changes.receiptNote)
        t.receiptNote = changes.receiptNote;
    if (changes.syncStatus)
        t.syncStatus = changes.syncStatus;
    if (changes.motivoCancelacion)
        t.motivoCancelacion = changes.motivoCancelacion;
    return t;
}

// With no lines at all the result is "recibido". Lines of 10 sent and 8 received, and 5 sent and 5
// received, give "recibido_parcial"; if the second had 6 received, the result would be
// "con_diferencias", whatever the order of the lines.
QString transferEstadoRecibido(const std::vector<TransferItem> &items)
{
    // Every line is looked at for a difference before any short line counts.
    const auto hasDifference = [](const TransferItem &item) {
        // A line never counted is taken as nothing received, so with 4 sent it makes the transfer
        // partial.
        const double received = item.receivedQuantity.value_or(0.0);
        // A line with quantity 0 was not part of what was sent, so it is a difference even when
        // its received amount is 0. An unset incidencia equals none of the codes.
        return item.quantity == 0 || received > item.quantity ||
               item.incidencia == u"error_envio"_s || item.incidencia == u"sobrante"_s ||
               item.incidencia == u"no_solicitado"_s;
    };
    for (const TransferItem &item : items) {
        if (hasDifference(item))
            return u"con_diferencias"_s;
    }
    // Incidence codes no longer matter here, only amounts: 10 sent and 10 received with "danado"
    // still ends as "recibido", while 9 received makes it partial.
    for (const TransferItem &item : items) {
        if (item.receivedQuantity.value_or(0.0) < item.quantity)
            return u"recibido_parcial"_s;
    }
    return u"recibido"_s;
}

QString transferIncidenciaLabel(const QString &code)
{
    // The labels hold accented letters and are decoded as UTF-8; the keys are plain ASCII, so a
    // Latin-1 comparison is enough.
    static const std::pair<const char *, const char *> kLabels[] = {
        {"faltante", "Faltante"},
        {"danado", "Dañado"},
        {"robo", "Robo o extravío"},
        {"error_envio", "Error de envío"},
        {"sobrante", "Llegó de más"},
        {"no_solicitado", "No venía en la lista"},
        {"otro", "Otro"},
    };
    for (const auto &[key, label] : kLabels) {
        if (code == QLatin1String(key))
            return QString::fromUtf8(label);
    }
    return {};
}
