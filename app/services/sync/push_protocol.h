#pragma once

#include <optional>

#include <QString>

#include "platform/core/json.h"

class ApiException;

// What every push step shares when it reads the server's answer to a batch: the partial answer,
// the refusal text for the run, the accepted-record rule and the reason given for one record.
// Pure functions over the decoded answer map.
class PushProtocol final
{
public:
    // The answer carried by a failed push request when the server took part of the batch: a 400
    // whose decoded answer has a non-empty "errores" list and at least one of the count keys
    // ("creados", "creadas", "actualizados", "actualizadas", "omitidos", "omitidas"), every
    // present one a whole number of 0 or more. Any other failure answers nothing.
    static std::optional<Json> respuestaParcial(const ApiException &error);

    // The answer check: throws ApiException "Respuesta de sincronización inválida: falta
    // errores." when "errores" is not a list; answers the one text the run records for the
    // refusals, or nothing when the list is empty.
    static std::optional<QString> textoDeRechazos(const Json &respuesta);

    // False when an entry of "errores" is not an object, has no (or a null) "uid", or names
    // `uid`: a refusal without uid blocks the whole batch.
    static bool _registroAceptado(const Json &respuesta, const QString &uid);

    // The entry's "mensaje" when present and not null, else its "error"; only a non-empty text
    // counts (an empty "mensaje" does not fall back to "error").
    static std::optional<QString> _mensajeDeError(const Json &entrada);

    // The reason of the first object entry that names `uid` ("El servidor rechazó este
    // registro." when it gives none); nothing when no such entry exists.
    static std::optional<QString> _motivoRechazo(const Json &respuesta, const QString &uid);

    // The first object entry of "errores" that names `uid`, or nullptr.
    static const Json *entradaDe(const Json &respuesta, const QString &uid);
};
