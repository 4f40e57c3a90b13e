/*
 * Holds the choices behind a printed label and moves them to and from stored JSON. Reading is
 * lenient: it starts from default settings, and a missing or wrongly typed field falls back
 * without spoiling the rest. Enum values are stored by their name text and found again by
 * searching the lists of values, so the names are a storage format while the captions are display
 * text. Copies with changes return new objects and leave the original as it was.
 */
#include "app/services/printing/labels/label_settings.h"

#include <cstdint>
#include <limits>

#include "platform/preferences/preferences.h"

namespace {

// Needs an exact, case-sensitive match on name(); a non-string or unknown text gives no value, and
// the callers then keep their default.
template <typename T> std::optional<T> pickLabelValue(const QList<T> &values, const Json &json)
{
    if (!json.is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(json.get<std::string>());
    for (const T value : values) {
        if (name(value) == text)
            return value;
    }
    return std::nullopt;
}

// Only a JSON true or false counts: the number 1 or the text "true" gives the fallback, as does a
// missing key.
bool labelFlag(const Json &object, const char *key, bool fallback)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

} // namespace

// Built once and returned by reference. A kind left out of this list could be saved but not read
// back, since pickLabelValue searches here.
const QList<LabelKind> &allLabelKinds()
{
    static const QList<LabelKind> kinds = {LabelKind::anaquel, LabelKind::producto,
                                           LabelKind::oferta, LabelKind::ropa, LabelKind::farmacia};
    return kinds;
}

const QList<LabelSize> &allLabelSizes()
{
    static const QList<LabelSize> sizes = {LabelSize::s50x25, LabelSize::s40x30};
    return sizes;
}

const QList<LabelLanguage> &allLabelLanguages()
{
    static const QList<LabelLanguage> languages = {LabelLanguage::tspl, LabelLanguage::zpl,
                                                   LabelLanguage::escpos};
    return languages;
}

// Changing one of these strings makes settings saved with the old one fall back to the default
// kind.
QString name(const LabelKind kind)
{
    switch (kind) {
    case LabelKind::anaquel:
        return QStringLiteral("anaquel");
    case LabelKind::producto:
        return QStringLiteral("producto");
    case LabelKind::oferta:
        return QStringLiteral("oferta");
    case LabelKind::ropa:
        return QStringLiteral("ropa");
    case LabelKind::farmacia:
        break;
    }
    return QStringLiteral("farmacia");
}

QString name(const LabelSize size)
{
    return size == LabelSize::s50x25 ? QStringLiteral("s50x25") : QStringLiteral("s40x30");
}

QString name(const LabelLanguage language)
{
    switch (language) {
    case LabelLanguage::tspl:
        return QStringLiteral("tspl");
    case LabelLanguage::zpl:
        return QStringLiteral("zpl");
    case LabelLanguage::escpos:
        break;
    }
    return QStringLiteral("escpos");
}

QString caption(const LabelKind kind)
{
    switch (kind) {
    case LabelKind::anaquel:
        return QStringLiteral("Anaquel");
    case LabelKind::producto:
        return QStringLiteral("Pegar en producto");
    case LabelKind::oferta:
        return QStringLiteral("Oferta");
    case LabelKind::ropa:
        return QStringLiteral("Ropa");
    case LabelKind::farmacia:
        break;
    }
    return QStringLiteral("Farmacia");
}

QString caption(const LabelSize size)
{
    return size == LabelSize::s50x25 ? QStringLiteral("50 x 25 mm") : QStringLiteral("40 x 30 mm");
}

QString caption(const LabelLanguage language)
{
    switch (language) {
    case LabelLanguage::tspl:
        return QStringLiteral("TSPL (TSC, Xprinter y la mayoría)");
    case LabelLanguage::zpl:
        return QStringLiteral("ZPL (Zebra)");
    case LabelLanguage::escpos:
        break;
    }
    return QStringLiteral("ESC/POS");
}

int widthMm(const LabelSize size)
{
    return size == LabelSize::s50x25 ? 50 : 40;
}

int heightMm(const LabelSize size)
{
    return size == LabelSize::s50x25 ? 25 : 30;
}

// At 8 dots per millimetre the widths are 400 and 320, both multiples of 8, so bitmap rows fill 50
// or 40 bytes without padding.
int widthDots(const LabelSize size)
{
    return widthMm(size) * 8;
}

int heightDots(const LabelSize size)
{
    return heightMm(size) * 8;
}

LabelContent LabelContent::fromJson(const Json &json)
{
    // The fallbacks come from a default object, not from the kind's preset: stored settings with
    // kind "ropa" and no content get the default flags.
    const LabelContent defaults;
    if (!json.is_object())
        return defaults;
    LabelContent content;
    content.nombre = labelFlag(json, "nombre", defaults.nombre);
    content.precio = labelFlag(json, "precio", defaults.precio);
    content.codigo = labelFlag(json, "codigo", defaults.codigo);
    content.unidad = labelFlag(json, "unidad", defaults.unidad);
    content.listas = labelFlag(json, "listas", defaults.listas);
    content.variante = labelFlag(json, "variante", defaults.variante);
    content.lote = labelFlag(json, "lote", defaults.lote);
    return content;
}

Json LabelContent::toJson() const
{
    Json json = Json::object();
    json["nombre"] = nombre;
    json["precio"] = precio;
    json["codigo"] = codigo;
    json["unidad"] = unidad;
    json["listas"] = listas;
    json["variante"] = variante;
    json["lote"] = lote;
    return json;
}

LabelContent LabelContent::copyWith(const Changes &changes) const
{
    LabelContent copy = *this;
    // An absent change keeps the current flag; a present false turns it off.
    copy.nombre = changes.nombre.value_or(nombre);
    copy.precio = changes.precio.value_or(precio);
    copy.codigo = changes.codigo.value_or(codigo);
    copy.unidad = changes.unidad.value_or(unidad);
    copy.listas = changes.listas.value_or(listas);
    copy.variante = changes.variante.value_or(variante);
    copy.lote = changes.lote.value_or(lote);
    return copy;
}

// The values are positional and all bool, so a swapped pair still compiles; keep them in the order
// listed below. For oferta the barcode is off and the unit on, ropa adds the variant and farmacia
// the lot.
LabelContent LabelContent::presetFor(const LabelKind kind)
{
    // nombre, precio, codigo, unidad, listas, variante, lote
    switch (kind) {
    case LabelKind::anaquel:
        return {true, true, true, true, false, false, false};
    case LabelKind::producto:
        return {true, true, true, false, false, false, false};
    case LabelKind::oferta:
        return {true, true, false, true, false, false, false};
    case LabelKind::ropa:
        return {true, true, true, false, false, true, false};
    case LabelKind::farmacia:
        break;
    }
    return {true, true, true, false, false, false, true};
}

LabelSettings LabelSettings::fromJson(const Json &json)
{
    LabelSettings settings;
    if (!json.is_object())
        return settings;
    // A missing key yields a shared null value, which fails the type tests below just like a wrong
    // type. Being static, it can be returned by reference.
    const auto field = [&json](const char *key) -> const Json & {
        static const Json missing;
        const auto found = json.find(key);
        return found == json.end() ? missing : *found;
    };
    settings.kind = pickLabelValue(allLabelKinds(), field("kind")).value_or(settings.kind);
    settings.size = pickLabelValue(allLabelSizes(), field("size")).value_or(settings.size);
    settings.content = LabelContent::fromJson(field("content"));
    // Entries that are not strings are skipped and the rest keep their order: ["a", 5, "b"] gives
    // a and b.
    if (field("priceListIds").is_array()) {
        for (const Json &id : field("priceListIds")) {
            if (id.is_string())
                settings.priceListIds.append(QString::fromStdString(id.get<std::string>()));
        }
    }
    if (field("extraText").is_string())
        settings.extraText = QString::fromStdString(field("extraText").get<std::string>());
    settings.language =
        pickLabelValue(allLabelLanguages(), field("language")).value_or(settings.language);
    const Json &gap = field("gapMm");
    // Only a JSON integer that fits; 2.5 or 3.0 are not integers.
    if (gap.is_number_integer()) {
        // Compared as long double so that signed and unsigned values share one range test:
        // 3000000000 is out of range and leaves the default gap instead of wrapping to a negative
        // number. Negative values that fit in int are accepted.
        const auto value = gap.is_number_unsigned()
                               ? static_cast<long double>(gap.get<std::uint64_t>())
                               : static_cast<long double>(gap.get<std::int64_t>());
        if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
            settings.gapMm = static_cast<int>(value);
    }
    // Anything but a JSON true gives false.
    settings.invert = field("invert").is_boolean() && field("invert").get<bool>();
    return settings;
}

// The keys and names must match those fromJson looks up, or the field is lost on the next read.
Json LabelSettings::toJson() const
{
    Json json = Json::object();
    json["kind"] = name(kind).toStdString();
    json["size"] = name(size).toStdString();
    json["content"] = content.toJson();
    Json ids = Json::array();
    for (const QString &id : priceListIds)
        ids.push_back(id.toStdString());
    json["priceListIds"] = ids;
    json["extraText"] = extraText.toStdString();
    json["language"] = name(language).toStdString();
    json["gapMm"] = gapMm;
    json["invert"] = invert;
    return json;
}

// A present empty string or list replaces the current one, so the extra text and the price lists
// can be cleared this way.
LabelSettings LabelSettings::copyWith(const Changes &changes) const
{
    LabelSettings copy = *this;
    copy.kind = changes.kind.value_or(kind);
    copy.size = changes.size.value_or(size);
    copy.content = changes.content.value_or(content);
    copy.priceListIds = changes.priceListIds.value_or(priceListIds);
    copy.extraText = changes.extraText.value_or(extraText);
    copy.language = changes.language.value_or(language);
    copy.gapMm = changes.gapMm.value_or(gapMm);
    copy.invert = changes.invert.value_or(invert);
    return copy;
}

// Size and content are reset to suit the new kind, so earlier choices for them are lost; price
// lists, extra text, language, gap and inversion stay. Going from anaquel to ropa sets 40 x 30 mm.
LabelSettings LabelSettings::withKind(const LabelKind newKind) const
{
    return copyWith({.kind = newKind,
                     .size = newKind == LabelKind::ropa ? LabelSize::s40x30 : LabelSize::s50x25,
                     .content = LabelContent::presetFor(newKind)});
}

// No stored text, text that does not parse and an error while reading the fields all end in
// default settings.
LabelSettings LabelSettings::read(const Preferences &preferences)
{
    const std::optional<QString> text = preferences.getString(kKey);
    if (!text)
        return {};
    try {
        return fromJson(json::parse(*text));
    } catch (...) {
        return {};
    }
}

// Finishes without suspending, as read() is a plain call.
QCoro::Task<LabelSettings> LabelSettings::load(const Preferences &preferences)
{
    co_return read(preferences);
}

// Writes the whole object under one key, so stored fields that toJson does not produce are
// dropped.
QCoro::Task<void> LabelSettings::save(Preferences &preferences) const
{
    preferences.setString(kKey, QString::fromStdString(toJson().dump()));
    co_return;
}
