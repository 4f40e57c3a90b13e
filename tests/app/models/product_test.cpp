/*
 * Checks the product model without a store: stock totals, reading from JSON, writing it back, and
 * copying. The reading tests start from a small valid entry, lay extra keys over it and pass the
 * result to Product::fromJson, which chooses among Spanish and English key names, fills in
 * defaults, and throws on values of the wrong kind. The writing tests pin the key order and number
 * format of toJson and feed its output back to the reader. The copy tests cover copyWith and the
 * detail that copies share until one is edited. Tests that compare local times set the time zone
 * themselves first, as there is no fixture to do it.
 */
#include <gtest/gtest.h>

#include <ctime>

#include <QtGlobal>

#include "app/models/product.h"
#include "app/models/record_json.h"

using namespace Qt::StringLiterals;

namespace {

// The uid and the name are the two values an entry can't do without: leaving out either one makes
// fromJson throw.
Json minimalProduct()
{
    return Json{{"uid", "P1"}, {"nombre", "Aspirina"}};
}

// Takes base by value, so the caller's object stays as it was. A key present in both gets the
// value from extra.
Json with(Json base, const Json &extra)
{
    for (auto it = extra.begin(); it != extra.end(); ++it)
        base[it.key()] = it.value();
    return base;
}

// Returns the keys in the object's own iteration order, unsorted, so that a test can check the
// order as well as the set.
std::vector<std::string> productJsonKeys(const Json &object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

} // namespace

TEST(ProductStock, TotalIsTheSumOfEveryBalance)
{
    // Negative balances count as they are, with no floor at zero: 3 - 1 + 2.5 = 4.5.
    const Product p{.stockBalances = {{u"A"_s, 3}, {u"B"_s, -1}, {u"C"_s, 2.5}}};
    EXPECT_DOUBLE_EQ(p.totalStock(), 4.5);
    EXPECT_DOUBLE_EQ(Product{}.totalStock(), 0);
}

TEST(ProductStock, WarehouseStockTakesTheFirstMatchingBalanceOnly)
{
    // The lookup stops at the first B and gives 2, while the total still takes in both B entries
    // and the one without a warehouse: 3 + 2 + 7 + 4 = 16. An unknown name gives 0, and so does
    // "b", because case matters.
    const Product p{.stockBalances = {{u"A"_s, 3}, {u"B"_s, 2}, {u"B"_s, 7}, {std::nullopt, 4}}};
    EXPECT_DOUBLE_EQ(p.getStockForWarehouse(u"B"_s), 2);
    EXPECT_DOUBLE_EQ(p.totalStock(), 16);
    EXPECT_DOUBLE_EQ(p.getStockForWarehouse(u"Z"_s), 0);
    EXPECT_DOUBLE_EQ(p.getStockForWarehouse(u"b"_s), 0);
}

TEST(ProductJson, MinimalEntryTakesTheDefaults)
{
    const Product p = Product::fromJson(minimalProduct());
    EXPECT_EQ(p.id, store::kAutoIncrement);
    EXPECT_EQ(p.uid, u"P1"_s);
    EXPECT_EQ(p.name, u"Aspirina"_s);
    // An absent categoryId stays unset, while an absent category reads as an empty text; callers
    // have to test the two differently.
    EXPECT_EQ(p.categoryId, std::nullopt);
    EXPECT_EQ(p.category, QString());
    EXPECT_TRUE(p.stockBalances.empty());
    EXPECT_TRUE(p.isActive);
    EXPECT_EQ(p.kind->productType, u"producto"_s);
    EXPECT_EQ(p.kind->unitKey, u"unidad"_s);
    EXPECT_EQ(p.kind->unitName, u"Unidad"_s);
    EXPECT_EQ(p.kind->unitSymbol, u"pz"_s);
    EXPECT_FALSE(p.trackLots);
    EXPECT_FALSE(p.trackExpiry);
    EXPECT_DOUBLE_EQ(p.lowStockThreshold, 5);
    EXPECT_EQ(p.detail->minStock, std::nullopt);
    EXPECT_EQ(p.detail->reorderPoint, std::nullopt);
    EXPECT_EQ(p.detail->maxStock, std::nullopt);
    EXPECT_FALSE(p.requiresPrescription);
    EXPECT_EQ(p.detail->modeloUid, std::nullopt);
    EXPECT_EQ(p.detail->varianteJson, QString());
    // An entry that says nothing about syncing counts as already in step with the server.
    EXPECT_EQ(p.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(p.detail->lastSyncError, std::nullopt);
}

TEST(ProductJson, EachFieldTakesTheFirstPresentNonNullKeyOfItsOwnList)
{
    // A null counts as absent, so the search moves on to the next key: uid is null and id gives
    // "U2", es_activo is null and isActive gives false. Where two keys both hold a value the
    // earlier in the list wins, so taxId "T1" beats impuesto_uid "T2". Numbers may also arrive as
    // text, such as "7.5" for the threshold.
    const Product p = Product::fromJson(Json{
        {"uid", nullptr},
        {"id", "U2"},
        {"name", "Name"},
        {"categoria_uid", nullptr},
        {"category_uid", "C1"},
        {"category", "Cat"},
        {"image", "img"},
        {"taxId", "T1"},
        {"impuesto_uid", "T2"},
        {"proveedor_uid", "S1"},
        {"warehouseId", "W1"},
        {"es_activo", nullptr},
        {"isActive", false},
        {"unitSymbol", "kg"},
        {"trackLots", true},
        {"rastrear_caducidad", true},
        {"low_stock_threshold", "7.5"},
        {"minStock", 2},
        {"reorder_point", 4},
        {"max_stock", "9"},
        {"requiere_receta", true},
        {"clasificacion_sanitaria", "IV"},
        {"modeloNombre", "Playera"},
    });
    EXPECT_EQ(p.uid, u"U2"_s);
    EXPECT_EQ(p.name, u"Name"_s);
    EXPECT_EQ(p.categoryId, u"C1"_s);
    EXPECT_EQ(p.category, u"Cat"_s);
    EXPECT_EQ(p.image, u"img"_s);
    EXPECT_EQ(p.taxId, u"T1"_s);
    EXPECT_EQ(p.supplierId, u"S1"_s);
    EXPECT_EQ(p.detail->warehouseId, u"W1"_s);
    EXPECT_FALSE(p.isActive);
    EXPECT_EQ(p.kind->unitSymbol, u"kg"_s);
    EXPECT_TRUE(p.trackLots);
    EXPECT_TRUE(p.trackExpiry);
    EXPECT_DOUBLE_EQ(p.lowStockThreshold, 7.5);
    EXPECT_EQ(p.detail->minStock, 2);
    EXPECT_EQ(p.detail->reorderPoint, 4);
    EXPECT_EQ(p.detail->maxStock, 9);
    EXPECT_TRUE(p.requiresPrescription);
    EXPECT_EQ(p.detail->clasificacionSanitaria, u"IV"_s);
    EXPECT_EQ(p.detail->modeloNombre, u"Playera"_s);
}

TEST(ProductJson, EnglishKeysComeFirstWhereTheFormSaysSo)
{
    // Each pair holds two different values, so the result shows which key was read. An empty array
    // is still a present value: the empty lots wins over lotes, which has one entry.
    const Product p = Product::fromJson(with(minimalProduct(), {
        {"lowStockThreshold", 1}, {"low_stock_threshold", 2},
        {"stockBalances", Json::array({{{"warehouseId", "A"}, {"quantity", 1}}})},
        {"stock_por_almacen", Json::array()},
        {"lots", Json::array()}, {"lotes", Json::array({Json::object()})},
        {"supplierId", "S-en"}, {"proveedor_uid", "S-es"},
    }));
    EXPECT_DOUBLE_EQ(p.lowStockThreshold, 1);
    ASSERT_EQ(p.stockBalances.size(), 1u);
    EXPECT_TRUE(p.lots.empty());
    EXPECT_EQ(p.supplierId, u"S-en"_s);
}

TEST(ProductJson, ActiveFlagPrefersTheSpanishKey)
{
    EXPECT_FALSE(Product::fromJson(with(minimalProduct(), {{"isActive", false}})).isActive);
    // The order is the reverse of the one for thresholds, lots and suppliers: es_activo is looked
    // at first, so true wins over the English false.
    EXPECT_TRUE(Product::fromJson(with(minimalProduct(), {{"es_activo", true}, {"isActive", false}}))
                    .isActive);
}

TEST(ProductJson, UnitTextsDefaultWhenBlankAndAreOtherwiseKeptUntrimmed)
{
    // A text made only of white space is treated as missing and replaced by the default.
    const Product blank = Product::fromJson(with(minimalProduct(), {
        {"tipo_producto", "   "}, {"clave_unidad", ""}, {"nombre_unidad", " "}, {"simbolo_unidad", "\t"},
    }));
    EXPECT_EQ(blank.kind->productType, u"producto"_s);
    EXPECT_EQ(blank.kind->unitKey, u"unidad"_s);
    EXPECT_EQ(blank.kind->unitName, u"Unidad"_s);
    EXPECT_EQ(blank.kind->unitSymbol, u"pz"_s);

    // Trimming serves only to decide whether a text is blank. The value kept is the original, so "
    // insumo" keeps its leading space.
    const Product kept =
        Product::fromJson(with(minimalProduct(), {{"tipo_producto", " insumo"}, {"clave_unidad", "kg "}}));
    EXPECT_EQ(kept.kind->productType, u" insumo"_s);
    EXPECT_EQ(kept.kind->unitKey, u"kg "_s);
}

TEST(ProductJson, ModelTextsAreDroppedWhenBlankAndTakenAsTextOtherwise)
{
    // The key is chosen before the blank check. modelo_uid is not null, so it is taken, found
    // blank and dropped, and modeloUid "X" is never consulted.
    const Product blank =
        Product::fromJson(with(minimalProduct(), {{"modelo_uid", "  "}, {"modeloUid", "X"}}));
    EXPECT_EQ(blank.detail->modeloUid, std::nullopt);
    // Unlike uid, which must be a text, the model's uid also accepts a number and turns it into
    // text.
    EXPECT_EQ(Product::fromJson(with(minimalProduct(), {{"modelo_uid", 15}})).detail->modeloUid,
              u"15"_s);
    // Model texts are stored trimmed, unlike the unit texts.
    EXPECT_EQ(Product::fromJson(with(minimalProduct(), {{"modelo_nombre", " Tenis "}}))
                  .detail->modeloNombre,
              u"Tenis"_s);
}

TEST(ProductJson, WrongKindsFailWithATypeError)
{
    // Required texts, flags, lists and list elements are not converted from other kinds. In the
    // fourth entry the null nombre sends the search on to name, whose number 3 then fails. A lot
    // date given as a number fails too, though an unreadable date text is tolerated.
    const std::vector<Json> bad = {
        Json{{"nombre", "x"}},                        // no uid
        Json{{"uid", 5}, {"nombre", "x"}},            // uid not a text
        Json{{"uid", "u"}},                           // no name
        Json{{"uid", "u"}, {"nombre", nullptr}, {"name", 3}},
        with(minimalProduct(), {{"categoria", 1}}),
        with(minimalProduct(), {{"es_activo", "true"}}),
        with(minimalProduct(), {{"stockBalances", Json::object()}}),
        with(minimalProduct(), {{"stockBalances", Json::array({1})}}),
        with(minimalProduct(), {{"lots", Json::array({"lot"})}}),
        with(minimalProduct(), {{"lots", Json::array({{{"recibido_en", 20250101}}})}}),
        with(minimalProduct(), {{"tipo_producto", 3}}),
    };
    // The dumped entry goes into the failure message, since the loop alone wouldn't tell which
    // case broke.
    for (const Json &entry : bad)
        EXPECT_THROW(Product::fromJson(entry), JsonTypeError) << entry.dump();
}

TEST(ProductJson, NumbersGoThroughJsonNumber)
{
    // A text is acceptable as a number only if it parses to a finite value, so "NaN" and
    // "Infinity" are refused just like "mucho". The error type differs from the one for wrong
    // kinds.
    EXPECT_THROW(Product::fromJson(with(minimalProduct(), {{"min_stock", "mucho"}})),
                 NumberFormatError);
    EXPECT_THROW(Product::fromJson(with(minimalProduct(), {{"max_stock", "NaN"}})),
                 NumberFormatError);
    EXPECT_THROW(Product::fromJson(with(minimalProduct(),
                                        {{"stockBalances", Json::array({{{"cantidad", "Infinity"}}})}})),
                 NumberFormatError);
    // The text "4.25" is read as a number, and an empty object gives a default balance rather than
    // an error or a shorter list.
    const Product p = Product::fromJson(with(minimalProduct(), {
        {"stock_por_almacen", Json::array({{{"almacen_uid", "A"}, {"cantidad", "4.25"}}, Json::object()})},
    }));
    ASSERT_EQ(p.stockBalances.size(), 2u);
    EXPECT_EQ(p.stockBalances[0], (WarehouseStock{u"A"_s, 4.25}));
    EXPECT_EQ(p.stockBalances[1], WarehouseStock{});
}

TEST(ProductJson, LotsReadBothKeySetsAndToleratesBadDateTexts)
{
    // The zone must be set before parsing, because texts without an offset are read as local time.
    qputenv("TZ", "America/Mexico_City");
    tzset();
    // The first lot uses the Spanish keys and the second the English ones, showing that the choice
    // is made for each lot separately.
    const Product p = Product::fromJson(with(minimalProduct(), {
        {"lotes", Json::array({
            {{"almacen_uid", "W"}, {"codigo_lote", "L1"}, {"cantidad", 3}, {"costo_unitario", "2.5"},
             {"recibido_en", "no es fecha"}, {"fecha_caducidad", "2025-03-01"}},
            {{"warehouseId", "W2"}, {"lotCode", nullptr}, {"receivedAt", "2025-01-02T10:30:00"}},
        })},
    }));
    ASSERT_EQ(p.lots.size(), 2u);
    EXPECT_EQ(p.lots[0].warehouseId, u"W"_s);
    EXPECT_EQ(p.lots[0].lotCode, u"L1"_s);
    EXPECT_DOUBLE_EQ(p.lots[0].quantity, 3);
    EXPECT_DOUBLE_EQ(p.lots[0].unitCost, 2.5);
    // A date text that can't be parsed leaves the field unset, so one bad date doesn't cost the
    // whole product.
    EXPECT_EQ(p.lots[0].receivedAt, std::nullopt);
    EXPECT_EQ(p.lots[0].expirationDate, DateTime::local(2025, 3, 1));
    EXPECT_EQ(p.lots[1].lotCode, std::nullopt);
    // This text has no zone mark, so 10:30 is taken as local time and stays 10:30.
    EXPECT_EQ(p.lots[1].receivedAt, DateTime::local(2025, 1, 2, 10, 30));
    EXPECT_EQ(p.lots[1].expirationDate, std::nullopt);
}

TEST(ProductJson, ExpiryIsTheCalendarDateWrittenInTheText)
{
    qputenv("TZ", "America/Mexico_City");
    tzset();
    // Time and offset are ignored, and the result is local midnight of the written day. The last
    // text shows why: midnight at +02:00 is 22:00Z on 28 February, and 16:00 that day in this
    // zone, yet the expiry must remain 1 March.
    for (const char *text : {"2025-03-01T00:00:00Z", "2025-03-01T00:00:00.000Z", "2025-03-01",
                             "2025-03-01T23:30:00", "2025-03-01T00:00:00+02:00"}) {
        const auto expiry = ProductLot::expiryFromText(QString::fromLatin1(text));
        ASSERT_TRUE(expiry) << text;
        EXPECT_EQ(*expiry, DateTime::local(2025, 3, 1)) << text;
        // Formatting the date back closes the loop: the day must survive reading and writing
        // alike.
        EXPECT_EQ(recordjson::calendarDate(*expiry), u"2025-03-01"_s) << text;
    }
}

TEST(ProductJson, VarianteObjectBecomesTextsAndReadsBack)
{
    // Values are turned into texts when the object is read: null becomes an empty text and 3
    // becomes "3". The keys keep the order they came in.
    const Product p = Product::fromJson(
        with(minimalProduct(), {{"variante", {{"talla", "M"}, {"color", nullptr}, {"num", 3}}}}));
    EXPECT_EQ(p.detail->varianteJson, uR"({"talla":"M","color":"","num":"3"})"_s);
    const Product::Variante expected = {{u"talla"_s, u"M"_s}, {u"color"_s, QString()}, {u"num"_s, u"3"_s}};
    EXPECT_EQ(p.variante(), expected);
}

TEST(ProductJson, VarianteTextIsTrimmedAndOtherKindsAreDropped)
{
    // A variante that arrives as text is only trimmed at its ends, with its inner spacing and
    // value kinds left alone. The conversion to texts happens later, in variante(), where 1
    // becomes "1" and true becomes "true".
    const Product text =
        Product::fromJson(with(minimalProduct(), {{"variante", "  {\"a\": 1, \"b\": true}  "}}));
    EXPECT_EQ(text.detail->varianteJson, u"{\"a\": 1, \"b\": true}"_s);
    const Product::Variante expected = {{u"a"_s, u"1"_s}, {u"b"_s, u"true"_s}};
    EXPECT_EQ(text.variante(), expected);

    // Arrays, numbers and booleans are dropped without an error, unlike wrong kinds in fields such
    // as categoria or lots.
    for (const Json &value : {Json::array({1}), Json(4), Json(true)}) {
        const Product p = Product::fromJson(with(minimalProduct(), {{"variante", value}}));
        EXPECT_EQ(p.detail->varianteJson, QString());
        EXPECT_TRUE(p.variante().empty());
    }
    // Here the text is set directly, bypassing fromJson, so variante() itself has to cope with
    // invalid JSON, a non-object and a blank text. Each gives an empty result instead of throwing.
    EXPECT_TRUE(Product{.detail = ProductDetail{.varianteJson = u"no json"_s}}.variante().empty());
    EXPECT_TRUE(Product{.detail = ProductDetail{.varianteJson = u"[1,2]"_s}}.variante().empty());
    EXPECT_TRUE(Product{.detail = ProductDetail{.varianteJson = u"   "_s}}.variante().empty());
}

TEST(ProductJson, WriterHasItsFixedKeysAndOrder)
{
    qputenv("TZ", "America/Mexico_City");
    tzset();
    const Product p{
        .uid = u"P1"_s,
        .name = u"Jarabe"_s,
        .stockBalances = {{u"W"_s, 2}},
        .taxId = u"IVA"_s,
        .lots = {{.warehouseId = u"W"_s,
                  .lotCode = u"L"_s,
                  .quantity = 2,
                  .unitCost = 1.5,
                  .receivedAt = DateTime::local(2025, 1, 2, 9),
                  .expirationDate = std::nullopt}},
        .detail = ProductDetail{.maxStock = 10, .varianteJson = uR"({"sabor":"fresa"})"_s},
    };
    const Json out = p.toJson();
    // Tax and supplier are each written under two keys with the same value. The store id,
    // syncStatus and lastSyncError are not written, so they don't survive a trip through JSON.
    const std::vector<std::string> expectedKeys = {
        "uid", "nombre", "categoria_uid", "categoria", "stockBalances", "imagen", "taxId",
        "impuesto_uid", "supplierId", "proveedor_uid", "warehouseId", "es_activo", "tipo_producto",
        "clave_unidad", "nombre_unidad", "simbolo_unidad", "rastrear_lotes", "rastrear_caducidad",
        "lots", "low_stock_threshold", "min_stock", "reorder_point", "max_stock", "requiere_receta",
        "clasificacion_sanitaria", "modelo_uid", "modelo_nombre", "variante"};
    EXPECT_EQ(productJsonKeys(out), expectedKeys);
    EXPECT_EQ(out["taxId"], "IVA");
    EXPECT_EQ(out["impuesto_uid"], "IVA");
    // An unset value is written as an explicit null, so the key list is the same for a sparse
    // product as for a full one.
    EXPECT_TRUE(out["min_stock"].is_null());
    EXPECT_TRUE(out["categoria_uid"].is_null());
    // Comparing the dumped text pins what a value comparison would miss: the order of the inner
    // keys, and that whole quantities are written as 2.0 rather than 2.
    EXPECT_EQ(json::dump(out["stockBalances"]), uR"([{"warehouseId":"W","quantity":2.0}])"_s);
    EXPECT_EQ(json::dump(out["lots"]),
              uR"([{"warehouseId":"W","lotCode":"L","quantity":2.0,"unitCost":1.5,)"
              uR"("receivedAt":"2025-01-02T09:00:00.000","expirationDate":null}])"_s);
    EXPECT_EQ(json::dump(out["low_stock_threshold"]), u"5.0"_s);
    EXPECT_EQ(json::dump(out["max_stock"]), u"10.0"_s);
    EXPECT_EQ(json::dump(out["variante"]), uR"({"sabor":"fresa"})"_s);
    // A product without a variante writes an empty object here, not null.
    EXPECT_EQ(json::dump(Product{}.toJson()["variante"]), u"{}"_s);
}

TEST(ProductJson, ReadingItsOwnFormGivesTheSameProduct)
{
    qputenv("TZ", "America/Mexico_City");
    tzset();
    // The values must be ones the JSON form can carry. The sync status is not written, so it has
    // to be "sincronizado", which the reader fills in; another status, or a lastSyncError, would
    // make the comparison at the end fail.
    const Product p{
        .uid = u"P9"_s,
        .name = u"Gasa"_s,
        .categoryId = u"C"_s,
        .category = u"Curación"_s,
        .stockBalances = {{u"W"_s, 3}},
        .taxId = u"T"_s,
        .supplierId = u"S"_s,
        .isActive = false,
        .trackLots = true,
        .trackExpiry = true,
        .requiresPrescription = true,
        .lots = {{u"W"_s, u"L"_s, 3, 2, DateTime::local(2025, 1, 1, 8),
                  DateTime::local(2026, 5, 31)}},
        .lowStockThreshold = 2,
        .syncStatus = u"sincronizado"_s,
        .detail = ProductDetail{.minStock = 1,
                                .reorderPoint = 2,
                                .maxStock = 9,
                                .clasificacionSanitaria = u"III"_s,
                                .modeloUid = u"M"_s,
                                .modeloNombre = u"Modelo"_s,
                                .varianteJson = uR"({"talla":"M"})"_s,
                                .warehouseId = u"W"_s},
        .kind = ProductKind{.productType = u"insumo"_s,
                            .unitKey = u"caja"_s,
                            .unitName = u"Caja"_s,
                            .unitSymbol = u"cj"_s},
    };
    EXPECT_EQ(Product::fromJson(p.toJson()), p);
}

TEST(ProductCopy, LeftOutFieldsKeepTheirValueAndClearFlagsWin)
{
    const Product p{.uid = u"P"_s,
                    .name = u"A"_s,
                    .categoryId = u"C1"_s,
                    .taxId = u"T"_s,
                    .detail = ProductDetail{.minStock = 1,
                                            .reorderPoint = 2,
                                            .maxStock = 3,
                                            .modeloUid = u"M"_s,
                                            .varianteJson = u"{}"_s,
                                            .lastSyncError = u"e"_s}};

    EXPECT_EQ(p.copyWith({}), p);
    // Both a new value and its clear flag are given for categoryId and minStock, and the flag
    // wins: neither "C2" nor 4 gets through.
    const Product cleared = p.copyWith({.categoryId = u"C2"_s, .minStock = 4, .clearCategoryId = true,
                                        .clearMinStock = true, .clearReorderPoint = true,
                                        .clearMaxStock = true});
    EXPECT_EQ(cleared.categoryId, std::nullopt);
    EXPECT_EQ(cleared.detail->minStock, std::nullopt);
    EXPECT_EQ(cleared.detail->reorderPoint, std::nullopt);
    EXPECT_EQ(cleared.detail->maxStock, std::nullopt);

    // An unset optional means "leave as is", so passing nullopt for taxId keeps "T". This is why
    // emptying a field needs a clear flag. Changing maxStock also has to carry over the rest of
    // the detail, such as modeloUid.
    const Product changed = p.copyWith({.id = 7, .name = u"B"_s, .categoryId = u"C2"_s,
                                        .taxId = std::nullopt, .maxStock = 8,
                                        .syncStatus = u"pendiente"_s});
    EXPECT_EQ(changed.id, 7);
    EXPECT_EQ(changed.name, u"B"_s);
    EXPECT_EQ(changed.categoryId, u"C2"_s);
    EXPECT_EQ(changed.taxId, u"T"_s);
    EXPECT_EQ(changed.detail->maxStock, 8);
    EXPECT_EQ(changed.detail->modeloUid, u"M"_s);
    EXPECT_EQ(changed.detail->lastSyncError, u"e"_s);
}

// The detail is shared between copies: a change to one copy's detail leaves the others as they
// were, and a detail left at its defaults compares equal to none at all.
TEST(ProductCopy, DetailChangesReachOnlyTheCopyChanged)
{
    Product original;
    // edit() gives write access and works on a product whose detail was never set; plain reads go
    // through the arrow operator.
    original.detail.edit().minStock = 2;
    original.detail.edit().modeloUid = u"M"_s;
    Product copy = original;
    EXPECT_EQ(copy, original);
    // At this point both products share one detail, so edit() must give copy its own before the 7
    // is written. The copy keeps the modeloUid "M" it had.
    copy.detail.edit().minStock = 7;
    EXPECT_EQ(original.detail->minStock, 2);
    EXPECT_EQ(copy.detail->minStock, 7);
    EXPECT_EQ(copy.detail->modeloUid, u"M"_s);
    EXPECT_NE(copy, original);

    Product cleared = original;
    // Assigning a default detail must make the product equal to one that never had any, so
    // equality depends on the values and not on whether a detail was ever set.
    cleared.detail.edit() = ProductDetail{};
    EXPECT_EQ(cleared, Product{});
    // Reading through the arrow needs no check beforehand: a product without a detail shows the
    // default values.
    EXPECT_EQ(Product{}.detail->minStock, std::nullopt);
    EXPECT_EQ(Product{.detail = ProductDetail{}}, Product{});
}
