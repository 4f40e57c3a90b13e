/*
 * Converts quotes between memory and two JSON forms, the server map with Spanish keys and the
 * local map with English ones. Each form has a reader and a writer that must agree on keys and
 * status words. The readers bound long texts for the screens and record in textsWhole that
 * something was lost; toMap() saves that mark so that it survives being stored and read again.
 * Amounts are read loosely from the server, where a number may come as text, and strictly from the
 * local map. The totals are taken as given, not worked out from the lines.
 */
#include "app/models/quote.h"

#include <array>
#include <cmath>

#include "app/models/record_json.h"
#include "platform/core/double_text.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace {

// The statuses statusWhere() tries. One left out here would still be written by the writers but
// read back as pending.
constexpr std::array<QuoteStatus, 4> kStatuses{QuoteStatus::pending, QuoteStatus::accepted,
                                               QuoteStatus::rejected, QuoteStatus::converted};

const Json &requireObject(const Json &value, const char *what)
{
    if (!value.is_object())
        throw JsonTypeError(std::string(what) + " is not an object");
    return value;
}

// The text form of the value under `key`; std::nullopt when absent or null.
std::optional<QString> textForm(const Json &map, std::string_view key)
{
    const Json *value = json::firstPresent(map, {key});
    if (!value)
        return std::nullopt;
    return json::textForm(*value);
}

// The text form under `key`, bounded for the screens; "" when absent or null. `whole` turns
// false when the text had to be cut.
QString shownAt(const Json &map, std::string_view key, bool &whole)
{
    // The length is measured before shownText() runs, as the bounded text no longer tells whether
    // it was cut. The flag is only cleared here, not set, so one flag can gather the result of
    // many calls.
    QString text = textForm(map, key).value_or(QString());
    if (text.size() > kShownTextLimit)
        whole = false;
    return shownText(std::move(text));
}

// An identifier: kept whole, refused when longer than any is.
std::optional<QString> idAt(const Json &map, std::string_view key)
{
    return idText(textForm(map, key), key);
}

// An ISO-8601 date from the value's text form; `now` when absent or not a date.
DateTime dateOr(const Json &map, std::string_view key, const DateTime &now)
{
    if (const auto text = textForm(map, key)) {
        if (const auto parsed = DateTime::tryParse(*text))
            return *parsed;
    }
    return now;
}

// A JSON number or null (0); any other kind fails the read.
double numberOrZero(const Json &map, std::string_view key)
{
    return json::real(map, {key}).value_or(0);
}

// Finds the status by writing each one out with `matches` and comparing, so readers and writers
// share one set of words. With serverWord, "aceptada" differs from "pendiente" and matches
// accepted on the second try. A missing value, one that is not a text or an unknown word gives
// pending.
template <class Match>
QuoteStatus statusWhere(const Json *value, Match matches)
{
    if (value && value->is_string()) {
        const QString text = json::toQString(*value);
        for (const QuoteStatus status : kStatuses) {
            if (matches(status) == text)
                return status;
        }
    }
    return QuoteStatus::pending;
}

} // namespace

// These words are stored: toMap() writes them and fromMap() looks them up, so changing one makes
// quotes already kept with it read as pending. The return after the switch serves a value outside
// the enumerators.
QString name(QuoteStatus status)
{
    switch (status) {
    case QuoteStatus::pending:
        return u"pending"_s;
    case QuoteStatus::accepted:
        return u"accepted"_s;
    case QuoteStatus::rejected:
        return u"rejected"_s;
    case QuoteStatus::converted:
        return u"converted"_s;
    }
    return u"pending"_s;
}

// Neither map is written or read with this text, so its wording can change without touching stored
// or sent quotes.
QString label(QuoteStatus status)
{
    switch (status) {
    case QuoteStatus::pending:
        return u"Pendiente"_s;
    case QuoteStatus::accepted:
        return u"Aceptada"_s;
    case QuoteStatus::rejected:
        return u"Rechazada"_s;
    case QuoteStatus::converted:
        return u"Convertida en venta"_s;
    }
    return u"Pendiente"_s;
}

QString serverWord(QuoteStatus status)
{
    switch (status) {
    case QuoteStatus::pending:
        return u"pendiente"_s;
    case QuoteStatus::accepted:
        return u"aceptada"_s;
    case QuoteStatus::rejected:
        return u"rechazada"_s;
    case QuoteStatus::converted:
        return u"convertida"_s;
    }
    return u"pendiente"_s;
}

// Cuts long texts without reporting it, as a line has no flag of its own; Quote::fromMap()
// measures the same two texts again for that reason.
QuoteLine QuoteLine::fromMap(const Json &map)
{
    requireObject(map, "quote line");
    QuoteLine line;
    line.name = shownText(textForm(map, "name").value_or(QString()));
    line.quantity = numberOrZero(map, "quantity");
    line.unitSymbol = shownText(textForm(map, "unitSymbol").value_or(QString()));
    line.unitPrice = numberOrZero(map, "unitPrice");
    line.unitTax = numberOrZero(map, "unitTax");
    return line;
}

Json QuoteLine::toMap() const
{
    Json out = Json::object();
    out["name"] = json::fromQString(name);
    out["quantity"] = quantity;
    out["unitSymbol"] = json::fromQString(unitSymbol);
    out["unitPrice"] = unitPrice;
    out["unitTax"] = unitTax;
    return out;
}

// Goes through the text form so that 12.5 and "12.5" both give 12.5. A parse that ends in NaN or
// infinity gives 0 as well, which keeps non-finite amounts out of a quote read from the server.
double Quote::_apiDouble(const Json &value)
{
    if (value.is_null())
        return 0;
    const auto parsed = parseDouble(json::textForm(value));
    return parsed && std::isfinite(*parsed) ? *parsed : 0;
}

Quote Quote::fromApiMap(const Json &map)
{
    requireObject(map, "quote");
    // Read once, so that a quote with neither date gets two equal ones instead of a validity
    // slightly after its creation.
    const DateTime now = DateTime::now();
    Quote quote;
    bool &whole = quote.textsWhole;
    // A figure given as a text too long for any number reads as 0, which must not go back.
    const auto figure = [&whole](const Json *value) {
        if (!value)
            return 0.0;
        // Checked here because _apiDouble() returns 0 both for a true 0 and for a failed read.
        if (value->is_string() && !fitsNumberText(json::textForm(*value)))
            whole = false;
        return _apiDouble(*value);
    };
    quote.id = idAt(map, "uid").value_or(QString());
    quote.folio = shownAt(map, "folio", whole);
    quote.createdAt = dateOr(map, "fecha", now);
    quote.validUntil = dateOr(map, "vigencia", now);
    quote.status = statusWhere(json::firstPresent(map, {"estado"}),
                               [](QuoteStatus s) { return serverWord(s); });
    quote.customerId = idAt(map, "cliente_uid");
    quote.customerName = shownAt(map, "cliente_nombre", whole);
    quote.customerPhone = shownAt(map, "cliente_telefono", whole);
    quote.customerEmail = shownAt(map, "cliente_email", whole);
    quote.notes = shownAt(map, "notas", whole);
    if (const Json *lines = json::list(map, {"lineas"})) {
        for (const Json &entry : *lines) {
            // Entries that are not objects are passed over: of three entries with one null, two
            // lines are kept.
            if (!entry.is_object())
                continue;
            QuoteLine line;
            line.name = shownAt(entry, "nombre", whole);
            line.quantity = figure(json::firstPresent(entry, {"cantidad"}));
            line.unitSymbol = shownAt(entry, "unidad", whole);
            line.unitPrice = figure(json::firstPresent(entry, {"precio_unitario"}));
            line.unitTax = figure(json::firstPresent(entry, {"impuesto_unitario"}));
            quote.lines.push_back(std::move(line));
        }
    }
    quote.subtotal = figure(json::firstPresent(map, {"subtotal"}));
    quote.discount = figure(json::firstPresent(map, {"descuento"}));
    quote.tax = figure(json::firstPresent(map, {"impuesto"}));
    quote.total = figure(json::firstPresent(map, {"total"}));
    const Json *cart = json::firstPresent(map, {"carrito"});
    // Anything but an object becomes {}, so the writers can copy the snapshot out without checking
    // it.
    quote.cartSnapshot = cart && cart->is_object() ? *cart : Json::object();
    quote.origin = shownAt(map, "origen", whole);
    // Asks the map, not quote.origin: an origin present as "" stays empty, and only an absent or
    // null one becomes "movil".
    if (!textForm(map, "origen"))
        quote.origin = u"movil"_s;
    quote.branchId = idAt(map, "sucursal_uid");
    return quote;
}

// Neither looks at textsWhole nor writes it, so the caller must keep a quote whose flag is false
// from being sent. Amounts go out as JSON numbers even when they came in as text, and an unset
// customer or branch id goes out as null rather than as an empty text.
Json Quote::toApiMap() const
{
    Json apiLines = Json::array();
    for (const QuoteLine &line : lines) {
        Json entry = Json::object();
        entry["nombre"] = json::fromQString(line.name);
        entry["cantidad"] = line.quantity;
        entry["unidad"] = json::fromQString(line.unitSymbol);
        entry["precio_unitario"] = line.unitPrice;
        entry["impuesto_unitario"] = line.unitTax;
        apiLines.push_back(std::move(entry));
    }
    Json out = Json::object();
    out["uid"] = json::fromQString(id);
    out["folio"] = json::fromQString(folio);
    out["fecha"] = json::fromQString(recordjson::storedIso(createdAt));
    out["vigencia"] = json::fromQString(recordjson::storedIso(validUntil));
    out["estado"] = json::fromQString(serverWord(status));
    out["cliente_uid"] = recordjson::textOrNull(customerId);
    out["cliente_nombre"] = json::fromQString(customerName);
    out["cliente_telefono"] = json::fromQString(customerPhone);
    out["cliente_email"] = json::fromQString(customerEmail);
    out["notas"] = json::fromQString(notes);
    out["lineas"] = std::move(apiLines);
    out["subtotal"] = subtotal;
    out["descuento"] = discount;
    out["impuesto"] = tax;
    out["total"] = total;
    out["carrito"] = cartSnapshot;
    out["origen"] = json::fromQString(origin);
    out["sucursal_uid"] = recordjson::textOrNull(branchId);
    return out;
}

Quote Quote::fromMap(const Json &map)
{
    requireObject(map, "quote");
    const DateTime now = DateTime::now();
    Quote quote;
    bool &whole = quote.textsWhole;
    const Json *cut = json::firstPresent(map, {"textsCut"});
    // Set before the first shownAt() call, which can only clear it. A text cut on an earlier read
    // was stored already short and passes the length test now, so the saved mark is all that tells
    // of it.
    whole = !(cut && cut->is_boolean() && cut->get<bool>());
    quote.id = idAt(map, "id").value_or(QString());
    quote.folio = shownAt(map, "folio", whole);
    quote.createdAt = dateOr(map, "createdAt", now);
    quote.validUntil = dateOr(map, "validUntil", now);
    quote.status = statusWhere(json::firstPresent(map, {"status"}),
                               [](QuoteStatus s) { return name(s); });
    // Read with json::text(), not idAt(): a number here is refused, while idAt() would take its
    // text form.
    quote.customerId = idText(json::text(map, {"customerId"}), "customerId");
    quote.customerName = shownAt(map, "customerName", whole);
    quote.customerPhone = shownAt(map, "customerPhone", whole);
    quote.customerEmail = shownAt(map, "customerEmail", whole);
    quote.notes = shownAt(map, "notes", whole);
    if (const Json *lines = json::list(map, {"lines"})) {
        for (const Json &entry : *lines) {
            if (!entry.is_object())
                continue;
            quote.lines.push_back(QuoteLine::fromMap(entry));
            // The line's texts, measured again: cut on reading, the quote is only shown.
            for (const char *key : {"name", "unitSymbol"}) {
                if (textForm(entry, key).value_or(QString()).size() > kShownTextLimit)
                    whole = false;
            }
        }
    }
    quote.subtotal = numberOrZero(map, "subtotal");
    quote.discount = numberOrZero(map, "discount");
    quote.tax = numberOrZero(map, "tax");
    quote.total = numberOrZero(map, "total");
    const Json *cart = json::firstPresent(map, {"cartSnapshot"});
    quote.cartSnapshot = cart && cart->is_object() ? *cart : Json::object();
    quote.origin = shownAt(map, "origin", whole);
    if (!textForm(map, "origin"))
        quote.origin = u"movil"_s;
    quote.branchId = idText(json::text(map, {"branchId"}), "branchId");
    return quote;
}

Json Quote::toMap() const
{
    Json mapLines = Json::array();
    for (const QuoteLine &line : lines)
        mapLines.push_back(line.toMap());
    Json out = Json::object();
    out["id"] = json::fromQString(id);
    out["folio"] = json::fromQString(folio);
    out["createdAt"] = json::fromQString(recordjson::storedIso(createdAt));
    out["validUntil"] = json::fromQString(recordjson::storedIso(validUntil));
    out["status"] = json::fromQString(name(status));
    out["customerId"] = recordjson::textOrNull(customerId);
    out["customerName"] = json::fromQString(customerName);
    out["customerPhone"] = json::fromQString(customerPhone);
    out["customerEmail"] = json::fromQString(customerEmail);
    out["notes"] = json::fromQString(notes);
    out["lines"] = std::move(mapLines);
    out["subtotal"] = subtotal;
    out["discount"] = discount;
    out["tax"] = tax;
    out["total"] = total;
    out["cartSnapshot"] = cartSnapshot;
    out["origin"] = json::fromQString(origin);
    out["branchId"] = recordjson::textOrNull(branchId);
    // Left out for a whole quote, since fromMap() takes an absent mark to mean that nothing was
    // cut.
    if (!textsWhole)
        out["textsCut"] = true;
    return out;
}

// Replaces the status alone, and an unset one keeps the current. The other fields are copied,
// textsWhole included, so a cut quote stays marked.
Quote Quote::copyWith(const Changes &changes) const
{
    Quote copy = *this;
    copy.status = changes.status.value_or(status);
    return copy;
}

// An accepted, rejected or converted quote does not expire, however old. The moment of validUntil
// itself still counts as valid.
bool Quote::isExpired() const
{
    return status == QuoteStatus::pending && DateTime::now().isAfter(validUntil);
}
