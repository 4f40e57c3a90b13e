/*
 * Stores presentations in the local database together with their per-list prices, and builds the
 * queries that find them. The prices have no collection of their own: they travel inside the
 * presentation's row as a list of JSON objects, described by an embedded schema and converted one
 * by one by productPriceSerialize and productPriceDeserialize. Column names are repeated in the
 * schema, in serialize and in deserialize, and have to match in all three, as do the three names
 * of an embedded price.
 */
#include "app/models/product_presentation_schema.h"

#include "app/models/catalog_record_util.h"

using namespace Qt::StringLiterals;
using catalogschema::property;
using store::PropertyType;

const store::EmbeddedSchema &productPriceSchema()
{
    // Built once, at the first call; the presentation schema takes the address of this same
    // object, so it has to be a static and not a temporary.
    static const store::EmbeddedSchema schema(
        u"ProductPrice"_s, {
                               property(u"applyAfterQuantity"_s, PropertyType::Real),
                               property(u"price"_s, PropertyType::Real),
                               property(u"priceListId"_s, PropertyType::Text),
                           });
    return schema;
}

Json productPriceSerialize(const ProductPrice &price)
{
    namespace e = store::embedded;
    // These are the store's own key names, equal to the properties of the embedded schema above.
    // They are separate from the JSON that ProductPrice::toJson makes for sending.
    Json out = Json::object();
    out["applyAfterQuantity"] = e::fromReal(price.applyAfterQuantity);
    out["price"] = e::fromReal(price.price);
    out["priceListId"] = e::fromText(price.priceListId);
    return out;
}

ProductPrice productPriceDeserialize(const Json &object)
{
    namespace e = store::embedded;
    // An element that is not an object becomes a default price instead of an error. It still takes
    // its place in the list, so one odd element does not keep the rest of the presentation from
    // loading.
    if (!object.is_object())
        return ProductPrice{};
    return ProductPrice{
        .priceListId = e::text(object, "priceListId"),
        .price = e::real(object, "price"),
        .applyAfterQuantity = e::real(object, "applyAfterQuantity"),
    };
}

const store::CollectionSchema &store::StoreAdapter<ProductPresentation>::schema()
{
    // productPriceSchema() runs while this static is being built, so the embedded schema is
    // finished first and, as statics are destroyed in reverse order, outlives this one. The name
    // "ProductPrice" given to the priceListPrices property has to equal the name of that embedded
    // schema. The indexes serve the three lookups of ProductPresentationQueryFilter: by uid, by
    // product and by barcode.
    static const store::CollectionSchema schema(
        u"ProductPresentation"_s,
        {
            property(u"barcode"_s, PropertyType::Text),
            property(u"costo"_s, PropertyType::Real),
            property(u"esComprable"_s, PropertyType::Bool),
            property(u"esPredeterminada"_s, PropertyType::Bool),
            property(u"esVendible"_s, PropertyType::Bool),
            property(u"factorConversion"_s, PropertyType::Real),
            property(u"isActive"_s, PropertyType::Bool),
            property(u"isBulk"_s, PropertyType::Bool),
            property(u"nombre"_s, PropertyType::Text),
            property(u"precio"_s, PropertyType::Real),
            property(u"priceListPrices"_s, PropertyType::ObjectList, u"ProductPrice"_s),
            property(u"productUid"_s, PropertyType::Text),
            property(u"syncStatus"_s, PropertyType::Text),
            property(u"uid"_s, PropertyType::Text),
            property(u"unitKey"_s, PropertyType::Text),
            property(u"unitName"_s, PropertyType::Text),
            property(u"unitSymbol"_s, PropertyType::Text),
        },
        {store::uidIndex(), catalogschema::valueIndex(u"productUid"_s),
         catalogschema::valueIndex(u"barcode"_s)},
        {&productPriceSchema()});
    return schema;
}

void store::StoreAdapter<ProductPresentation>::serialize(const ProductPresentation &p,
                                                         store::Row &row)
{
    // Each price is stored, even one without a list or an amount, and in the order of the vector;
    // deserialize reads them back in the order the row gives them.
    Json prices = Json::array();
    for (const ProductPrice &price : p.priceListPrices)
        prices.push_back(productPriceSerialize(price));

    // The optional fields are passed on as they are, so a missing barcode or price is not turned
    // into an empty text or a 0.
    row.setText(u"barcode", p.barcode);
    row.setReal(u"costo", p.costo);
    row.setBool(u"esComprable", p.esComprable);
    row.setBool(u"esPredeterminada", p.esPredeterminada);
    row.setBool(u"esVendible", p.esVendible);
    row.setReal(u"factorConversion", p.factorConversion);
    row.setBool(u"isActive", p.isActive);
    row.setBool(u"isBulk", p.isBulk);
    row.setText(u"nombre", p.nombre);
    row.setReal(u"precio", p.precio);
    // The list is moved into the row, so prices must not be used after this.
    row.setObjectList(u"priceListPrices", std::move(prices));
    row.setText(u"productUid", p.productUid);
    row.setText(u"syncStatus", p.syncStatus);
    row.setText(u"uid", p.uid);
    row.setText(u"unitKey", p.unitKey);
    row.setText(u"unitName", p.unitName);
    row.setText(u"unitSymbol", p.unitSymbol);
}

ProductPresentation store::StoreAdapter<ProductPresentation>::deserialize(const qint64 id,
                                                                          const store::Row &row)
{
    std::vector<ProductPrice> prices;
    for (const Json &element : row.objectList(u"priceListPrices"))
        prices.push_back(productPriceDeserialize(element));

    // Columns without a value take the defaults of a new presentation. A row with nothing but a
    // uid gives a factor of 1, a cost of 0, no price, and a unit that is active and can be both
    // sold and bought. The sync status is the exception: it stays null and does not become
    // "pendiente".
    return ProductPresentation{
        .id = id,
        .uid = row.text(u"uid").value_or(QString()),
        .productUid = row.text(u"productUid").value_or(QString()),
        .nombre = row.text(u"nombre").value_or(QString()),
        .unitKey = row.text(u"unitKey").value_or(u"unidad"_s),
        .unitName = row.text(u"unitName").value_or(u"Unidad"_s),
        .unitSymbol = row.text(u"unitSymbol").value_or(u"pz"_s),
        .factorConversion = row.real(u"factorConversion").value_or(1),
        .barcode = row.text(u"barcode"),
        .precio = row.real(u"precio"),
        .costo = row.real(u"costo").value_or(0),
        .isBulk = row.boolean(u"isBulk").value_or(false),
        .esVendible = row.boolean(u"esVendible").value_or(true),
        .esComprable = row.boolean(u"esComprable").value_or(true),
        .esPredeterminada = row.boolean(u"esPredeterminada").value_or(false),
        .isActive = row.boolean(u"isActive").value_or(true),
        .priceListPrices = std::move(prices),
        .syncStatus = row.text(u"syncStatus"),
    };
}

store::Collection<ProductPresentation> productPresentations(store::Database &db)
{
    return db.collection<ProductPresentation>();
}

using PresentationQuery = store::Query<ProductPresentation>;

PresentationQuery &ProductPresentationQueryFilter::productUidEqualTo(PresentationQuery &query,
                                                                     const QString &productUid)
{
    // Matches on the product alone, so inactive presentations are found as well.
    return query.equalTo(u"productUid", productUid);
}

PresentationQuery &ProductPresentationQueryFilter::barcodeEqualTo(PresentationQuery &query,
                                                                  const QString &barcode)
{
    // Looks at the barcode only: presentations that are inactive or not for sale match too, and a
    // caller that wants neither has to test isActive and esVendible.
    return query.equalTo(u"barcode", barcode);
}

PresentationQuery &ProductPresentationQueryFilter::uidEqualTo(PresentationQuery &query,
                                                              const QString &uid)
{
    // Compares the uid shared with the server, not the local row id that deserialize receives.
    return query.equalTo(u"uid", uid);
}
