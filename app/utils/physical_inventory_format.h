#pragma once

#include <optional>
#include <utility>

#include <QString>

#include "platform/core/json.h"
#include "platform/core/tolerant_json.h"

// What the physical inventory screens share: the two parsers of the count input, the test of a
// code and the display formats of quantities, money and times. Plain functions; nothing here
// talks to the server or holds state.
namespace physinv {

// "3*7501055300846" -> (3, "7501055300846"); "2,5 * queso" -> (2.5, "queso"); anything else
// -> (1, the input trimmed). A quantity of 0 (or one that does not read) counts 1.
std::pair<double, QString> parseConsulta(const QString &input);

// A correction of the last capture: "+", "-", "+2", "- 1,5" -> the signed amount; none for
// any other input and for an amount of 0.
std::optional<double> parseAjuste(const QString &input);

// Six or more decimal digits and nothing else.
bool pareceCodigo(const QString &text);

// A count of products in a count's summary ("contados"): the whole number read, 0 when it is not
// positive, never beyond what an int holds.
int conteo(const Json *value);
// The products of a summary not counted yet: "en_alcance" less "contados", read as conteo.
int sinContar(const Json &resumen);

// "#,##0.###": 2 -> "2", 1234.5 -> "1,234.5", 0.3333 -> "0.333".
QString cantidad(double value);
QString cantidad(const Json &value);
// "0", or "+"/"−" (U+2212) and the quantity of the absolute value.
QString conSigno(double value);
QString conSigno(const Json &value);
// The money format of the absolute value; the sign is the caller's.
QString dinero(double value);
QString dinero(const Json &value);
// "HH:mm" of an ISO-8601 date-time in local time; "" when it does not parse.
QString hora(const Json &value);
// "d MMM yyyy, HH:mm" of an ISO-8601 date-time in local time; "—" when it does not parse.
QString fechaHora(const Json &value);

// A JSON value as display text: texts as they are, numbers in their text form, null or
// absent as "".
QString texto(const Json *value);

} // namespace physinv
