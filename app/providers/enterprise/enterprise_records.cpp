/*
 * Converts payment methods, units and production recipes between their JSON maps and plain values.
 * Reading is lenient about text, which goes through textOf: absent values become empty, and the
 * settings loader decides which records to drop. Quantities are strict: one that is not a number
 * throws, and the exception passes through the recipe reader to the loader. Writing puts the
 * fields out as they stand, without checks.
 */
#include "app/providers/enterprise/enterprise_records.h"

#include <cmath>
#include <limits>

#include "app/models/enums.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace enterprise_records {

QString textOf(const Json &map, const char *key)
{
    if (!map.is_object())
        return {};
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return {};
    return (it->is_string() ? json::toQString(*it) : json::textForm(*it)).trimmed();
}

} // namespace enterprise_records

using enterprise_records::textOf;

EnterprisePaymentMethod EnterprisePaymentMethod::fromMap(const Json &map)
{
    EnterprisePaymentMethod method;
    method.key = normalizePaymentKey(textOf(map, "key")).value_or(QString());
    method.name = shownText(textOf(map, "name"));
    // A missing or null icon takes the default here; one that is present but normalizes to nothing
    // takes it in the check further down.
    const auto icon = map.find("iconKey");
    const QString iconText =
        (icon == map.end() || icon->is_null()) ? u"payments"_s : textOf(map, "iconKey");
    method.iconKey = normalizePaymentKey(iconText).value_or(QString());
    if (method.iconKey.isEmpty())
        method.iconKey = u"payments"_s;
    return method;
}

Json EnterprisePaymentMethod::toMap() const
{
    Json map = Json::object();
    map["key"] = json::fromQString(key);
    map["name"] = json::fromQString(name);
    map["iconKey"] = json::fromQString(iconKey);
    return map;
}

std::vector<EnterprisePaymentMethod> EnterprisePaymentMethod::builtIn()
{
    return {
        {u"efectivo"_s, u"Efectivo"_s, u"efectivo"_s},
        {u"tarjeta"_s, u"Tarjeta"_s, u"tarjeta"_s},
        {u"transferencia"_s, u"Transferencia"_s, u"transferencia"_s},
    };
}

EnterprisePaymentMethod EnterprisePaymentMethod::wallet()
{
    return {u"monedero"_s, u"Monedero"_s, u"wallet"_s};
}

// The answer of metodoPago for a key it does not find. A listed method with key "efectivo" is
// found first, so its stored name and icon win over these.
EnterprisePaymentMethod EnterprisePaymentMethod::cash()
{
    return {u"efectivo"_s, u"Efectivo"_s, u"efectivo"_s};
}

// Only name and symbol pass through shownText; the key is kept as stored apart from trimming, and
// it is what removals are compared by.
EnterpriseUnit EnterpriseUnit::fromMap(const Json &map)
{
    return {textOf(map, "key"), shownText(textOf(map, "name")), shownText(textOf(map, "symbol"))};
}

Json EnterpriseUnit::toMap() const
{
    Json map = Json::object();
    map["key"] = json::fromQString(key);
    map["name"] = json::fromQString(name);
    map["symbol"] = json::fromQString(symbol);
    return map;
}

EnterpriseRecipeIngredient EnterpriseRecipeIngredient::fromMap(const Json &map)
{
    EnterpriseRecipeIngredient ingredient;
    ingredient.productId = textOf(map, "productId");
    const auto value = map.find("quantity");
    if (value == map.end() || value->is_null())
        return ingredient;
    // A quoted "3" also ends here. The loader then treats the whole recipe list as unreadable
    // instead of guessing an amount.
    if (!value->is_number())
        throw JsonTypeError("quantity: se esperaba un número");
    // Truncated toward zero; bounded so that a huge value cannot overflow the cast.
    const double truncated = std::trunc(value->get<double>());
    constexpr double kMax = std::numeric_limits<int>::max();
    // 2.9 gives 2, 0.4 and -3 give 0, and 5000000000 gives 2147483647; the next statement turns 0
    // into 1.
    const int quantity = truncated >= kMax ? std::numeric_limits<int>::max()
                                           : (truncated <= 0 ? 0 : static_cast<int>(truncated));
    ingredient.quantity = quantity > 0 ? quantity : 1;
    return ingredient;
}

Json EnterpriseRecipeIngredient::toMap() const
{
    Json map = Json::object();
    map["productId"] = json::fromQString(productId);
    map["quantity"] = quantity;
    return map;
}

EnterpriseProductionRecipe EnterpriseProductionRecipe::fromMap(const Json &map)
{
    EnterpriseProductionRecipe recipe;
    recipe.productId = textOf(map, "productId");
    const auto list = map.find("ingredients");
    if (list == map.end() || !list->is_array())
        return recipe;
    for (const Json &item : *list) {
        if (!item.is_object())
            continue;
        // Read before the product id is tested, so a bad quantity throws even in an ingredient
        // that would have been dropped.
        EnterpriseRecipeIngredient ingredient = EnterpriseRecipeIngredient::fromMap(item);
        if (!ingredient.productId.isEmpty() && ingredient.quantity > 0)
            recipe.ingredients.push_back(std::move(ingredient));
    }
    return recipe;
}

// A recipe without ingredients is written with an empty list, and the loader skips such a recipe
// when it reads it back.
Json EnterpriseProductionRecipe::toMap() const
{
    Json list = Json::array();
    for (const EnterpriseRecipeIngredient &ingredient : ingredients)
        list.push_back(ingredient.toMap());
    Json map = Json::object();
    map["productId"] = json::fromQString(productId);
    map["ingredients"] = std::move(list);
    return map;
}
