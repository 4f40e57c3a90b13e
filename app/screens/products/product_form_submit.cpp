// The product editor's save (the product and its presentations to the caller, then the
// production recipe) and its AI fill.
#include <algorithm>
#include <stdexcept>

#include <QLineEdit>
#include <QPointer>

#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/screens/products/product_form_modal.h"
#include "app/services/api_exception.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/products/product_text.h"
#include "app/widgets/ui/form_page.h"
#include "platform/core/clock.h"
#include "platform/core/double_text.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

std::optional<double> ProductFormModal::_parseOptionalStockValue(const QString &text)
{
    const std::optional<double> value = ProductText::readDecimal(text);
    // Written as "not above zero" so that a NaN, for which every comparison is false, is turned
    // away too.
    if (!value || !(*value > 0))
        return std::nullopt;
    return value;
}

// Checks the form, assembles the product and its presentations, awaits the caller's store, then
// stores or deletes the recipe under the same uid, and closes the page. Any failure after the
// checks leaves the editor open and is thrown on to whoever awaits this.
QCoro::Task<void> ProductFormModal::_submit()
{
    QPointer<ProductFormModal> self(this);
    // A second press while a save is under way is dropped without a message.
    if (m_saving)
        co_return;
    // Until the stored presentations are in the drafts, a save would delete them.
    if (m_loadingPresentations || m_presentationsFailed) {
        showAppSnack(this, u"Espera a que carguen las presentaciones del producto."_s,
                     AppSnackKind::warning);
        co_return;
    }
    EnterpriseProvider &enterprise = m_state.enterprise();
    // The whole unit is needed, not just its key, because name and symbol are copied into the
    // product and its presentations. The checks up to here come before `setSaving(true)`, so
    // returning early leaves nothing to undo.
    const std::optional<EnterpriseUnit> unit = _unidadElegida(_unidades(enterprise));
    if (!unit) {
        showAppSnack(
            this,
            u"No hay unidades de medida. Sincroniza o agrégalas en Configuración › Unidades."_s,
            AppSnackKind::error);
        co_return;
    }
    // Looked up before the waits and held weakly, so the end of the save can tell whether the
    // editor still sits in the same stack.
    QPointer<PageStack> stack = PageStack::of(this);
    setSaving(true);
    try {
        std::optional<QString> categoryId;
        // The form holds the category by name, so its uid is looked up here and the first match
        // wins. Without a match the product keeps the name and has no category uid.
        for (const Category &category : enterprise.categories()) {
            if (category.name == m_selectedCategory) {
                categoryId = category.uid;
                break;
            }
        }
        Product product;
        if (m_product) {
            // What the form does not edit (stock, lots and the rest) is taken as stored now: a
            // pull may have brought another till's sales while the form was open.
            const Product *stored = m_state.products().productByUid(m_product->uid);
            // If the provider no longer has the product, the copy the editor was opened with
            // serves as the base.
            product = stored ? *stored : *m_product;
        } else {
            // A new product already stored by a save whose recipe was refused keeps its uid, so
            // the next save stores it again instead of a copy.
            product.uid = m_storedNewUid.value_or(QString::number(UniqueClockIds::nextMillis()));
            product.syncStatus = u"pendiente"_s;
        }
        product.name = m_nameEdit->text();
        product.categoryId = categoryId;
        product.category = m_selectedCategory;
        if (!m_product)
            product.stockBalances.clear();
        product.image = m_imagePath.trimmed();
        product.taxId = m_taxId;
        product.supplierId = m_supplierId;
        product.kind.edit().productType = m_selectedProductType;
        product.kind.edit().unitKey = unit->key;
        product.kind.edit().unitName = unit->name;
        product.kind.edit().unitSymbol = unit->symbol;
        product.isActive = m_isActive;
        product.trackLots = m_trackLots;
        // Expiry is stored only together with lots: lots off and expiry on is saved as both off.
        product.trackExpiry = m_trackLots && m_trackExpiry;
        // Blank, unreadable or "0" becomes 5 here, and "12" stays 12. The three thresholds below
        // have no such fallback and are stored as unset.
        product.lowStockThreshold = _parseOptionalStockValue(m_lowStock->text()).value_or(5);
        product.detail.edit().minStock = _parseOptionalStockValue(m_minStock->text());
        product.detail.edit().reorderPoint = _parseOptionalStockValue(m_reorderPoint->text());
        product.detail.edit().maxStock = _parseOptionalStockValue(m_maxStock->text());

        // Settles the default before the drafts are converted, since the conversion reads them as
        // they stand. The empty check comes first because `front()` of an empty vector is
        // undefined.
        if (!m_presentations.empty() &&
            std::none_of(m_presentations.begin(), m_presentations.end(),
                         [](const auto &draft) { return draft->esPredeterminada(); }))
            m_presentations.front()->setEsPredeterminada(true);
        std::vector<ProductPresentation> presentations;
        for (const auto &draft : m_presentations) {
            const ProductPresentation *stored = nullptr;
            for (const ProductPresentation &candidate : m_storedPresentations) {
                // A draft without a uid was added in this form, so it matches nothing and is
                // converted with a null `stored`.
                if (draft->uid() && candidate.uid == *draft->uid()) {
                    stored = &candidate;
                    break;
                }
            }
            presentations.push_back(
                draft->toPresentation(product.uid, unit->key, unit->name, unit->symbol, stored));
        }
        if (m_product) {
            // A presentation stored after the form read them (a pull from another device) was
            // never shown here: it stays, as one more that is not the default.
            for (ProductPresentation now : m_state.products().presentationsOf(m_product->uid)) {
                // Compared with what was loaded, not with the current drafts. If A and B were
                // loaded, the user removed B and C arrived since, C is added while B counts as
                // seen and stays removed.
                const bool seen = std::any_of(
                    m_storedPresentations.begin(), m_storedPresentations.end(),
                    [&now](const ProductPresentation &read) { return read.uid == now.uid; });
                if (seen)
                    continue;
                now.esPredeterminada = false;
                presentations.push_back(std::move(now));
            }
        }

        // Read before the caller's save: the editor may be gone when it ends.
        std::vector<EnterpriseRecipeIngredient> ingredients;
        // Lines with no ingredient chosen are left out, so a list made only of such lines counts
        // as no recipe.
        for (const RecipeIngredientDraft &line : m_recipeDrafts) {
            const QString id = line.productId.value_or(QString()).trimmed();
            if (!id.isEmpty())
                ingredients.push_back({id, line.quantity > 0 ? line.quantity : 1});
        }
        // An "insumo" never keeps a recipe: even with lines filled in, it takes the branch that
        // deletes the stored one.
        const bool withRecipe = m_selectedProductType == u"producto"_s && !ingredients.empty();

        if (m_onSave) {
            QCoro::Task<void> storing = m_onSave(product, presentations);
            // If the caller's save throws, the recipe calls below are skipped, so no recipe is
            // written for a product that was not stored.
            co_await std::move(storing);
            // Remembered only once the store has succeeded and only for a new product; an edited
            // one already has its uid.
            if (self && !m_product)
                m_storedNewUid = product.uid;
        }

        if (withRecipe) {
            // From here to the end of the recipe step the work rests on locals, not on members, so
            // the recipe is still stored if the editor was closed during the product's save.
            QCoro::Task<bool> recipe = enterprise.saveProductionRecipe({product.uid, ingredients});
            if (!co_await std::move(recipe)) {
                // The product is stored but its recipe is not: the editor stays open with the
                // recipe as typed and says so, instead of closing as if all was saved.
                showAppSnack(
                    self,
                    enterprise.recipesError().value_or(
                        u"No se pudo guardar la receta de producción. Intenta de nuevo."_s),
                    AppSnackKind::error);
                // Leads to the handler below, which ends the saving state; the throw also skips
                // `saved()` and the closing of the page.
                throw std::runtime_error("the production recipe was not stored");
            }
        } else {
            // Refused only while the stored list cannot be read; the editor then showed no recipe,
            // so there is none the user removed here.
            QCoro::Task<bool> recipe = enterprise.deleteProductionRecipe(product.uid);
            co_await std::move(recipe);
        }
    } catch (...) {
        // The form becomes usable again for another try, and the rethrow lets the awaiting code
        // see the failure.
        if (self)
            setSaving(false);
        throw;
    }
    if (!self)
        co_return;
    emit saved();
    // The page is popped only if the stack still exists and still holds this editor; if it was
    // moved or closed meanwhile, another page would be popped.
    if (stack && PageStack::of(this) == stack)
        stack->pop();
    // Checked again because a slot on `saved()` or the pop itself may have destroyed the editor.
    if (self)
        setSaving(false);
}

// Sends the typed name to the generator and writes the answer into the form's fields and
// selections. Nothing is stored: the user still has to save. Unlike `_submit`, it shows the errors
// it catches here and does not pass them on.
QCoro::Task<void> ProductFormModal::_generateWithAi()
{
    const QString name = m_nameEdit->text().trimmed();
    if (name.isEmpty()) {
        showAppSnack(this, u"Escribe un nombre para usar la IA"_s, AppSnackKind::warning);
        co_return;
    }
    // A copy, so the callable outlives the wait even if the services change. A missing generator
    // or API, or a request already running, ends the call without a message.
    const auto generate = m_state.services().generarProducto;
    if (m_generatingAi || !generate || !m_state.services().api)
        co_return;
    QPointer<ProductFormModal> self(this);
    setGeneratingAi(true);
    try {
        EnterpriseProvider &enterprise = m_state.enterprise();
        QCoro::Task<Json> asked = generate(*m_state.services().api, name);
        const Json answer = co_await std::move(asked);
        if (!self)
            co_return;
        // A missing key and an explicit null are treated alike: {"precio": null} leaves the price
        // as the user typed it.
        const auto present = [&answer](const char *key) -> const Json * {
            const auto it = answer.find(key);
            return it == answer.end() || it->is_null() ? nullptr : &*it;
        };
        _change([&] {
            // The name bounded like every text shown from an answer; a price or cost longer
            // than any number is no figure to put in its field.
            if (const Json *value = present("nombre"))
                m_nameEdit->setText(shownText(json::textForm(*value)));
            // Price and cost go to the default presentation, or to the first if none is marked.
            // With no drafts, as while they are still loading, both are ignored.
            PresentationDraft *target = nullptr;
            for (const auto &draft : m_presentations) {
                if (draft->esPredeterminada()) {
                    target = draft.get();
                    break;
                }
            }
            if (!target && !m_presentations.empty())
                target = m_presentations.front().get();
            if (target) {
                if (const Json *value = present("precio")) {
                    if (const QString text = json::textForm(*value); fitsNumberText(text))
                        target->precio->setText(text);
                }
                if (const Json *value = present("costo")) {
                    if (const QString text = json::textForm(*value); fitsNumberText(text))
                        target->costo->setText(text);
                }
            }
            const Json *categoryUid = present("categoria_uid");
            if (categoryUid) {
                const QString uid = json::textForm(*categoryUid);
                // Only a known category is taken over. An unknown uid leaves the selection alone,
                // yet still rules out the suggestion below, because the answer did name a
                // category.
                for (const Category &category : enterprise.categories()) {
                    if (category.uid == uid) {
                        m_selectedCategory = category.name;
                        break;
                    }
                }
            }
            // Cleared first so that a suggestion from an earlier answer does not outlive this one.
            // A new one needs an answer without a category uid and a form with no category
            // selected.
            m_suggestedCategory.reset();
            if (const Json *value = present("categoria_nueva");
                value && !categoryUid && m_selectedCategory.isEmpty()) {
                const QString suggested = shownText(json::textForm(*value).trimmed());
                if (!suggested.isEmpty())
                    m_suggestedCategory = suggested;
            }
            if (const Json *value = present("tipo_producto")) {
                const QString type = json::textForm(*value);
                // Any other type is ignored and the current one stays; `_submit` compares against
                // these exact words.
                if (type == u"producto"_s || type == u"insumo"_s)
                    m_selectedProductType = type;
            }
            if (const Json *value = present("unidad")) {
                const QString key = json::textForm(*value);
                // Unit, tax and supplier are each checked against the loaded catalog, so an id
                // that is not in it leaves the earlier choice in place.
                for (const EnterpriseUnit &u : enterprise.units()) {
                    if (u.key == key) {
                        m_unitKey = key;
                        break;
                    }
                }
            }
            if (const Json *value = present("impuesto_uid")) {
                const QString uid = json::textForm(*value);
                for (const Tax &tax : enterprise.taxes()) {
                    if (tax.uid == uid) {
                        m_taxId = uid;
                        break;
                    }
                }
            }
            if (const Json *value = present("proveedor_uid")) {
                const QString uid = json::textForm(*value);
                for (const Supplier &supplier : enterprise.suppliers()) {
                    if (supplier.uid == uid) {
                        m_supplierId = uid;
                        break;
                    }
                }
            }
            const std::pair<const char *, QLineEdit *> thresholds[] = {
                {"stock_bajo", m_lowStock},
                {"stock_minimo", m_minStock},
                {"punto_reorden", m_reorderPoint},
                {"stock_maximo", m_maxStock}};
            // The figures are placed as text and read only on saving, so a "0" shows in its field
            // but counts as not set there.
            for (const auto &[key, edit] : thresholds) {
                if (const Json *value = present(key)) {
                    if (const QString text = json::textForm(*value); fitsNumberText(text))
                        edit->setText(text);
                }
            }
            // Unlike the other keys, a missing flag is not skipped: it reads as false and switches
            // the setting off. Only a JSON boolean counts, so the string "true" is false as well.
            const auto flag = [&](const char *key) {
                const Json *value = present(key);
                return value && value->is_boolean() && value->get<bool>();
            };
            m_trackLots = flag("rastrear_lotes");
            m_trackExpiry = flag("rastrear_caducidad");
        });
        // The choices above were written straight to the members, so the selects are rebuilt to
        // show them.
        rebuildCatalogSelects();
        showAppSnack(this, u"Autocompletado con IA exitoso"_s, AppSnackKind::success);
    } catch (const ApiException &error) {
        if (self)
            showAppSnack(this, error.mensaje(), AppSnackKind::error);
    } catch (const std::exception &error) {
        if (self)
            showAppSnack(this, u"Error con IA: "_s + QString::fromUtf8(error.what()),
                         AppSnackKind::error);
    }
    // Reached after success and after a reported error alike, so the button does not stay busy.
    // The early return above skips it only when the editor is already gone.
    if (self)
        setGeneratingAi(false);
}
