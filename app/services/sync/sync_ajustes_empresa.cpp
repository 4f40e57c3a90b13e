// SyncService: the company settings, sent when changed on this device, else taken from the
// server when they changed there.

#include "app/services/sync/sync_service.h"

#include <cmath>
#include <exception>

#include <QDebug>

#include "app/models/company_preference_keys.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "app/services/sync/sync_lotes.h"
#include "platform/core/double_text.h"
#include "platform/preferences/preferences.h"

namespace {

// One path for both directions: GET reads the settings, POST sends them.
const QString kAjustesPath = QStringLiteral("/api/inventario/config/");
const QString &kUltimoAjusteKey = companykeys::kSettingsLastSync;

void logAjustes(const QString &texto)
{
    qDebug().noquote() << QStringLiteral("[SyncService] ") + texto;
}

// How a server value lands in its preference.
enum class Forma {
    booleano,        // present and not null: must be a boolean
    siBooleano,      // stored only when it is a boolean
    siTexto,         // stored only when it is a text
    siDecimal,       // stored only when its text parses as a decimal number
    siEntero,        // stored only when it is an integer
    texto,           // present and not null: must be a text
    jsonTexto,       // present and not null: its JSON text
    decimalODefecto, // present and not null: parsed, else the default
    enteroTruncado,  // present and not null: must be a number, cut toward zero
};

// One row of the table that _saveSettingsFromSync() walks: the key in the server's answer, the
// preference it lands in and the rule for its type.
struct AjusteRecibido
{
    const char *servidor;
    const char *preferencia;
    Forma forma;
    // Read only for Forma::decimalODefecto; the other forms ignore it.
    double defecto = 0;
};

// In the order of storing.
const AjusteRecibido kRecibidos[] = {
    {"prices_include_tax", "enterprise_prices_include_tax", Forma::booleano},
    {"allow_sale_without_stock", "enterprise_allow_sale_without_stock", Forma::booleano},
    {"transferencias_dos_pasos", "enterprise_transferencias_dos_pasos", Forma::booleano},
    {"compras_con_orden", "enterprise_compras_con_orden", Forma::booleano},
    {"promociones_acumulables", "enterprise_promociones_acumulables", Forma::booleano},
    {"compras_actualizan_costo", "enterprise_compras_actualizan_costo", Forma::siBooleano},
    {"compras_ajuste_precio", "enterprise_compras_ajuste_precio", Forma::siTexto},
    {"apartado_anticipo_minimo_pct", "enterprise_apartado_anticipo_minimo_pct", Forma::siDecimal},
    {"apartado_dias", "enterprise_apartado_dias", Forma::siEntero},
    {"apartado_penalizacion_pct", "enterprise_apartado_penalizacion_pct", Forma::siDecimal},
    {"easy_mode_enabled", "enterprise_easy_mode_enabled", Forma::booleano},
    {"initial_setup_completed", "enterprise_initial_setup_completed", Forma::booleano},
    {"business_type", "enterprise_business_type", Forma::texto},
    {"variantes_activas", "enterprise_variantes_activas", Forma::siBooleano},
    {"moneda", "enterprise_moneda", Forma::texto},
    {"hidden_module_routes", "enterprise_hidden_module_routes_v1", Forma::jsonTexto},
    {"payment_methods", "enterprise_payment_methods_v1", Forma::jsonTexto},
    {"units", "enterprise_units_v1", Forma::jsonTexto},
    {"production_recipes", "enterprise_production_recipes_v1", Forma::jsonTexto},
    {"seeded_business_types", "enterprise_seeded_business_types_v1", Forma::jsonTexto},
    {"loyalty_enabled", "loyalty_enabled", Forma::booleano},
    {"loyalty_points_per_currency", "loyalty_points_per_currency", Forma::decimalODefecto, 0.1},
    {"loyalty_discount_reward_enabled", "loyalty_discount_reward_enabled", Forma::booleano},
    {"loyalty_discount_reward_points", "loyalty_discount_reward_points", Forma::enteroTruncado},
    {"loyalty_discount_reward_amount", "loyalty_discount_reward_amount", Forma::decimalODefecto,
     50},
    {"loyalty_free_product_reward_enabled", "loyalty_free_product_reward_enabled", Forma::booleano},
    {"loyalty_free_product_reward_points", "loyalty_free_product_reward_points",
     Forma::enteroTruncado},
    {"loyalty_exclusive_discount_enabled", "loyalty_exclusive_discount_enabled", Forma::booleano},
    {"loyalty_exclusive_discount_percent", "loyalty_exclusive_discount_percent",
     Forma::decimalODefecto, 5},
    {"loyalty_exclusive_min_purchases", "loyalty_exclusive_min_purchases", Forma::decimalODefecto,
     1000},
};

// A value's text form read as a decimal number.
std::optional<double> decimalDeAjuste(const Json &valor)
{
    if (valor.is_number())
        return valor.get<double>();
    const QString texto = json::textForm(valor);
    if (!fitsNumberText(texto))
        return std::nullopt;
    bool ok = false;
    const double numero = texto.trimmed().toDouble(&ok);
    return ok ? std::optional(numero) : std::nullopt;
}

// Throws to end the storing at this row: rows before it in kRecibidos are already stored, later
// ones keep their old values.
[[noreturn]] void tipoIncorrecto(const char *clave, const char *esperado)
{
    throw JsonTypeError(std::string("settings: \"") + clave + "\" is not " + esperado);
}

// A JSON-valued preference: absent, blank or not JSON gives nothing.
std::optional<Json> jsonDePreferencia(const Preferences &prefs, const QString &clave)
{
    const std::optional<QString> texto = prefs.getString(clave);
    if (!texto || texto->trimmed().isEmpty())
        return std::nullopt;
    // Text that does not parse counts as absent, so one damaged preference cannot stop the
    // settings from being sent.
    try {
        return json::parse(*texto);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// A number preference with its type (a whole number stays whole), or the default.
Json numeroDePreferencia(const Preferences &prefs, const QString &clave, const Json &defecto)
{
    // The stored type decides: a qint64 50 goes out as 50 and a double 0.1 as 0.1. An unset
    // preference or one of another type, such as a text, gives the default.
    const PreferenceValue valor = prefs.get(clave);
    if (const auto *entero = std::get_if<qint64>(&valor))
        return *entero;
    if (const auto *real = std::get_if<double>(&valor))
        return *real;
    return defecto;
}

} // namespace

// One run goes in one direction only: a set dirty flag sends, and an unset or missing flag reads.
// A std::exception from either way ends here as an entry in m_errores and does not reach the
// caller.
QCoro::Task<void> SyncService::_syncAjustesEmpresa()
{
    // The service may be destroyed while this coroutine is suspended. The QPointer then turns
    // null, so it is asked after a co_await before members are touched again.
    const QPointer<SyncService> self(this);
    try {
        if (m_preferences.getBool(companykeys::kSettingsDirty) == true) {
            QCoro::Task<void> envio = _enviarAjustesEmpresa();
            co_await envio;
        } else {
            QCoro::Task<void> lectura = _traerAjustesEmpresa();
            co_await lectura;
        }
    } catch (const std::exception &e) {
        // The exception may arrive after the service is gone, and m_errores is a member, so this
        // check comes first.
        if (!self)
            co_return;
        logAjustes(QStringLiteral("Error during enterprise configuration sync: ") +
                   synclotes::textoDe(e));
        m_errores.append(QStringLiteral("ajustes de empresa: ") + synclotes::textoDe(e));
    }
}

// Reads the server's settings and stores them only when their "actualizado_en" differs from the
// one last stored and nothing changed here meanwhile. The order matters: the local mark is taken
// before the request, the logo is handled next, and the local state is checked again just before
// storing.
QCoro::Task<void> SyncService::_traerAjustesEmpresa()
{
    const QPointer<SyncService> self(this);
    logAjustes(QStringLiteral("Pulling enterprise configuration from server..."));
    // A setting changed on this device while the server's are read moves this mark; the
    // server's then must not overwrite it (the next run sends it).
    const std::optional<QString> marca =
        m_preferences.getString(companykeys::kSettingsLastModified);
    QCoro::Task<Json> lectura = m_api.get(kAjustesPath);
    const Json ajustes = co_await lectura;
    if (!self)
        co_return;

    // The logo has its own try block: a failure is recorded under its own caption and the settings
    // are still handled. It also comes before the comparison of "actualizado_en", so it is passed
    // on even when the settings are unchanged.
    try {
        const Json *logo = ajustes.is_object() ? json::firstPresent(ajustes, {"logo"}) : nullptr;
        // Stays empty when the answer has no logo or a null one; the callback is still called and
        // is told so.
        std::optional<QString> direccion;
        if (logo && !logo->is_null())
            direccion = json::toQString(*logo);
        if (m_sincronizarLogo) {
            QCoro::Task<void> sincronizacion = m_sincronizarLogo(direccion);
            co_await sincronizacion;
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        m_errores.append(QStringLiteral("logo del ticket: ") + synclotes::textoDe(e));
    }
    // The logo callback was a second suspension, so the service may have gone since the check
    // after the request.
    if (!self)
        co_return;

    // The stamps are compared as text for equality, not for order: any difference from the stored
    // one counts as a change on the server. An answer without a stamp, or with a null one, stores
    // nothing.
    const Json *actualizado =
        ajustes.is_object() ? json::firstPresent(ajustes, {"actualizado_en"}) : nullptr;
    const std::optional<QString> ultimo = m_preferences.getString(kUltimoAjusteKey);
    if (!actualizado || actualizado->is_null() ||
        (ultimo && *ultimo == json::textForm(*actualizado))) {
        logAjustes(QStringLiteral("Local configuration is up to date."));
        co_return;
    }

    // Checked after the last co_await of this method, so a change made during the request or the
    // logo step is seen. The flag catches settings still waiting to be sent, the mark catches a
    // change since the start. Keep suspensions out of the lines between here and the storing.
    if (m_preferences.getBool(companykeys::kSettingsDirty) == true ||
        m_preferences.getString(companykeys::kSettingsLastModified) != marca) {
        logAjustes(QStringLiteral("Local configuration changed while the server's was read; it "
                                  "will be sent."));
        co_return;
    }
    logAjustes(QStringLiteral("Server configuration is newer. Overwriting local settings..."));
    // The stamp is written after the settings. If a value of the wrong type makes the storing
    // throw, the old stamp stays and the next pull tries again instead of finding itself up to
    // date.
    _saveSettingsFromSync(ajustes);
    m_preferences.setString(kUltimoAjusteKey, json::textForm(*actualizado));
    // Slots connected directly run inside this emit and may destroy the service, hence the check
    // that follows.
    emit ajustesCambiaron();
    if (self)
        logAjustes(QStringLiteral("New configuration stored and announced."));
}

// Sends the local settings and then stores the server's answer over them. This is done only if the
// local mark is the same before and after the request; otherwise the answer is dropped.
QCoro::Task<void> SyncService::_enviarAjustesEmpresa()
{
    const QPointer<SyncService> self(this);
    logAjustes(QStringLiteral("Pushing local enterprise configuration to server..."));
    // What was sent is what the answer may replace: a setting changed on this device while the
    // request was out moves this mark, and then the answer must not overwrite it.
    const std::optional<QString> marca =
        m_preferences.getString(companykeys::kSettingsLastModified);
    // The deleted-catalogue entries as they are sent, kept to tell after the answer whether more
    // were added meanwhile.
    const std::optional<QString> eliminados =
        m_preferences.getString(companykeys::kCatalogosEliminados);

    // The body is gathered before the first suspension, in the same stretch as the two snapshots
    // above, so they describe exactly what is sent.
    QCoro::Task<Json> envio =
        m_api.post(kAjustesPath, _gatherLocalSettings(), false, std::chrono::seconds(30));
    const Json respuesta = co_await envio;
    if (!self)
        co_return;

    // Returning here leaves the dirty flag and the deleted-catalogue entries untouched, so the
    // next run takes the sending way again with the newer values.
    if (m_preferences.getString(companykeys::kSettingsLastModified) != marca) {
        logAjustes(QStringLiteral("Local configuration changed while it was being sent; it will "
                                  "be sent again."));
        co_return;
    }

    // The mark has not moved, so the stored settings are the ones the server has just answered
    // for, and the flag can go.
    m_preferences.setBool(companykeys::kSettingsDirty, false);
    // Removed only while it equals what was sent: entries added during the request have not
    // reached the server and must stay.
    if (m_preferences.getString(companykeys::kCatalogosEliminados) == eliminados)
        m_preferences.remove(companykeys::kCatalogosEliminados);
    // The answer passes through the same table as a pull, so a value the server answers
    // differently replaces the local one.
    _saveSettingsFromSync(respuesta);
    // A slot may destroy the service here too, and m_preferences is still needed below, so `self`
    // is asked again.
    emit negocioCambio();
    if (!self)
        co_return;
    const Json *actualizado =
        respuesta.is_object() ? json::firstPresent(respuesta, {"actualizado_en"}) : nullptr;
    // Keeping the answer's stamp lets the next pull recognise these settings as already stored.
    // Without a stamp in the answer the earlier one stays, and the next pull compares against
    // that.
    if (actualizado && !actualizado->is_null())
        m_preferences.setString(kUltimoAjusteKey, json::textForm(*actualizado));
    logAjustes(QStringLiteral("Enterprise configuration pushed successfully."));
}

// Stores the known keys of a server answer, in table order; keys outside kRecibidos are ignored.
// It serves both the pull and the answer to a push. A non-object answer throws before anything is
// stored.
void SyncService::_saveSettingsFromSync(const Json &ajustes)
{
    if (!ajustes.is_object())
        throw JsonTypeError("settings answer is not an object");
    for (const AjusteRecibido &fila : kRecibidos) {
        const Json *valor = json::firstPresent(ajustes, {fila.servidor});
        const QString clave = QString::fromUtf8(fila.preferencia);
        // A key missing from the answer keeps its local preference; it is not reset to a default.
        if (!valor)
            continue;
        switch (fila.forma) {
        // The strict forms (booleano, texto, enteroTruncado) skip null but throw on a wrong type;
        // the "si" forms leave the preference alone in both cases.
        case Forma::booleano:
            if (valor->is_null())
                break;
            if (!valor->is_boolean())
                tipoIncorrecto(fila.servidor, "a boolean");
            m_preferences.setBool(clave, valor->get<bool>());
            break;
        case Forma::siBooleano:
            if (valor->is_boolean())
                m_preferences.setBool(clave, valor->get<bool>());
            break;
        case Forma::siTexto:
            if (valor->is_string())
                m_preferences.setString(clave, json::toQString(*valor));
            break;
        // Unreadable text keeps the stored value here, whereas decimalODefecto below overwrites it
        // with the row's default.
        case Forma::siDecimal:
            if (!valor->is_null()) {
                if (const std::optional<double> numero = decimalDeAjuste(*valor))
                    m_preferences.setDouble(clave, *numero);
            }
            break;
        // Tests the JSON type, not the value: 30 is stored, but 30.0 is a floating-point number in
        // JSON and is ignored.
        case Forma::siEntero:
            if (valor->is_number_integer())
                m_preferences.setInt(clave, valor->get<qint64>());
            break;
        case Forma::texto:
            if (valor->is_null())
                break;
            if (!valor->is_string())
                tipoIncorrecto(fila.servidor, "a text");
            m_preferences.setString(clave, json::toQString(*valor));
            break;
        // No check of the shape: a list, an object or a plain value is stored as JSON text, which
        // jsonDePreferencia() parses again when the settings are sent.
        case Forma::jsonTexto:
            if (!valor->is_null())
                m_preferences.setString(clave, json::dump(*valor));
            break;
        // For "loyalty_points_per_currency" the text "0.25" stores 0.25 and "abc" stores the row's
        // 0.1; null stores nothing.
        case Forma::decimalODefecto:
            if (!valor->is_null())
                m_preferences.setDouble(clave, decimalDeAjuste(*valor).value_or(fila.defecto));
            break;
        // Whole numbers are taken directly and fractions are cut: 150.9 is stored as 150.
        case Forma::enteroTruncado:
            if (valor->is_null())
                break;
            if (!valor->is_number())
                tipoIncorrecto(fila.servidor, "a number");
            // A number beyond the 64-bit range is not stored: the setting keeps its value.
            if (const std::optional<qint64> entero = valor->is_number_integer()
                                                         ? std::optional(valor->get<qint64>())
                                                         : truncatedInteger(valor->get<double>()))
                m_preferences.setInt(clave, *entero);
            else
                logAjustes(QStringLiteral("Ignoring out-of-range ") +
                           QString::fromLatin1(fila.servidor));
            break;
        }
    }
}

// Builds the body of the push from the preferences. It covers fewer keys than kRecibidos:
// "compras_con_orden", "variantes_activas" and the "apartado_" settings, for instance, are
// received but not sent. A preference that was never set goes out as the default given here, so
// changing a default changes what such a device sends.
Json SyncService::_gatherLocalSettings() const
{
    const Preferences &prefs = m_preferences;
    const auto booleano = [&prefs](const QString &clave, const bool defecto) {
        return prefs.getBool(clave).value_or(defecto);
    };
    const auto texto = [&prefs](const QString &clave, const QString &defecto) {
        return json::fromQString(prefs.getString(clave).value_or(defecto));
    };
    // An unset, blank or unparsable list is sent as [], so its key is present in the body.
    const auto lista = [&prefs](const QString &clave) {
        return jsonDePreferencia(prefs, clave).value_or(Json::array());
    };

    Json out = Json::object();
    out["prices_include_tax"] = booleano(companykeys::kPricesIncludeTax, true);
    out["allow_sale_without_stock"] = booleano(companykeys::kAllowSaleWithoutStock, true);
    out["easy_mode_enabled"] = booleano(companykeys::kEasyMode, false);
    out["initial_setup_completed"] = booleano(companykeys::kInitialSetup, true);
    out["business_type"] = texto(companykeys::kBusinessType, QStringLiteral("general"));
    out["moneda"] = texto(companykeys::kMoneda, QStringLiteral("MXN"));
    out["hidden_module_routes"] = lista(companykeys::kHiddenModules);
    // Sent but not in kRecibidos, so an answer never writes it back; _enviarAjustesEmpresa()
    // removes the preference once the push has succeeded.
    out["catalogos_eliminados"] =
        jsonDePreferencia(prefs, companykeys::kCatalogosEliminados).value_or(Json::object());
    // Unlike the lists sent through `lista`, these keys are left out unless the preference holds a
    // JSON array. The body then does not claim an empty list for data this device does not have.
    for (const auto &[clave, preferencia] :
         {std::pair{"payment_methods", companykeys::kPaymentMethods},
          std::pair{"units", companykeys::kUnits},
          std::pair{"production_recipes", companykeys::kProductionRecipes}}) {
        std::optional<Json> valor = jsonDePreferencia(prefs, preferencia);
        if (valor && valor->is_array())
            out[clave] = std::move(*valor);
    }
    out["seeded_business_types"] = lista(companykeys::kSeededBusinessTypes);
    out["loyalty_enabled"] = booleano(QStringLiteral("loyalty_enabled"), true);
    // The fallbacks 0.1, 50, 5 and 1000 for the decimal loyalty settings repeat the defaults of
    // their rows in kRecibidos; keep both places equal. The two reward point counts, 100 and 150,
    // have a fallback only here.
    out["loyalty_points_per_currency"] =
        numeroDePreferencia(prefs, QStringLiteral("loyalty_points_per_currency"), 0.1);
    out["loyalty_discount_reward_enabled"] =
        booleano(QStringLiteral("loyalty_discount_reward_enabled"), true);
    out["loyalty_discount_reward_points"] =
        numeroDePreferencia(prefs, QStringLiteral("loyalty_discount_reward_points"), 100);
    out["loyalty_discount_reward_amount"] =
        numeroDePreferencia(prefs, QStringLiteral("loyalty_discount_reward_amount"), 50);
    out["loyalty_free_product_reward_enabled"] =
        booleano(QStringLiteral("loyalty_free_product_reward_enabled"), true);
    out["loyalty_free_product_reward_points"] =
        numeroDePreferencia(prefs, QStringLiteral("loyalty_free_product_reward_points"), 150);
    out["loyalty_exclusive_discount_enabled"] =
        booleano(QStringLiteral("loyalty_exclusive_discount_enabled"), true);
    out["loyalty_exclusive_discount_percent"] =
        numeroDePreferencia(prefs, QStringLiteral("loyalty_exclusive_discount_percent"), 5);
    out["loyalty_exclusive_min_purchases"] =
        numeroDePreferencia(prefs, QStringLiteral("loyalty_exclusive_min_purchases"), 1000);
    return out;
}
