#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QString>

#include "app/models/product_lot.h"
#include "app/models/warehouse_stock.h"
#include "platform/core/held.h"
#include "platform/core/json.h"
#include "platform/store/database.h"

// What most products leave empty (stock levels, variants, the sanitary class, sync bookkeeping),
// held apart from the product and shared between its copies: a catalogue of 100,000 products
// carries a pointer for them in each record instead of the fields.
struct ProductDetail
{
    std::optional<double> minStock{};
    std::optional<double> reorderPoint{};
    std::optional<double> maxStock{};
    QString clasificacionSanitaria{};
    std::optional<QString> modeloUid{};
    std::optional<QString> modeloNombre{};
    QString varianteJson{}; // JSON text of an object from attribute name to value, or empty
    std::optional<QString> warehouseId{}; // kept and sent back only
    std::optional<QString> lastSyncError{};

    bool operator==(const ProductDetail &) const = default;
};

// What the product is and the unit it is counted in: nearly every product keeps the defaults, and
// the rest come in a few combinations that a read shares between products (sharedKind()).
struct ProductKind
{
    QString productType = QStringLiteral("producto");
    QString unitKey = QStringLiteral("unidad");
    QString unitName = QStringLiteral("Unidad");
    QString unitSymbol = QStringLiteral("pz");

    bool operator==(const ProductKind &) const = default;
};

// The catalogue item. Its sale and purchase units are separate records (ProductPresentation)
// that name it by `uid`. Quantities in `stockBalances` and `lots` are in the base unit.
struct Product
{
    qint64 id = store::kAutoIncrement;
    QString uid{};
    QString name{};
    std::optional<QString> categoryId{};
    QString category{};
    std::vector<WarehouseStock> stockBalances{};
    QString image{};
    std::optional<QString> taxId{};
    std::optional<QString> supplierId{};
    bool isActive = true;
    bool trackLots = false;
    bool trackExpiry = false;
    bool requiresPrescription = false;
    std::vector<ProductLot> lots{};
    double lowStockThreshold = 5;
    std::optional<QString> syncStatus = QStringLiteral("pendiente");
    Held<ProductDetail> detail{};
    Held<ProductKind> kind{};

    // A field left out keeps its value; only the clear flags set a nullable field to null.
    struct Changes
    {
        std::optional<qint64> id{};
        std::optional<QString> name{};
        std::optional<QString> categoryId{};
        std::optional<QString> category{};
        std::optional<std::vector<WarehouseStock>> stockBalances{};
        std::optional<QString> image{};
        std::optional<QString> taxId{};
        std::optional<QString> supplierId{};
        std::optional<bool> isActive{};
        std::optional<QString> productType{};
        std::optional<QString> unitKey{};
        std::optional<QString> unitName{};
        std::optional<QString> unitSymbol{};
        std::optional<bool> trackLots{};
        std::optional<bool> trackExpiry{};
        std::optional<std::vector<ProductLot>> lots{};
        std::optional<double> lowStockThreshold{};
        std::optional<double> minStock{};
        std::optional<double> reorderPoint{};
        std::optional<double> maxStock{};
        std::optional<bool> requiresPrescription{};
        std::optional<QString> syncStatus{};
        bool clearCategoryId = false;
        bool clearMinStock = false;
        bool clearReorderPoint = false;
        bool clearMaxStock = false;
    };

    // Attribute name to value text, in the order of `varianteJson`.
    using Variante = std::vector<std::pair<QString, QString>>;

    // The server form; throws JsonTypeError / NumberFormatError. The result carries the marker
    // id and "sincronizado".
    static Product fromJson(const Json &json);
    // The kind as one of the last few made on this thread when it is the same, so that a
    // catalogue's products hold each of their few kinds once.
    static Held<ProductKind> sharedKind(ProductKind kind);
    Json toJson() const;
    Product copyWith(const Changes &changes) const;

    // A service ("servicio": a parking tariff, a rental's charge) is sold but never stocked.
    bool isService() const;
    double totalStock() const;
    // The first balance of that warehouse only; 0 when there is none.
    double getStockForWarehouse(const QString &warehouseUid) const;
    Variante variante() const;

    bool operator==(const Product &) const = default;

private:
    static QString _encodeVariante(const Json &value);
    static std::optional<QString> _nullIfBlank(const Json *value);
};
