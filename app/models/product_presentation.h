#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "app/models/product_price.h"
#include "platform/core/json.h"
#include "platform/store/database.h"

// One unit in which a product is sold or bought. Presentations are a collection of their own
// and name their product by `productUid`.
struct ProductPresentation
{
    qint64 id = store::kAutoIncrement;
    QString uid{};
    QString productUid{};
    QString nombre{};
    QString unitKey = QStringLiteral("unidad");
    QString unitName = QStringLiteral("Unidad");
    QString unitSymbol = QStringLiteral("pz");
    double factorConversion = 1;  // base units of the product in one unit of this presentation
    std::optional<QString> barcode{};
    std::optional<double> precio{};
    double costo = 0;
    bool isBulk = false;
    bool esVendible = true;
    bool esComprable = true;
    bool esPredeterminada = false;
    bool isActive = true;
    std::vector<ProductPrice> priceListPrices{};
    std::optional<QString> syncStatus = QStringLiteral("pendiente");

    // One server entry of "presentaciones"; each field from its one key only. Throws
    // JsonTypeError / NumberFormatError. The result carries the marker id and "sincronizado".
    static ProductPresentation fromJson(const QString &productUid, const Json &json);
    // Money with two decimals, factors and thresholds with three, as texts; prices lacking a
    // list or a price are left out.
    Json toJson() const;

    bool operator==(const ProductPresentation &) const = default;
};
