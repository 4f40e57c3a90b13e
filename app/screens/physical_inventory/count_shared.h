#pragma once

#include <QString>

#include "app/services/api_exception.h"
#include "app/utils/physical_inventory_format.h"
#include "platform/core/shown_text.h"

// What the physical inventory screens share besides the formats library.
namespace physinv {

// The failures the screens word as a problem of the connection.
inline bool esDeConexion(const ApiException &e)
{
    return e.tipo() == TipoError::sinConexion || e.tipo() == TipoError::red ||
           e.tipo() == TipoError::servidor;
}

// A key of a count map as display text ("" when absent), bounded: a folio of 200,000
// characters in a header crashed the scroll bar's paint. Ids sent back are read with texto.
inline QString textAt(const Json &map, const char *key)
{
    return shownText(texto(json::firstPresent(map, {key})));
}

} // namespace physinv
