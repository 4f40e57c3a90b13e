#pragma once

#include <vector>

#include <QString>

#include "platform/core/json.h"

// The business's own catalogs kept as JSON lists in the company preferences. Readers take every
// text as the value's text form, trimmed; a missing or null value is an empty text.

// A payment method offered at the till.
struct EnterprisePaymentMethod
{
    QString key;
    QString name;
    QString iconKey;

    // Key and icon key go through normalizePaymentKey; an empty icon key becomes "payments".
    static EnterprisePaymentMethod fromMap(const Json &map);
    Json toMap() const;
    bool operator==(const EnterprisePaymentMethod &) const = default;

    // Efectivo, Tarjeta, Transferencia.
    static std::vector<EnterprisePaymentMethod> builtIn();
    // Never stored in the list; metodoPago answers it for "monedero".
    static EnterprisePaymentMethod wallet();
    static EnterprisePaymentMethod cash();
};

// A unit of measure of the business.
struct EnterpriseUnit
{
    QString key;
    QString name;
    QString symbol;

    static EnterpriseUnit fromMap(const Json &map);
    Json toMap() const;
    bool operator==(const EnterpriseUnit &) const = default;
};

// One product consumed by a production recipe.
struct EnterpriseRecipeIngredient
{
    QString productId;
    int quantity = 1;

    // "quantity" is truncated; missing, null, 0 or negative gives 1. A quantity that is present
    // but not a number throws JsonTypeError.
    static EnterpriseRecipeIngredient fromMap(const Json &map);
    Json toMap() const;
    bool operator==(const EnterpriseRecipeIngredient &) const = default;
};

// What producing one unit of a product consumes; at most one per product.
struct EnterpriseProductionRecipe
{
    QString productId;
    std::vector<EnterpriseRecipeIngredient> ingredients;

    // Keeps only map ingredients with a product id; throws when one of them cannot be read.
    static EnterpriseProductionRecipe fromMap(const Json &map);
    Json toMap() const;
    bool operator==(const EnterpriseProductionRecipe &) const = default;
};

namespace enterprise_records {

// The text of a map value, trimmed; "" when missing or null.
QString textOf(const Json &map, const char *key);

} // namespace enterprise_records
