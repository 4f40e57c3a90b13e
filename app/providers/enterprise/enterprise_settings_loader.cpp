// Reading the business settings from the company preferences, and the two migrations of the
// former storage of doctors and prescription products.
#include <algorithm>
#include <variant>

#include <QDebug>

#include "app/providers/enterprise_provider.h"
#include "app/repositories/catalog_repositories.h"
#include "app/repositories/product_repository.h"
#include "app/utils/app_format.h"
#include "platform/preferences/preferences.h"

using namespace Qt::StringLiterals;

namespace {

// A percentage may have been stored as a whole number.
double readDouble(const Preferences &preferences, const QString &key, const double fallback)
{
    const PreferenceValue value = preferences.get(key);
    if (const auto *d = std::get_if<double>(&value))
        return *d;
    if (const auto *i = std::get_if<qint64>(&value))
        return static_cast<double>(*i);
    // A value held as neither a double nor an integer gives the fallback.
    return fallback;
}

// The decoded list of a stored text; none when blank, undecodable or not a list.
std::optional<Json> storedList(const std::optional<QString> &text)
{
    // Blank and broken text give the same answer, so a caller that must tell them apart tests for
    // blank first, as the recipe loader does.
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    try {
        Json value = json::parse(*text);
        if (value.is_array())
            return value;
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

QString itemText(const Json &item)
{
    if (item.is_null())
        return {};
    return item.is_string() ? json::toQString(item) : json::textForm(item);
}

} // namespace

// Fills the settings and the lists kept as preference text, and runs both migrations. The result
// names the doctors when their read failed and is empty otherwise; the caller adds it to its own
// list of failures. A reload comes through here too, so each step has to bear being repeated.
std::optional<QString> EnterpriseProvider::_loadPricingSettings()
{
    const Preferences &p = m_preferences;
    m_pricesIncludeTax = p.getBool(kPricesIncludeTaxKey).value_or(true);
    m_allowSaleWithoutStock = p.getBool(kAllowSaleWithoutStockKey).value_or(true);
    // Left without a default: unset has its own meaning, and variantesActivas then decides by
    // business type.
    m_variantesActivas = p.getBool(kVariantesActivasKey);
    m_transferenciasDosPasos = p.getBool(kTransferenciasDosPasosKey).value_or(false);
    m_comprasConOrden = p.getBool(kComprasConOrdenKey).value_or(false);
    m_promocionesAcumulables = p.getBool(kPromocionesAcumulablesKey).value_or(false);
    m_comprasActualizanCosto = p.getBool(kComprasActualizanCostoKey).value_or(true);
    m_comprasAjustePrecio = p.getString(kComprasAjustePrecioKey).value_or(u"porcentaje"_s);
    m_apartadoAnticipoMinimoPct = readDouble(p, kApartadoAnticipoMinimoPctKey, 20);
    m_apartadoDias = p.getInt(kApartadoDiasKey).value_or(30);
    m_apartadoPenalizacionPct = readDouble(p, kApartadoPenalizacionPctKey, 0);
    m_easyModeEnabled = p.getBool(kEasyModeKey).value_or(false);
    m_initialSetupCompleted = p.getBool(kInitialSetupKey).value_or(true);
    m_moneda = p.getString(kMonedaKey).value_or(u"MXN"_s);
    AppFormat::setCurrency(m_moneda);

    const QString storedType = p.getString(kBusinessTypeKey).value_or(u"general"_s);
    // A stored "grocery" becomes "abarrotes" and is written back once; the next load finds the
    // text already normal and writes nothing. A blank text ends as "general".
    QString type = normalizeBusinessType(storedType);
    if (type.isEmpty())
        type = u"general"_s;
    if (type != storedType)
        m_preferences.setString(kBusinessTypeKey, type);
    m_businessType = type;

    _loadPaymentMethods(p.getString(kPaymentMethodsKey));
    _loadUnits(p.getString(kUnitsKey));
    _loadHiddenModuleRoutes(p.getString(kHiddenModulesKey));
    _loadProductionRecipes(p.getString(kProductionRecipesKey));

    std::optional<QString> failure;
    // The migration goes first so that doctors it moves into the database are already in the list
    // read next.
    _migrateDoctors(p.getString(kDoctorsKey));
    try {
        // Caught here so that the two steps after it still run. _loadDoctors assigns m_doctors
        // last, so the former list survives a failed read.
        _loadDoctors();
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Enterprise] No se pudieron cargar los médicos:" << e.what();
        failure = u"médicos"_s;
    }
    _migratePrescriptionProductIds(p.getString(kPrescriptionProductIdsKey));
    _loadSeededBusinessTypes(p.getString(kSeededBusinessTypesKey));
    return failure;
}

// Items without a usable key or name are dropped. If none remain, whether the text was missing,
// broken or held only such items, the built-in methods take their place, so the list is not empty
// after a load.
void EnterpriseProvider::_loadPaymentMethods(const std::optional<QString> &text)
{
    std::vector<EnterprisePaymentMethod> methods;
    if (const std::optional<Json> list = storedList(text)) {
        for (const Json &item : *list) {
            if (!item.is_object())
                continue;
            EnterprisePaymentMethod method = EnterprisePaymentMethod::fromMap(item);
            if (!method.key.isEmpty() && !method.name.isEmpty())
                methods.push_back(std::move(method));
        }
    }
    m_paymentMethods = methods.empty() ? EnterprisePaymentMethod::builtIn() : std::move(methods);
}

// Unlike the payment methods there is no built-in set: a text without usable units leaves the list
// empty. A unit needs key, name and symbol to be kept.
void EnterpriseProvider::_loadUnits(const std::optional<QString> &text)
{
    std::vector<EnterpriseUnit> units;
    if (const std::optional<Json> list = storedList(text)) {
        for (const Json &item : *list) {
            if (!item.is_object())
                continue;
            EnterpriseUnit unit = EnterpriseUnit::fromMap(item);
            if (!unit.key.isEmpty() && !unit.name.isEmpty() && !unit.symbol.isEmpty())
                units.push_back(std::move(unit));
        }
    }
    m_units = std::move(units);
}

// Routes are trimmed because isModuleVisible looks up the trimmed route; the set merges repeats.
void EnterpriseProvider::_loadHiddenModuleRoutes(const std::optional<QString> &text)
{
    std::set<QString> routes;
    if (const std::optional<Json> list = storedList(text)) {
        for (const Json &item : *list) {
            const QString route = itemText(item).trimmed();
            if (!route.isEmpty())
                routes.insert(route);
        }
    }
    m_hiddenModuleRoutes = std::move(routes);
}

// Ends in one of two states: m_recipesError empty and the readable recipes loaded, or
// m_recipesError set and no recipes. Both are reset first, so a later load that succeeds lifts the
// refusal to write. Blank text simply means no recipes.
void EnterpriseProvider::_loadProductionRecipes(const std::optional<QString> &text)
{
    m_productionRecipes.clear();
    m_recipesError.reset();
    if (!text || text->trimmed().isEmpty())
        return;
    // An unreadable list reads as empty, and writes to it are refused until it reads again:
    // writing over it would drop every stored recipe and report them all as removed.
    const QString unreadable =
        u"Las recetas de producción guardadas no se pudieron leer; no se pueden modificar hasta "
        u"que se vuelvan a sincronizar."_s;
    const std::optional<Json> list = storedList(text);
    if (!list) {
        m_recipesError = unreadable;
        return;
    }
    std::vector<EnterpriseProductionRecipe> recipes;
    // Recipes gather in a local vector, so one bad quantity in the last item discards those read
    // before it and the member stays empty. Items that are not maps, and recipes without a product
    // or ingredients, are skipped without an error.
    try {
        for (const Json &item : *list) {
            if (!item.is_object())
                continue;
            EnterpriseProductionRecipe recipe = EnterpriseProductionRecipe::fromMap(item);
            if (!recipe.productId.isEmpty() && !recipe.ingredients.empty())
                recipes.push_back(std::move(recipe));
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Enterprise] Recetas ilegibles:" << e.what();
        m_recipesError = unreadable;
        return;
    }
    m_productionRecipes = std::move(recipes);
}

// Normalizing before the insert merges an alias with its target: "bakery" and "panaderia" give one
// entry.
void EnterpriseProvider::_loadSeededBusinessTypes(const std::optional<QString> &text)
{
    std::set<QString> types;
    if (const std::optional<Json> list = storedList(text)) {
        for (const Json &item : *list) {
            const QString type = normalizeBusinessType(itemText(item));
            if (!type.isEmpty())
                types.insert(type);
        }
    }
    m_seededBusinessTypes = std::move(types);
}

// Sorted by name without case; equal names keep the repository's order. A failed read passes to
// the caller.
void EnterpriseProvider::_loadDoctors()
{
    std::vector<Doctor> doctors = LocalDoctorRepository(m_db).getDoctors();
    std::stable_sort(doctors.begin(), doctors.end(), [](const Doctor &a, const Doctor &b) {
        return a.name.toLower() < b.name.toLower();
    });
    m_doctors = std::move(doctors);
}

// Moves the doctors of the former preference into the database. The key is removed only after the
// whole loop has finished; a failure keeps it, and the next load starts again from the first item,
// those already saved included. Text that is not a list is left in place.
void EnterpriseProvider::_migrateDoctors(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return;
    const std::optional<Json> list = storedList(text);
    if (!list)
        return;
    try {
        LocalDoctorRepository repository(m_db);
        for (const Json &item : *list) {
            if (!item.is_object())
                continue;
            Doctor doctor;
            doctor.uid = enterprise_records::textOf(item, "uid");
            doctor.name = enterprise_records::textOf(item, "name");
            doctor.professionalId = enterprise_records::textOf(item, "professionalId");
            doctor.specialty = enterprise_records::textOf(item, "specialty");
            doctor.phone = enterprise_records::textOf(item, "phone");
            const auto active = item.find("isActive");
            // Inactive only when the stored value is the boolean false: a missing value, null or
            // the text "false" counts as active.
            doctor.isActive = active == item.end() || !active->is_boolean() || active->get<bool>();
            doctor.syncStatus = u"pendiente"_s;
            if (doctor.uid.isEmpty() || doctor.name.isEmpty() || doctor.professionalId.isEmpty())
                continue;
            repository.saveDoctor(doctor);
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Enterprise] Migración de médicos pendiente:" << e.what();
        return;
    }
    m_preferences.remove(kDoctorsKey);
}

// Turns the former list of ids into a flag on the products themselves. The key goes only after the
// loop has finished, so a failed save leaves the list for the next load.
void EnterpriseProvider::_migratePrescriptionProductIds(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return;
    const std::optional<Json> list = storedList(text);
    if (!list)
        return;
    QStringList ids;
    for (const Json &item : *list) {
        const QString id = itemText(item).trimmed();
        if (!id.isEmpty() && !ids.contains(id))
            ids << id;
    }
    try {
        LocalProductRepository repository(m_db);
        for (const QString &id : ids) {
            const std::optional<Product> product = repository.getProductByUid(id);
            // Products already flagged are passed over, so a repeated run saves only those still
            // pending.
            if (!product || product->requiresPrescription)
                continue;
            Product::Changes changes;
            changes.requiresPrescription = true;
            repository.saveProduct(product->copyWith(changes));
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Enterprise] Migración de recetas pendiente:" << e.what();
        return;
    }
    m_preferences.remove(kPrescriptionProductIdsKey);
}
