/*
 * Reads the server's answer to a pushed batch, for the run as a whole and for single records. A
 * failed request first goes through respuestaParcial(), which recovers the answer when part of the
 * batch was taken. From such an answer come one joined refusal text for the run and, per uid,
 * whether the record was accepted and why not. The functions keep no state; an answer without an
 * "errores" list makes them throw instead of passing as a batch without refusals.
 */
#include "app/services/sync/push_protocol.h"

#include <array>
#include <string_view>

#include <QStringList>

#include "app/services/api_exception.h"
#include "platform/core/shown_text.h"

namespace {

constexpr std::array<std::string_view, 6> kClavesDeConteo = {
    "creados", "creadas", "actualizados", "actualizadas", "omitidos", "omitidas"};

// The reference points into `respuesta`, which must outlive it. JsonTypeError is for the
// per-record readers; textoDeRechazos() makes its own check to throw an ApiException.
const Json &errores(const Json &respuesta)
{
    if (!respuesta.is_object())
        throw JsonTypeError("Push answer is not a JSON object");
    const auto it = respuesta.find("errores");
    if (it == respuesta.end() || !it->is_array())
        throw JsonTypeError("Push answer: \"errores\" is not a list");
    return *it;
}

bool nombraUid(const Json &entrada, const QString &uid)
{
    if (!entrada.is_object())
        return false;
    // The uid is compared by its text form, so the entry's value need not be a JSON string.
    const auto it = entrada.find("uid");
    return it != entrada.end() && !it->is_null() && json::textForm(*it) == uid;
}

} // namespace

std::optional<Json> PushProtocol::respuestaParcial(const ApiException &error)
{
    if (error.statusCode() != 400 || !error.body() || !error.body()->is_object())
        return std::nullopt;
    const Json &respuesta = *error.body();
    const auto lista = respuesta.find("errores");
    if (lista == respuesta.end() || !lista->is_array() || lista->empty())
        return std::nullopt;
    // One valid count is enough, and 0 is valid: "creados": 0 beside a non-empty "errores" is a
    // partial answer. With "creados": 3 and "omitidos": -1 the whole answer is refused.
    bool algunConteo = false;
    for (const std::string_view clave : kClavesDeConteo) {
        const auto it = respuesta.find(clave);
        if (it == respuesta.end())
            continue;
        algunConteo = true;
        // A present count must be a whole number: null, a fraction or a text is no answer.
        const bool valido =
            it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0);
        if (!valido)
            return std::nullopt;
    }
    if (!algunConteo)
        return std::nullopt;
    return respuesta;
}

std::optional<QString> PushProtocol::textoDeRechazos(const Json &respuesta)
{
    const auto it = respuesta.is_object() ? respuesta.find("errores") : respuesta.end();
    if (!respuesta.is_object() || it == respuesta.end() || !it->is_array())
        throw ApiException(QStringLiteral("Respuesta de sincronización inválida: falta errores."),
                           TipoError::solicitud);
    const Json &lista = *it;
    if (lista.empty())
        return std::nullopt;
    QStringList motivos;
    for (const Json &entrada : lista) {
        // A reason shared by many records is listed once, and entries without a usable message add
        // nothing. Only when no entry gives a message is the raw list quoted.
        const std::optional<QString> motivo = _mensajeDeError(entrada);
        if (motivo && !motivos.contains(*motivo))
            motivos.append(*motivo);
    }
    // Shown in the synchronisation's errors: bounded, however many records were refused.
    if (motivos.isEmpty())
        return shownText(QStringLiteral("El servidor rechazó registros: ") + json::textForm(lista));
    return shownText(motivos.join(QStringLiteral(" | ")));
}

// Stricter than _motivoRechazo(): an entry without uid makes this false for the whole batch, yet
// gives no record a reason of its own. A caller can thus see a record as not accepted and get no
// reason for it.
bool PushProtocol::_registroAceptado(const Json &respuesta, const QString &uid)
{
    for (const Json &entrada : errores(respuesta)) {
        if (!entrada.is_object())
            return false;
        const auto it = entrada.find("uid");
        if (it == entrada.end() || it->is_null() || json::textForm(*it) == uid)
            return false;
    }
    return true;
}

std::optional<QString> PushProtocol::_mensajeDeError(const Json &entrada)
{
    if (!entrada.is_object())
        return std::nullopt;
    const Json *valor = json::firstPresent(entrada, {"mensaje"});
    if (!valor)
        valor = json::firstPresent(entrada, {"error"});
    if (!valor || !valor->is_string() || valor->get_ref<const std::string &>().empty())
        return std::nullopt;
    return shownText(QString::fromStdString(valor->get<std::string>()));
}

// The pointer leads into `respuesta`: it is valid only while that object lives unchanged, so don't
// pass a temporary and keep the result.
const Json *PushProtocol::entradaDe(const Json &respuesta, const QString &uid)
{
    for (const Json &entrada : errores(respuesta)) {
        if (nombraUid(entrada, uid))
            return &entrada;
    }
    return nullptr;
}

std::optional<QString> PushProtocol::_motivoRechazo(const Json &respuesta, const QString &uid)
{
    const Json *entrada = entradaDe(respuesta, uid);
    if (!entrada)
        return std::nullopt;
    return _mensajeDeError(*entrada).value_or(QStringLiteral("El servidor rechazó este registro."));
}
