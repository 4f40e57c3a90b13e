/*
 * Maps products to and from store rows, with lots and warehouse balances embedded in the row as
 * lists of JSON objects. The schema, serialize and deserialize address the same properties by
 * name, so the three have to change together. Writing goes through the two list helpers; reading
 * goes through the per-element deserializers, which turn a non-object element into a default one
 * and pass warehouse ids through a small per-thread cache. Columns without a value get a default
 * on reading, or stay empty where the field is optional. The query filters add conditions on uid
 * and syncStatus.
 */
#include "app/models/product_schema.h"

#include <array>

#include "app/models/catalog_record_util.h"

using namespace Qt::StringLiterals;
using catalogschema::property;
using store::PropertyType;

namespace {

// The stored list keeps the order of the lots, and a product without lots stores an empty array
// rather than null.
Json lotsToStore(const std::vector<ProductLot> &lots)
{
    Json out = Json::array();
    for (const ProductLot &lot : lots)
        out.push_back(productLotSerialize(lot));
    return out;
}

Json balancesToStore(const std::vector<WarehouseStock> &balances)
{
    Json out = Json::array();
    for (const WarehouseStock &balance : balances)
        out.push_back(warehouseStockSerialize(balance));
    return out;
}

// Nearly every balance and lot names one of the shop's few warehouses: a read shares their
// texts instead of making one for each product.
std::optional<QString> sharedWarehouseId(std::optional<QString> id)
{
    // Each thread holds up to four ids of its own, so no lock is needed. Unused slots are empty
    // strings.
    constexpr std::size_t kRecent = 4;
    thread_local std::array<QString, kRecent> recent;
    thread_local std::size_t next = 0;
    // A missing id has to leave before it is dereferenced below. An empty one leaves too, because
    // it would match an unused slot or push a real id out of the cache.
    if (!id || id->isEmpty())
        return id;
    // On a match the held QString is returned in place of the one just read. Qt strings share
    // their buffer when copied, so products naming the same warehouse point to one text and the
    // new one is released.
    for (const QString &held : recent) {
        if (held == *id)
            return held;
    }
    // Slots are replaced in rotation: after A, B, C and D fill slots 0 to 3, a fifth id E arrives
    // with next at 4, goes to 4 % 4 = 0 and replaces A. A match does not move an id back in the
    // queue, so the oldest inserted goes first, however often it was used.
    recent[next++ % kRecent] = *id;
    return id;
}

} // namespace

// The static is built on the first call and then lives to the end of the program, which matters
// because the Product schema is given its address. The property names have to equal the keys used
// by productLotSerialize and productLotDeserialize.
const store::EmbeddedSchema &productLotSchema()
{
    static const store::EmbeddedSchema schema(
        u"ProductLot"_s, {
                             property(u"expirationDate"_s, PropertyType::DateTime),
                             property(u"lotCode"_s, PropertyType::Text),
                             property(u"quantity"_s, PropertyType::Real),
                             property(u"receivedAt"_s, PropertyType::DateTime),
                             property(u"unitCost"_s, PropertyType::Real),
                             property(u"warehouseId"_s, PropertyType::Text),
                         });
    return schema;
}

const store::EmbeddedSchema &warehouseStockSchema()
{
    static const store::EmbeddedSchema schema(u"WarehouseStock"_s,
                                              {
                                                  property(u"quantity"_s, PropertyType::Real),
                                                  property(u"warehouseId"_s, PropertyType::Text),
                                              });
    return schema;
}

// The keys are plain strings that nothing checks against the schema at compile time. If one were
// renamed only here, productLotDeserialize would find no value under the old key, and a quantity,
// for example, would come back as 0.
Json productLotSerialize(const ProductLot &lot)
{
    namespace e = store::embedded;
    Json out = Json::object();
    out["expirationDate"] = e::fromDateTime(lot.expirationDate);
    out["lotCode"] = e::fromText(lot.lotCode);
    out["quantity"] = e::fromReal(lot.quantity);
    out["receivedAt"] = e::fromDateTime(lot.receivedAt);
    out["unitCost"] = e::fromReal(lot.unitCost);
    out["warehouseId"] = e::fromText(lot.warehouseId);
    return out;
}

ProductLot productLotDeserialize(const Json &object)
{
    namespace e = store::embedded;
    // A null or other non-object element yields a default lot instead of being skipped, so every
    // stored element still gives one entry.
    if (!object.is_object())
        return ProductLot{};
    // C++ requires designated initialisers in the order the members are declared, which is why
    // this order differs from the schema's. A quantity or cost without a value counts as 0, while
    // missing texts and dates stay empty.
    return ProductLot{
        .warehouseId = sharedWarehouseId(e::text(object, "warehouseId")),
        .lotCode = e::text(object, "lotCode"),
        .quantity = e::real(object, "quantity").value_or(0),
        .unitCost = e::real(object, "unitCost").value_or(0),
        .receivedAt = e::dateTime(object, "receivedAt"),
        .expirationDate = e::dateTime(object, "expirationDate"),
    };
}

Json warehouseStockSerialize(const WarehouseStock &balance)
{
    namespace e = store::embedded;
    Json out = Json::object();
    out["quantity"] = e::fromReal(balance.quantity);
    out["warehouseId"] = e::fromText(balance.warehouseId);
    return out;
}

WarehouseStock warehouseStockDeserialize(const Json &object)
{
    namespace e = store::embedded;
    // As with lots, an unusable element becomes a balance with default values, not an error that
    // would stop the whole product from loading.
    if (!object.is_object())
        return WarehouseStock{};
    return WarehouseStock{
        .warehouseId = sharedWarehouseId(e::text(object, "warehouseId")),
        .quantity = e::real(object, "quantity").value_or(0),
    };
}

const store::CollectionSchema &store::StoreAdapter<Product>::schema()
{
    // The two ObjectList properties refer to their element types by name, so "ProductLot" and
    // "WarehouseStock" have to match the names given in the embedded schemas, which are passed in
    // the last argument.
    static const store::CollectionSchema schema(
        u"Product"_s,
        {
            property(u"category"_s, PropertyType::Text),
            property(u"categoryId"_s, PropertyType::Text),
            property(u"clasificacionSanitaria"_s, PropertyType::Text),
            property(u"image"_s, PropertyType::Text),
            property(u"isActive"_s, PropertyType::Bool),
            property(u"lastSyncError"_s, PropertyType::Text),
            property(u"lots"_s, PropertyType::ObjectList, u"ProductLot"_s),
            property(u"lowStockThreshold"_s, PropertyType::Real),
            property(u"maxStock"_s, PropertyType::Real),
            property(u"minStock"_s, PropertyType::Real),
            property(u"modeloNombre"_s, PropertyType::Text),
            property(u"modeloUid"_s, PropertyType::Text),
            property(u"name"_s, PropertyType::Text),
            property(u"productType"_s, PropertyType::Text),
            property(u"reorderPoint"_s, PropertyType::Real),
            property(u"requiresPrescription"_s, PropertyType::Bool),
            property(u"stockBalances"_s, PropertyType::ObjectList, u"WarehouseStock"_s),
            property(u"supplierId"_s, PropertyType::Text),
            property(u"syncStatus"_s, PropertyType::Text),
            property(u"taxId"_s, PropertyType::Text),
            property(u"totalStock"_s, PropertyType::Real),
            property(u"trackExpiry"_s, PropertyType::Bool),
            property(u"trackLots"_s, PropertyType::Bool),
            property(u"uid"_s, PropertyType::Text),
            property(u"unitKey"_s, PropertyType::Text),
            property(u"unitName"_s, PropertyType::Text),
            property(u"unitSymbol"_s, PropertyType::Text),
            property(u"varianteJson"_s, PropertyType::Text),
            property(u"warehouseId"_s, PropertyType::Text),
        },
        // Every synchronisation run asks for the products waiting to be sent.
        {store::uidIndex(), catalogschema::valueIndex(u"syncStatus"_s)},
        {&warehouseStockSchema(), &productLotSchema()});
    return schema;
}

void store::StoreAdapter<Product>::serialize(const Product &p, store::Row &row)
{
    // Members of p.detail and p.kind are written as columns beside the product's own, so that
    // grouping exists only in memory and deserialize has to rebuild it.
    row.setText(u"category", p.category);
    row.setText(u"categoryId", p.categoryId);
    row.setText(u"clasificacionSanitaria", p.detail->clasificacionSanitaria);
    row.setText(u"image", p.image);
    row.setBool(u"isActive", p.isActive);
    row.setText(u"lastSyncError", p.detail->lastSyncError);
    row.setObjectList(u"lots", lotsToStore(p.lots));
    row.setReal(u"lowStockThreshold", p.lowStockThreshold);
    row.setReal(u"maxStock", p.detail->maxStock);
    row.setReal(u"minStock", p.detail->minStock);
    row.setText(u"modeloNombre", p.detail->modeloNombre);
    row.setText(u"modeloUid", p.detail->modeloUid);
    row.setText(u"name", p.name);
    row.setText(u"productType", p.kind->productType);
    row.setReal(u"reorderPoint", p.detail->reorderPoint);
    row.setBool(u"requiresPrescription", p.requiresPrescription);
    row.setObjectList(u"stockBalances", balancesToStore(p.stockBalances));
    row.setText(u"supplierId", p.supplierId);
    row.setText(u"syncStatus", p.syncStatus);
    row.setText(u"taxId", p.taxId);
    row.setReal(u"totalStock", p.totalStock());
    row.setBool(u"trackExpiry", p.trackExpiry);
    row.setBool(u"trackLots", p.trackLots);
    row.setText(u"uid", p.uid);
    row.setText(u"unitKey", p.kind->unitKey);
    row.setText(u"unitName", p.kind->unitName);
    row.setText(u"unitSymbol", p.kind->unitSymbol);
    row.setText(u"varianteJson", p.detail->varianteJson);
    row.setText(u"warehouseId", p.detail->warehouseId);
}

Product store::StoreAdapter<Product>::deserialize(const qint64 id, const store::Row &row)
{
    // Both lists are built before the return expression so that they can be moved into the product
    // instead of copied. Entries keep their stored order.
    std::vector<ProductLot> lots;
    for (const Json &element : row.objectList(u"lots"))
        lots.push_back(productLotDeserialize(element));
    std::vector<WarehouseStock> balances;
    for (const Json &element : row.objectList(u"stockBalances"))
        balances.push_back(warehouseStockDeserialize(element));

    // Defaults apply only where the column has no value: a stored lowStockThreshold of 0 stays 0,
    // while a missing one becomes 5. A missing isActive reads as true, but the other flags read as
    // false. The product type and the unit texts have defaults of their own and are handed
    // together to Product::sharedKind, so a new member of that group has to be added to its
    // initialiser here.
    return Product{
        .id = id,
        .uid = row.text(u"uid").value_or(QString()),
        .name = row.text(u"name").value_or(QString()),
        .categoryId = row.text(u"categoryId"),
        .category = row.text(u"category").value_or(QString()),
        .stockBalances = std::move(balances),
        .image = row.text(u"image").value_or(QString()),
        .taxId = row.text(u"taxId"),
        .supplierId = row.text(u"supplierId"),
        .isActive = row.boolean(u"isActive").value_or(true),
        .trackLots = row.boolean(u"trackLots").value_or(false),
        .trackExpiry = row.boolean(u"trackExpiry").value_or(false),
        .requiresPrescription = row.boolean(u"requiresPrescription").value_or(false),
        .lots = std::move(lots),
        .lowStockThreshold = row.real(u"lowStockThreshold").value_or(5),
        .syncStatus = row.text(u"syncStatus"),
        .detail =
            ProductDetail{
                .minStock = row.real(u"minStock"),
                .reorderPoint = row.real(u"reorderPoint"),
                .maxStock = row.real(u"maxStock"),
                .clasificacionSanitaria = row.text(u"clasificacionSanitaria").value_or(QString()),
                .modeloUid = row.text(u"modeloUid"),
                .modeloNombre = row.text(u"modeloNombre"),
                .varianteJson = row.text(u"varianteJson").value_or(QString()),
                .warehouseId = row.text(u"warehouseId"),
                .lastSyncError = row.text(u"lastSyncError"),
            },
        .kind = Product::sharedKind({
            .productType = row.text(u"productType").value_or(u"producto"_s),
            .unitKey = row.text(u"unitKey").value_or(u"unidad"_s),
            .unitName = row.text(u"unitName").value_or(u"Unidad"_s),
            .unitSymbol = row.text(u"unitSymbol").value_or(u"pz"_s),
        }),
    };
}

store::Collection<Product> products(store::Database &db)
{
    return db.collection<Product>();
}

store::Query<Product> &ProductQueryFilter::uidEqualTo(store::Query<Product> &query,
                                                      const QString &uid)
{
    // The result is a query reference, so further conditions can be chained onto it. uid and
    // syncStatus are the two properties the schema declares indexes for.
    return query.equalTo(u"uid", uid);
}

store::Query<Product> &ProductQueryFilter::syncStatusEqualTo(store::Query<Product> &query)
{
    // The status text is fixed here, so code that marks a product for sending has to store exactly
    // this spelling. Products with no status at all do not match.
    return query.equalTo(u"syncStatus", u"pendiente"_s);
}

store::Query<Product> &ProductQueryFilter::syncStatusIsNull(store::Query<Product> &query)
{
    // Finds the rows that have no status, which a comparison with a status text cannot select.
    return query.isNull(u"syncStatus");
}
