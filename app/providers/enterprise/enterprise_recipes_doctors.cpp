// Production recipes of the product editor. Doctors are only read here (the loader migrates
// the former storage); they are edited on the server.
#include <QDebug>
#include <QPointer>

#include "app/providers/enterprise_provider.h"
#include "platform/preferences/preferences.h"

using namespace Qt::StringLiterals;

// Asked by both writers before they touch the list; while m_recipesError is set, the list in
// memory is empty whatever the preferences hold.
bool EnterpriseProvider::_refuseRecipeWrite() const
{
    if (!m_recipesError)
        return false;
    qWarning().noquote() << "[Enterprise] Cambio de receta rechazado: la lista guardada no se lee";
    return true;
}

// Works on a trimmed copy without the ingredients that have a blank product id. A blank product or
// a refused write gives false; otherwise the recipe replaces the one of the same product or is
// added at the end.
QCoro::Task<bool> EnterpriseProvider::saveProductionRecipe(const EnterpriseProductionRecipe recipe)
{
    EnterpriseProductionRecipe cleaned;
    cleaned.productId = recipe.productId.trimmed();
    for (const EnterpriseRecipeIngredient &ingredient : recipe.ingredients) {
        const QString productId = ingredient.productId.trimmed();
        if (!productId.isEmpty())
            cleaned.ingredients.push_back({productId, ingredient.quantity});
    }
    if (cleaned.productId.isEmpty())
        co_return false;
    if (_refuseRecipeWrite())
        co_return false;

    // No ingredients means no recipe, which is also how the loader treats a stored one, so saving
    // an empty recipe deletes it. Passing false keeps the deletion silent, and changed is emitted
    // once here.
    if (cleaned.ingredients.empty()) {
        QPointer<EnterpriseProvider> self(this);
        QCoro::Task<bool> removal = deleteProductionRecipe(cleaned.productId, false);
        const bool written = co_await removal;
        if (!self)
            co_return false;
        emit changed();
        co_return bool(written);
    }

    std::vector<EnterpriseProductionRecipe> recipes = m_productionRecipes;
    bool replaced = false;
    for (EnterpriseProductionRecipe &existing : recipes) {
        if (existing.productId == cleaned.productId) {
            existing = cleaned;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        recipes.push_back(cleaned);
    m_productionRecipes = std::move(recipes);
    _persistProductionRecipes();
    emit changed();
    co_return true;
}

// Only a refused write gives false. An id without a recipe still has the list written again and
// the settings marked dirty, and gives true.
QCoro::Task<bool> EnterpriseProvider::deleteProductionRecipe(const QString productId,
                                                             const bool notify)
{
    if (_refuseRecipeWrite())
        co_return false;
    const QString id = productId.trimmed();
    std::vector<EnterpriseProductionRecipe> kept;
    for (const EnterpriseProductionRecipe &recipe : m_productionRecipes) {
        if (recipe.productId != id)
            kept.push_back(recipe);
    }
    m_productionRecipes = std::move(kept);
    _persistProductionRecipes();
    if (notify)
        emit changed();
    co_return true;
}

// A missing or blank id has no recipe. Ids are trimmed both when loaded and when saved, so
// trimming this one is enough for an exact match. The result is a copy; changing it does not alter
// the list.
std::optional<EnterpriseProductionRecipe>
EnterpriseProvider::productionRecipeFor(const std::optional<QString> &productId) const
{
    const QString id = productId.value_or(QString()).trimmed();
    if (id.isEmpty())
        return std::nullopt;
    for (const EnterpriseProductionRecipe &recipe : m_productionRecipes) {
        if (recipe.productId == id)
            return recipe;
    }
    return std::nullopt;
}

void EnterpriseProvider::_persistProductionRecipes()
{
    Json list = Json::array();
    for (const EnterpriseProductionRecipe &recipe : m_productionRecipes)
        list.push_back(recipe.toMap());
    // Compares against the stored list, so it goes before the write below. With p1 and p2 stored
    // and only p1 left in memory, p2 is recorded under production_recipes.
    _anotarEliminados(m_preferences, u"production_recipes"_s, kProductionRecipesKey, u"productId"_s,
                      list);
    m_preferences.setString(kProductionRecipesKey, json::dump(list));
    _markSettingsAsDirty();
}
