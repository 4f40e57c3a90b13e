// The catalogs the product editor offers and extends: category names and the AI suggestion,
// new categories, the unit list with the chosen unit and new units, taxes and suppliers.
#include <algorithm>

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/screens/products/new_unit_form.h"
#include "app/screens/products/product_form_modal.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_select.h"

using namespace Qt::StringLiterals;

// The primary actions of the two sheets. Parameters by value: a sheet may go while it waits.
QCoro::Task<bool>
ProductFormModal::createCategoryFromSheet(QPointer<ProductFormModal> self,
                                          std::shared_ptr<QPointer<QLineEdit>> edit)
{
    // The sheet's builder fills this slot with the line edit once the body is made. A slot that is
    // empty or whose edit has been destroyed gives an empty name, so the next check ends the
    // action with false.
    const QString name = *edit ? (*edit)->text().trimmed() : QString();
    if (name.isEmpty() || !self)
        co_return false;
    // The editor was checked just above with no wait in between, so it still exists here.
    // _crearCategoria watches for its own editor going away during the wait, so nothing of the
    // editor is touched after it.
    QCoro::Task<void> creating = self->_crearCategoria(name);
    co_await std::move(creating);
    co_return true;
}

// Works like the category action, but the form itself decides whether its input makes a unit:
// validar() gives the unit or nothing.
QCoro::Task<bool>
ProductFormModal::createUnitFromSheet(QPointer<ProductFormModal> self,
                                      std::shared_ptr<QPointer<NuevaUnidadForm>> form)
{
    if (!*form || !self)
        co_return false;
    // With no unit the action ends with false before the provider is asked to save anything.
    const std::optional<EnterpriseUnit> unit = (*form)->validar();
    if (!unit)
        co_return false;
    // The unit is a local of the coroutine, so it lives in the coroutine's frame and is still
    // there after the wait, when its key is read.
    QCoro::Task<void> saving = self->m_state.enterprise().saveUnit(*unit);
    co_await std::move(saving);
    // The save is not undone when the editor has gone meanwhile; only the selection is skipped.
    // The key is set after the save, since _unidadElegida shows another unit for a key that the
    // list lacks.
    if (self)
        self->_change([&] { self->m_unitKey = unit->key; });
    co_return true;
}

// Repeated names are dropped by exact comparison: "Bebidas" twice gives one entry, but "Bebidas"
// and "bebidas" give two.
QStringList ProductFormModal::_nombresCategoria(const EnterpriseProvider &enterprise)
{
    QStringList names;
    for (const Category &category : enterprise.categories()) {
        if (!names.contains(category.name))
            names.append(category.name);
    }
    // Plain character order, upper case before lower case.
    std::sort(names.begin(), names.end());
    return names;
}

// Works on its own copy of the catalog's list, so the unit added for a stored product goes to the
// end of this result and not into the provider. Without that entry the select would show a
// different unit from the one the product has.
std::vector<EnterpriseUnit> ProductFormModal::_unidades(const EnterpriseProvider &enterprise) const
{
    std::vector<EnterpriseUnit> units = enterprise.units();
    // A stored product keeps its unit while the catalog lacks it.
    if (m_product && !m_product->kind->unitKey.isEmpty() &&
        std::none_of(units.begin(), units.end(),
                     [&](const EnterpriseUnit &u) { return u.key == m_product->kind->unitKey; }))
        units.push_back(
            {m_product->kind->unitKey, m_product->kind->unitName, m_product->kind->unitSymbol});
    return units;
}

// Tries the editor's own key first, then H87, then the first unit, and gives nothing for an empty
// list. For a list of A and H87 and a key found in neither, the result is H87; for a list of A
// alone, it is A. m_unitKey is left as it is, so a unit that enters the catalog later is found
// again by the next call.
std::optional<EnterpriseUnit>
ProductFormModal::_unidadElegida(const std::vector<EnterpriseUnit> &units) const
{
    for (const EnterpriseUnit &unit : units) {
        if (unit.key == m_unitKey)
            return unit;
    }
    for (const EnterpriseUnit &unit : units) {
        if (unit.key == u"H87"_s)
            return unit;
    }
    if (!units.empty())
        return units.front();
    return std::nullopt;
}

// Makes the four selects anew from the provider's lists, each starting at the value held in the
// members, so a choice survives the rebuild. The holders and their layouts must exist already,
// which is why the constructor calls this after building the sections.
void ProductFormModal::rebuildCatalogSelects()
{
    EnterpriseProvider &enterprise = m_state.enterprise();

    QList<AppSelect::Option> categories{{QVariant(), u"Sin categoría"_s}};
    const QStringList names = _nombresCategoria(enterprise);
    for (const QString &name : names)
        categories.append({name, name});
    // A chosen category that the catalog lacks shows as "Sin categoría", while m_selectedCategory
    // keeps its text until the user picks something.
    m_categorySelect = static_cast<AppSelect *>(
        replaceIn(m_categoryHolder,
                  new AppSelect(u"Categoría"_s,
                                names.contains(m_selectedCategory) ? QVariant(m_selectedCategory)
                                                                   : QVariant(),
                                categories, [this](const QVariant &value) {
                                    // The "Sin categoría" option carries an invalid QVariant,
                                    // which becomes an empty name, the members' form of no
                                    // category.
                                    setCategory(value.isValid() ? value.toString() : QString());
                                })));

    const std::vector<EnterpriseUnit> units = _unidades(enterprise);
    QList<AppSelect::Option> unitOptions;
    for (const EnterpriseUnit &unit : units)
        unitOptions.append({unit.key, unit.name + u" ("_s + unit.symbol + u")"_s});
    // This may be a fallback unit. It sets only what the select shows; m_unitKey changes when the
    // user picks an option.
    const std::optional<EnterpriseUnit> chosen = _unidadElegida(units);
    m_unitSelect = static_cast<AppSelect *>(replaceIn(
        m_unitHolder,
        new AppSelect(
            u"Unidad"_s, chosen ? QVariant(chosen->key) : QVariant(), unitOptions,
            [this](const QVariant &value) { _change([&] { m_unitKey = value.toString(); }); },
            units.empty() ? u"No hay unidades: sincroniza o crea una con +."_s : QString())));

    QList<AppSelect::Option> taxes{{QVariant(), u"Sin impuesto"_s}};
    for (const Tax &tax : enterprise.taxes())
        taxes.append({tax.uid, tax.name});
    // Unlike the category, the stored tax id is handed over without a check that the list has it.
    m_taxSelect = static_cast<AppSelect *>(replaceIn(
        m_taxHolder,
        new AppSelect(u"Impuesto aplicable"_s, m_taxId ? QVariant(*m_taxId) : QVariant(), taxes,
                      [this](const QVariant &value) {
                          // An invalid value, from "Sin impuesto", becomes an empty optional and
                          // not an empty uid.
                          _change([&] {
                              m_taxId = value.isValid() ? std::optional<QString>(value.toString())
                                                        : std::nullopt;
                          });
                      })));

    QList<AppSelect::Option> suppliers{{QVariant(), u"Sin proveedor"_s}};
    for (const Supplier &supplier : enterprise.suppliers())
        suppliers.append({supplier.uid, supplier.name});
    // The supplier follows the same rule as the tax: "Sin proveedor" clears the optional.
    m_supplierSelect = static_cast<AppSelect *>(replaceIn(
        m_supplierHolder, new AppSelect(u"Proveedor preferente"_s,
                                        m_supplierId ? QVariant(*m_supplierId) : QVariant(),
                                        suppliers, [this](const QVariant &value) {
                                            _change([&] {
                                                m_supplierId =
                                                    value.isValid()
                                                        ? std::optional<QString>(value.toString())
                                                        : std::nullopt;
                                            });
                                        })));
}

// The name is taken by value because the suggestion's button passes *m_suggestedCategory, which
// the last step here resets.
QCoro::Task<void> ProductFormModal::_crearCategoria(const QString name)
{
    QPointer<ProductFormModal> self(this);
    EnterpriseProvider &enterprise = m_state.enterprise();
    QCoro::Task<void> adding = enterprise.addCategory(name);
    co_await std::move(adding);
    // The editor may be destroyed while the category is added; from here on its members can be
    // read only if it is still there.
    if (!self)
        co_return;
    QString chosen = name;
    const QString lower = name.toLower();
    // Takes the catalog's own spelling, ignoring case: typing "bebidas" when "Bebidas" exists
    // selects "Bebidas". The selects compare names exactly, so the typed spelling would show as no
    // category. With no match the typed name stays.
    for (const Category &category : enterprise.categories()) {
        if (category.name.toLower() == lower) {
            chosen = category.name;
            break;
        }
    }
    // Dropping the suggestion together with the selection lets the refresh inside _change hide the
    // suggestion row.
    _change([&] {
        m_selectedCategory = chosen;
        m_suggestedCategory.reset();
    });
}

QCoro::Task<void> ProductFormModal::_nuevaCategoria()
{
    QPointer<ProductFormModal> self(this);
    // The builder and the primary action share this one slot: the first writes the edit into it,
    // the second reads it. The inner QPointer turns null when the edit is destroyed.
    auto edit = std::make_shared<QPointer<QLineEdit>>();
    EntitySheetOptions options;
    options.description = u"Se agrega al catálogo de categorías y queda seleccionada."_s;
    options.primaryLabel = u"Crear y seleccionar"_s;
    options.onPrimary = [self, edit] { return createCategoryFromSheet(self, edit); };
    options.guardFields = true;
    QCoro::Task<QVariant> sheet = showEntitySheet(
        this, u"Nueva categoría"_s,
        [edit](AppOverlay &) -> QWidget * {
            auto *line = new QLineEdit;
            line->setPlaceholderText(u"Ej. Bebidas, Lácteos"_s);
            *edit = line;
            // The focus waits for the next turn of the event loop, when the edit has been handed
            // over to the sheet. With the edit as context, the call is dropped if the edit is gone
            // by then.
            QTimer::singleShot(0, line, [line] { line->setFocus(); });
            return new AppField(u"Nombre"_s, line);
        },
        options);
    // The sheet's result is not used: the category has already been selected by
    // createCategoryFromSheet.
    co_await std::move(sheet);
}

QCoro::Task<void> ProductFormModal::_nuevaUnidad()
{
    QPointer<ProductFormModal> self(this);
    // The list is taken when the sheet is asked for and copied into the builder, so the form does
    // not depend on the provider's list staying unchanged.
    const std::vector<EnterpriseUnit> units = _unidades(m_state.enterprise());
    auto form = std::make_shared<QPointer<NuevaUnidadForm>>();
    EntitySheetOptions options;
    options.description = u"Se agrega al catálogo de unidades y queda seleccionada."_s;
    options.primaryLabel = u"Crear y seleccionar"_s;
    options.onPrimary = [self, form] { return createUnitFromSheet(self, form); };
    options.guardFields = true;
    QCoro::Task<QVariant> sheet = showEntitySheet(
        this, u"Nueva unidad"_s,
        [form, units](AppOverlay &) -> QWidget * {
            auto *made = new NuevaUnidadForm(units);
            *form = made;
            return made;
        },
        options);
    co_await std::move(sheet);
}
