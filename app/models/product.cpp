/*
 * Reads products from the server's JSON, writes them back, and derives edited copies and stock
 * figures. fromJson puts the seldom filled fields in detail and the type and unit in kind, where
 * sharedKind reuses equal values made recently on the same thread. Variant attributes are held as
 * one JSON text: _encodeVariante makes it on reading, variante() decodes it at each call, and
 * toJson sends the decoded pairs as an object. Because detail and kind may be shared between
 * products, copyWith changes them through edit() or by assigning a new value.
 */
#include "app/models/product.h"

#include <array>

#include "app/models/catalog_record_util.h"
#include "app/models/record_json.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace {

// Gives an empty vector when json::list finds no list. An exception from one element's fromJson is
// not caught here, so a single bad lot or balance ends the reading of the whole product.
template <class T>
std::vector<T> readList(const Json &object, std::initializer_list<std::string_view> keys)
{
    std::vector<T> out;
    if (const Json *array = json::list(object, keys)) {
        out.reserve(array->size());
        for (const Json &element : *array)
            out.push_back(T::fromJson(element));
    }
    return out;
}

template <class T>
Json writeList(const std::vector<T> &items)
{
    Json out = Json::array();
    for (const T &item : items)
        out.push_back(item.toJson());
    return out;
}

} // namespace

Product Product::fromJson(const Json &json)
{
    using catalogjson::number;
    using catalogjson::textOrIfBlank;

    // Points into json and copies nothing; it is null when the key is not there, and varianteJson
    // is then left empty.
    const Json *variante = json::firstPresent(json, {"variante"});
    // Designated initializers must follow the order in which the fields are declared, here and in
    // the nested ProductDetail and ProductKind, so moving a field in the header means moving it
    // here too.
    return Product{
        .uid = idText(json::requiredText(json, {"uid", "id"}), "uid"),
        .name = shownText(json::requiredText(json, {"nombre", "name"})),
        .categoryId = idText(json::text(json, {"categoria_uid", "category_uid"}), "categoria_uid"),
        .category = shownText(json::text(json, {"categoria", "category"})).value_or(QString()),
        .stockBalances = readList<WarehouseStock>(json, {"stockBalances", "stock_por_almacen"}),
        .image = json::text(json, {"imagen", "image"}).value_or(QString()),
        .taxId = idText(json::text(json, {"taxId", "impuesto_uid"}), "taxId"),
        .supplierId = idText(json::text(json, {"supplierId", "proveedor_uid"}), "supplierId"),
        .isActive = json::boolean(json, {"es_activo", "isActive"}).value_or(true),
        .trackLots = json::boolean(json, {"rastrear_lotes", "trackLots"}).value_or(false),
        .trackExpiry = json::boolean(json, {"rastrear_caducidad", "trackExpiry"}).value_or(false),
        .requiresPrescription =
            json::boolean(json, {"requiresPrescription", "requiere_receta"}).value_or(false),
        .lots = readList<ProductLot>(json, {"lots", "lotes"}),
        .lowStockThreshold = number(json, {"lowStockThreshold", "low_stock_threshold"}).value_or(5),
        .syncStatus = u"sincronizado"_s,
        .detail =
            ProductDetail{
                .minStock = number(json, {"minStock", "min_stock"}),
                .reorderPoint = number(json, {"reorderPoint", "reorder_point"}),
                .maxStock = number(json, {"maxStock", "max_stock"}),
                .clasificacionSanitaria =
                    shownText(json::text(json, {"clasificacion_sanitaria"})).value_or(QString()),
                .modeloUid =
                    idText(_nullIfBlank(json::firstPresent(json, {"modelo_uid", "modeloUid"})),
                           "modelo_uid"),
                .modeloNombre = shownText(
                    _nullIfBlank(json::firstPresent(json, {"modelo_nombre", "modeloNombre"}))),
                .varianteJson = variante ? _encodeVariante(*variante) : QString(),
                .warehouseId = idText(json::text(json, {"warehouseId"}), "warehouseId"),
                .lastSyncError = std::nullopt,
            },
        .kind = sharedKind({
            .productType = textOrIfBlank(json, {"tipo_producto", "productType"}, u"producto"_s),
            .unitKey = textOrIfBlank(json, {"clave_unidad", "unitKey"}, u"unidad"_s),
            .unitName = shownText(textOrIfBlank(json, {"nombre_unidad", "unitName"}, u"Unidad"_s)),
            .unitSymbol = shownText(textOrIfBlank(json, {"simbolo_unidad", "unitSymbol"}, u"pz"_s)),
        }),
    };
}

Held<ProductKind> Product::sharedKind(ProductKind kind)
{
    constexpr std::size_t kRecent = 4;
    thread_local std::array<Held<ProductKind>, kRecent> recent;
    thread_local std::size_t next = 0;
    // The default kind needs no slot: an empty Held already reads as the defaults. This also means
    // that slots not yet filled cannot match in the loop below, since they compare as the default
    // kind.
    if (kind == ProductKind{})
        return {};
    for (const Held<ProductKind> &held : recent) {
        if (*held == kind)
            return held;
    }
    Held<ProductKind> made(std::move(kind));
    // The slots are filled in turn, whatever was used last. The first four distinct kinds go to
    // slots 0 to 3; the fifth finds next at 4, and 4 % 4 puts it in slot 0. A kind pushed out
    // stays alive in the products that hold it, and is simply made anew if it comes again.
    recent[next++ % kRecent] = made;
    return made;
}

Json Product::toJson() const
{
    Json out = Json::object();
    out["uid"] = json::fromQString(uid);
    out["nombre"] = json::fromQString(name);
    out["categoria_uid"] = recordjson::textOrNull(categoryId);
    out["categoria"] = json::fromQString(category);
    out["stockBalances"] = writeList(stockBalances);
    out["imagen"] = json::fromQString(image);
    // The tax and the supplier go out under both of the names that fromJson accepts, always with
    // the same value.
    out["taxId"] = recordjson::textOrNull(taxId);
    out["impuesto_uid"] = recordjson::textOrNull(taxId);
    out["supplierId"] = recordjson::textOrNull(supplierId);
    out["proveedor_uid"] = recordjson::textOrNull(supplierId);
    out["warehouseId"] = recordjson::textOrNull(detail->warehouseId);
    out["es_activo"] = isActive;
    out["tipo_producto"] = json::fromQString(kind->productType);
    out["clave_unidad"] = json::fromQString(kind->unitKey);
    out["nombre_unidad"] = json::fromQString(kind->unitName);
    out["simbolo_unidad"] = json::fromQString(kind->unitSymbol);
    out["rastrear_lotes"] = trackLots;
    out["rastrear_caducidad"] = trackExpiry;
    out["lots"] = writeList(lots);
    out["low_stock_threshold"] = lowStockThreshold;
    out["min_stock"] = catalogjson::realOrNull(detail->minStock);
    out["reorder_point"] = catalogjson::realOrNull(detail->reorderPoint);
    out["max_stock"] = catalogjson::realOrNull(detail->maxStock);
    out["requiere_receta"] = requiresPrescription;
    out["clasificacion_sanitaria"] = json::fromQString(detail->clasificacionSanitaria);
    out["modelo_uid"] = recordjson::textOrNull(detail->modeloUid);
    out["modelo_nombre"] = recordjson::textOrNull(detail->modeloNombre);
    Json attributes = Json::object();
    // Decodes the stored text again so that the attributes leave as an object, not as a text
    // holding JSON. When varianteJson is empty or cannot be decoded, the loop does nothing and an
    // empty object is sent.
    for (const auto &[key, value] : variante())
        attributes[key.toStdString()] = json::fromQString(value);
    out["variante"] = std::move(attributes);
    return out;
}

Product Product::copyWith(const Changes &c) const
{
    Product p = *this;
    if (c.id)
        p.id = *c.id;
    if (c.name)
        p.name = *c.name;
    // The clear flag wins over a value given with it. Without the flag an empty categoryId means
    // no change, which is why null needs a flag of its own.
    if (c.clearCategoryId)
        p.categoryId = std::nullopt;
    else if (c.categoryId)
        p.categoryId = c.categoryId;
    if (c.category)
        p.category = *c.category;
    if (c.stockBalances)
        p.stockBalances = *c.stockBalances;
    if (c.image)
        p.image = *c.image;
    if (c.taxId)
        p.taxId = c.taxId;
    if (c.supplierId)
        p.supplierId = c.supplierId;
    if (c.isActive)
        p.isActive = *c.isActive;
    // Compared first so that edit() is called only for a real change; setting the unit a product
    // already has leaves its kind shared with the others.
    if (c.productType && *c.productType != p.kind->productType)
        p.kind.edit().productType = *c.productType;
    if (c.unitKey && *c.unitKey != p.kind->unitKey)
        p.kind.edit().unitKey = *c.unitKey;
    if (c.unitName && *c.unitName != p.kind->unitName)
        p.kind.edit().unitName = *c.unitName;
    if (c.unitSymbol && *c.unitSymbol != p.kind->unitSymbol)
        p.kind.edit().unitSymbol = *c.unitSymbol;
    if (c.trackLots)
        p.trackLots = *c.trackLots;
    if (c.trackExpiry)
        p.trackExpiry = *c.trackExpiry;
    if (c.lots)
        p.lots = *c.lots;
    if (c.lowStockThreshold)
        p.lowStockThreshold = *c.lowStockThreshold;
    // The stock levels sit in the shared detail, so it is copied only when one of them is to
    // change. For instance, clearMinStock together with maxStock = 40 empties the minimum, sets
    // the maximum to 40 and keeps the reorder point.
    if (c.clearMinStock || c.minStock || c.clearReorderPoint || c.reorderPoint || c.clearMaxStock ||
        c.maxStock) {
        ProductDetail detail = *p.detail;
        if (c.clearMinStock)
            detail.minStock = std::nullopt;
        else if (c.minStock)
            detail.minStock = c.minStock;
        if (c.clearReorderPoint)
            detail.reorderPoint = std::nullopt;
        else if (c.reorderPoint)
            detail.reorderPoint = c.reorderPoint;
        if (c.clearMaxStock)
            detail.maxStock = std::nullopt;
        else if (c.maxStock)
            detail.maxStock = c.maxStock;
        // Replaces the holder's value in this copy, so the product that copyWith was called on
        // keeps its own levels.
        p.detail = std::move(detail);
    }
    if (c.requiresPrescription)
        p.requiresPrescription = *c.requiresPrescription;
    if (c.syncStatus)
        p.syncStatus = c.syncStatus;
    return p;
}

bool Product::isService() const
{
    // An exact, case-sensitive match on the type as it was received.
    return kind->productType == QLatin1String("servicio");
}

double Product::totalStock() const
{
    double total = 0;
    // Adds up every balance, including several for one warehouse, where getStockForWarehouse takes
    // just the first: balances of 3 and 2 for the same warehouse total 5 here but read as 3 there.
    for (const WarehouseStock &balance : stockBalances)
        total += balance.quantity;
    return total;
}

double Product::getStockForWarehouse(const QString &warehouseUid) const
{
    for (const WarehouseStock &balance : stockBalances) {
        if (balance.warehouseId == warehouseUid)
            return balance.quantity;
    }
    return 0;
}

Product::Variante Product::variante() const
{
    Variante out;
    const QString &varianteJson = detail->varianteJson;
    if (varianteJson.trimmed().isEmpty())
        return out;
    Json decoded;
    try {
        decoded = json::parse(varianteJson);
    } catch (const std::exception &) {
        // A text that cannot be parsed counts as having no attributes, so neither toJson nor a
        // caller that shows them has to handle an exception.
        return out;
    }
    if (!decoded.is_object())
        return out;
    for (auto it = decoded.begin(); it != decoded.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        // A null attribute keeps its name and gets an empty text, so it is still listed.
        out.push_back({key, it.value().is_null() ? QString() : json::textForm(it.value())});
    }
    return out;
}

QString Product::_encodeVariante(const Json &value)
{
    if (value.is_string()) {
        // Already encoded: kept as written while short; a longer one is written again with its
        // attributes bounded.
        const QString text = json::toQString(value).trimmed();
        if (text.size() <= kShownTextLimit)
            return text;
        // Recurses one level at most: decoded is an object, so the inner call skips this branch
        // and goes on to the loop below. A text that is not an object's JSON is kept as it came.
        try {
            if (const Json decoded = json::parse(text); decoded.is_object())
                return _encodeVariante(decoded);
        } catch (const std::exception &) {
        }
        return text;
    }
    if (!value.is_object())
        return QString();
    // The attributes are shown in the variant's cells: bounded like any text from an answer.
    Json texts = Json::object();
    // The values become texts here, so a number or a nested value is stored in its text form. Two
    // names that are equal once bounded share one entry, and the later one wins.
    for (auto it = value.begin(); it != value.end(); ++it)
        texts[shownText(QString::fromStdString(it.key())).toStdString()] = json::fromQString(
            it.value().is_null() ? QString() : shownText(json::textForm(it.value())));
    return json::dump(texts);
}

std::optional<QString> Product::_nullIfBlank(const Json *value)
{
    // A missing key, a JSON null and a blank text all end up as no value; anything else is
    // trimmed, so " m1 " gives "m1".
    if (!value || value->is_null())
        return std::nullopt;
    const QString text = json::textForm(*value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}
