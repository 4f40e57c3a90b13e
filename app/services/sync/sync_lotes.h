#pragma once

// What the push and pull steps share over any record type: the pending selection, a batch as it
// was sent with the text of each record, the marking of what the server took, and the store of
// a pulled record by uid. Records need `id`, `uid`, `syncStatus` and `toJson`.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/repositories/local_store_service.h"
#include "app/services/api_exception.h"
#include "app/services/sync/push_protocol.h"
#include "app/services/sync/sync_service.h"
#include "platform/core/json.h"
#include "platform/core/shown_text.h"
#include "platform/store/database.h"

namespace synclotes {

inline const QString kPendiente = QStringLiteral("pendiente");
inline const QString kSincronizado = QStringLiteral("sincronizado");

// The text form of a failure: an ApiException's own, else its message.
inline QString textoDe(const std::exception &e)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&e))
        return shownText(api->toString());
    // A reader's error may quote what it refused (a date, a text) as long as the server sent it.
    return shownText(QString::fromUtf8(e.what()));
}

// "pendiente", the empty text or no status at all.
template <class T> store::Query<T> &soloPendientes(store::Query<T> &query)
{
    return query.group([](store::Query<T> &g) {
        g.equalTo(u"syncStatus", kPendiente).or_().equalTo(u"syncStatus", QString());
        g.or_().isNull(u"syncStatus");
    });
}

template <class T> std::optional<T> porUid(store::Collection<T> &coleccion, const QString &uid)
{
    auto query = coleccion.query();
    return query.equalTo(u"uid", uid).findFirst();
}

// The uid a record is known by on the server.
template <class T> QString uidDe(const T &registro)
{
    return registro.uid;
}

// One batch as it went out: the JSON forms, and what marks the records the server took.
struct Lote
{
    Json lista = Json::array();
    std::function<void(store::Database &, const Json &)> marcar;
    bool vacio() const { return lista.empty(); }
};

// In one write transaction: each record the accepted-record rule lets through, still stored and
// with the same JSON text as sent, becomes "sincronizado"; anything else is left as it is.
template <class T, class UidFn>
void marcarTomados(store::Database &db, const std::vector<T> &enviados,
                   const std::vector<std::string> &textos, const Json &respuesta, UidFn uidFn)
{
    auto coleccion = db.collection<T>();
    db.writeTxn([&] {
        for (std::size_t i = 0; i < enviados.size(); ++i) {
            if (!PushProtocol::_registroAceptado(respuesta, uidFn(enviados[i])))
                continue;
            std::optional<T> guardado = coleccion.get(enviados[i].id);
            if (!guardado || guardado->toJson().dump() != textos[i])
                continue;
            guardado->syncStatus = kSincronizado;
            coleccion.put(*guardado);
        }
    });
}

// The pending records of one collection, at most `limite`, in store order.
template <class T, class UidFn = QString (*)(const T &)>
Lote lotePendiente(store::Database &db, const qint64 limite, UidFn uidFn = &uidDe<T>)
{
    auto query = db.collection<T>().query();
    auto enviados = std::make_shared<std::vector<T>>(soloPendientes(query).limit(limite).findAll());
    auto textos = std::make_shared<std::vector<std::string>>();
    Lote lote;
    for (const T &registro : *enviados) {
        Json forma = registro.toJson();
        textos->push_back(forma.dump());
        lote.lista.push_back(std::move(forma));
    }
    lote.marcar = [enviados, textos, uidFn](store::Database &base, const Json &respuesta) {
        marcarTomados(base, *enviados, *textos, respuesta, uidFn);
    };
    return lote;
}

// The uid of a pulled element: "uid", else "id" when the step allows it; nothing when both are
// absent or null; a value that is not a text fails.
inline std::optional<QString> uidDeElemento(const Json &elemento, const bool aceptaId)
{
    if (!elemento.is_object())
        throw JsonTypeError("pulled element is not an object");
    const Json *uid = aceptaId ? json::firstPresent(elemento, {"uid", "id"})
                               : json::firstPresent(elemento, {"uid"});
    if (!uid || uid->is_null())
        return std::nullopt;
    return idText(json::toQString(*uid), "uid");
}

// The list under `clave`: absent or null is empty, anything but a list fails.
inline const Json &listaDe(const Json &respuesta, const char *clave)
{
    static const Json vacia = Json::array();
    if (!respuesta.is_object())
        throw JsonTypeError("pull answer is not an object");
    const auto it = respuesta.find(clave);
    if (it == respuesta.end() || it->is_null())
        return vacia;
    if (!it->is_array())
        throw JsonTypeError(std::string("pull answer: \"") + clave + "\" is not a list");
    return *it;
}

// Stores a pulled record over the stored one with its uid, keeping that one's store id, unless
// `protegido` says its status still holds a local change. The look-up and the write share one
// write transaction, so a record that becomes "pendiente" in between is never overwritten.
// `ademas` runs inside the same transaction after the write. Answers whether it was written.
template <class T>
bool guardarSiLibre(store::Database &db, T registro,
                    const std::function<bool(const std::optional<QString> &)> &protegido,
                    const std::function<void(const std::optional<T> &, T &)> &ajustar = {},
                    const std::function<void(const T &)> &ademas = {})
{
    return db.writeTxn([&] {
        auto coleccion = db.collection<T>();
        const std::optional<T> guardado = porUid(coleccion, registro.uid);
        if (guardado && protegido(guardado->syncStatus))
            return false;
        registro.id = guardado ? guardado->id : store::kAutoIncrement;
        if (ajustar)
            ajustar(guardado, registro);
        coleccion.put(registro);
        if (ademas)
            ademas(registro);
        return true;
    });
}

inline bool protegidoSiPendiente(const std::optional<QString> &estado)
{
    return estado == kPendiente;
}

inline bool protegidoSalvoSincronizado(const std::optional<QString> &estado)
{
    return estado != kSincronizado;
}

} // namespace synclotes

// One push of a batch: its request, its words in the run's texts and how failures are told.
struct SyncService::PasoPush
{
    QString path;
    const char *clave = "";
    QString palabras;
    bool conLog = true;           // "[SyncService] Error push <palabras>: ..." on failure
    bool enListaDeErrores = true; // "push <palabras>: ..." in the run's list on failure
    bool relanzar = false;        // the failure also ends the run
    std::function<synclotes::Lote(store::Database &)> preparar;
    // Runs on the answer before the answer check.
    std::function<void(store::Database &, Json &)> antesDeConfirmar;
};

// One pull of one collection: its request, its list and how an element is stored.
struct SyncService::PasoPull
{
    QString path;
    const char *clave = "";
    QString palabras;
    bool aceptaId = false; // an element without "uid" may name itself by "id"
    // "[SyncService] Pull <conteo>: <n> <sufijo>".
    QString conteo;
    QString sufijo;
    // Stores one element under its uid in one write transaction.
    std::function<void(store::Database &, const Json &, const QString &)> guardar;
};
