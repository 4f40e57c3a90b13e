// The catalog operations of this device: payment method lookup, categories, suppliers, units,
// and the record of keys removed from the preference lists that the next push reports.
#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QPointer>

#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/repositories/catalog_repositories.h"
#include "app/repositories/category_repository.h"
#include "app/repositories/product_repository.h"
#include "app/services/api_service.h"
#include "platform/preferences/preferences.h"

using namespace Qt::StringLiterals;

// The wallet is answered before the list is searched, so a listed method with that key could not
// replace it. The match is exact, without trimming or case folding. A key that is not in the list
// reads as cash, so the result alone does not tell a caller that the key was unknown.
EnterprisePaymentMethod EnterpriseProvider::metodoPago(const QString &key) const
{
    if (key == u"monedero"_s)
        return EnterprisePaymentMethod::wallet();
    for (const EnterprisePaymentMethod &method : m_paymentMethods) {
        if (method.key == key)
            return method;
    }
    return EnterprisePaymentMethod::cash();
}

// Names are compared without case against the categories in memory: with "Bebidas" listed, "
// bebidas " adds nothing and announces nothing. The list is read again after the insert because
// the repository chooses the uid.
QCoro::Task<void> EnterpriseProvider::addCategory(const QString name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        co_return;
    const QString lower = trimmed.toLower();
    for (const Category &category : m_categories) {
        if (category.name.toLower() == lower)
            co_return;
    }
    LocalCategoryRepository repository(m_db);
    // The repository picks a free uid, so a different category with the same derived uid is
    // not replaced.
    repository.addCategory(trimmed);
    m_categories = repository.getCategories();
    emit changed();
}

// Renames the category row first and then the products that carry the old name, since a product
// refers to its category by name and not by uid. The comparison of from and to keeps case, so a
// rename that only changes case goes through. Products are still renamed when no category row has
// the old name.
QCoro::Task<void> EnterpriseProvider::updateCategory(const QString oldName, const QString newName,
                                                     ProductProvider &products)
{
    QPointer<EnterpriseProvider> self(this);
    const QString from = oldName.trimmed();
    const QString to = newName.trimmed();
    if (from.isEmpty() || to.isEmpty() || from == to)
        co_return;

    LocalCategoryRepository categories(m_db);
    for (const Category &category : m_categories) {
        if (category.name != from)
            continue;
        Category::Changes changes;
        changes.name = to;
        changes.syncStatus = u"pendiente"_s;
        categories.saveCategory(category.copyWith(changes));
        // This replaces the vector the loop is walking, which leaves category and the loop's
        // iterators dangling; the break has to follow at once.
        m_categories = categories.getCategories();
        break;
    }

    // Every product of the category, also those the catalogue's first read has not reached yet.
    if (products.holdsFirstPageOnly()) {
        co_await products.wholeCatalogue();
        // The provider may have been destroyed while this coroutine was suspended, so members,
        // m_db among them, are touched only after this check.
        if (!self)
            co_return;
    }
    // Each product is stored as the product catalogue stores an edit (marked "pendiente"); a
    // failure skips that product only. The list is reloaded once at the end.
    const std::vector<Product> loaded = products.products();
    LocalProductRepository repository(m_db);
    bool renamed = false;
    for (const Product &product : loaded) {
        if (product.category.trimmed() != from)
            continue;
        Product::Changes changes;
        changes.category = to;
        changes.syncStatus = u"pendiente"_s;
        try {
            repository.saveProduct(product.copyWith(changes));
            renamed = true;
        } catch (const std::exception &e) {
            qWarning().noquote() << "[Enterprise] No se pudo renombrar la categoría de"
                                 << product.uid << ":" << e.what();
        }
    }
    if (renamed) {
        QCoro::Task<void> reload = products.loadProducts();
        co_await reload;
        if (!self)
            co_return;
    }
    emit changed();
}

// The server is asked first: if the request throws, the local rows and m_categories stay as they
// were. The uids are taken by value because they are needed again after the wait, when the
// caller's list may be gone.
QCoro::Task<void> EnterpriseProvider::deleteCategories(const QStringList uids)
{
    QPointer<EnterpriseProvider> self(this);
    Json body = Json::object();
    body["uids"] = json::fromStringList(uids);
    QCoro::Task<Json> request = m_api.post(kCategoriesDeletePath, std::move(body));
    co_await request;
    if (!self)
        co_return;
    LocalCategoryRepository repository(m_db);
    repository.deleteCategories(uids);
    m_categories = repository.getCategories();
    emit changed();
}

QCoro::Task<void> EnterpriseProvider::saveSupplier(const Supplier supplier)
{
    LocalSupplierRepository repository(m_db);
    repository.saveSupplier(supplier);
    m_suppliers = repository.getSuppliers();
    emit changed();
    // With no co_await in the body, this is what makes the function a coroutine; without it
    // nothing would return the task.
    co_return;
}

// Units are matched by name without case, not by key: with "Kilo" listed, saving "kilo" overwrites
// that entry in place, key included. A blank name or symbol ends the call before anything is
// stored.
QCoro::Task<void> EnterpriseProvider::saveUnit(const EnterpriseUnit unit)
{
    const EnterpriseUnit cleaned{unit.key.trimmed(), unit.name.trimmed(), unit.symbol.trimmed()};
    if (cleaned.name.isEmpty() || cleaned.symbol.isEmpty())
        co_return;
    std::vector<EnterpriseUnit> units = m_units;
    const QString lower = cleaned.name.toLower();
    bool replaced = false;
    for (EnterpriseUnit &existing : units) {
        if (existing.name.toLower() == lower) {
            existing = cleaned;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        units.push_back(cleaned);
    m_units = std::move(units);
    _persistUnits();
    emit changed();
}

void EnterpriseProvider::_persistUnits()
{
    Json list = Json::array();
    for (const EnterpriseUnit &unit : m_units)
        list.push_back(unit.toMap());
    // Has to run before setString: it learns what was removed by comparing the list still in the
    // preferences with the new one. After the write both would be equal and no removal would be
    // recorded.
    _anotarEliminados(m_preferences, u"units"_s, kUnitsKey, u"key"_s, list);
    m_preferences.setString(kUnitsKey, json::dump(list));
    _markSettingsAsDirty();
}

namespace {

QString keyText(const Json &value)
{
    return value.is_string() ? json::toQString(value) : json::textForm(value);
}

// The key field's values of the map items of `list`, in order, without repeats.
QStringList keysOf(const Json &list, const std::string &keyField)
{
    QStringList keys;
    for (const Json &item : list) {
        if (!item.is_object())
            continue;
        const auto value = item.find(keyField);
        if (value == item.end() || value->is_null())
            continue;
        const QString key = keyText(*value);
        if (!keys.contains(key))
            keys << key;
    }
    return keys;
}

} // namespace

// Adds to the record the keys that the stored list has and the new one lacks. With stored units
// kg, pza, lt and a new list of kg, lt, the removed key is pza; if the record already holds caja
// under that kind, it becomes caja, pza.
void EnterpriseProvider::_anotarEliminados(Preferences &preferences, const QString &kind,
                                           const QString &listKey, const QString &keyField,
                                           const Json &newList)
{
    const std::string field = keyField.toStdString();
    Json stored;
    Json removedMap;
    try {
        stored = json::parse(preferences.getString(listKey).value_or(u"[]"_s));
        removedMap = json::parse(preferences.getString(kCatalogosEliminadosKey).value_or(u"{}"_s));
    } catch (const std::exception &) {
        // If either text cannot be decoded nothing is recorded and the record stays as stored; the
        // callers go on to save their list.
        return;
    }
    if (!stored.is_array() || !removedMap.is_object())
        return;

    const QStringList kept = keysOf(newList, field);
    QStringList removed;
    for (const QString &key : keysOf(stored, field)) {
        if (!kept.contains(key))
            removed << key;
    }
    if (removed.isEmpty())
        return;

    const std::string kindKey = kind.toStdString();
    Json entry = Json::array();
    QStringList present;
    // Keys recorded earlier are carried over in their stored form and compared as text, so
    // removing a key twice lists it once.
    if (const auto it = removedMap.find(kindKey); it != removedMap.end() && it->is_array()) {
        for (const Json &item : *it) {
            entry.push_back(item);
            present << keyText(item);
        }
    }
    for (const QString &key : removed) {
        if (!present.contains(key))
            entry.push_back(json::fromQString(key));
    }
    removedMap[kindKey] = std::move(entry);
    preferences.setString(kCatalogosEliminadosKey, json::dump(removedMap));
}
