/*
 * Checks how products are turned into the data printed on their labels. buildLabelData asks a
 * lookup function for each product's presentations and yields labels carrying name, price,
 * price-list lines, variant, lot and stock. The helpers build a small in-memory catalogue that
 * stands behind that lookup, and each test adjusts it before building. The nearest-lot text is
 * also checked directly through _loteMasProximo.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/services/printing/labels/label_data.h"

namespace {

// The product uid is the same for each presentation, even those filed under another product. That
// does no harm here, because the lookup goes by the map key and not by this field.
ProductPresentation presentation(const char *uid, const char *name, double price, double factor = 1)
{
    ProductPresentation p;
    p.uid = QString::fromLatin1(uid);
    p.productUid = QStringLiteral("p1");
    p.nombre = QString::fromUtf8(name);
    p.precio = price;
    p.factorConversion = factor;
    p.unitSymbol = QStringLiteral("pz");
    p.barcode = QStringLiteral("750100000001");
    return p;
}

struct Catalogue
{
    std::map<QString, std::vector<ProductPresentation>> presentations;
    LabelPricing pricing;

    // The returned function holds a pointer to this Catalogue, so it must not outlive it; it also
    // sees presentations added later. An unknown uid gives an empty list, and find is used because
    // operator[] would insert an entry and cannot be called on a const map.
    PresentationsOf lookup() const
    {
        return [this](const QString &uid) {
            const auto found = presentations.find(uid);
            return found == presentations.end() ? std::vector<ProductPresentation>{}
                                                : found->second;
        };
    }
};

// The tax id matches the single tax in catalogue(), so these products are taxed unless a test
// changes it.
Product product(const char *uid, const char *name)
{
    Product p;
    p.uid = QString::fromLatin1(uid);
    p.name = QString::fromUtf8(name);
    p.taxId = QStringLiteral("iva16");
    return p;
}

Catalogue catalogue()
{
    Catalogue c;
    Tax inactive;
    inactive.uid = QStringLiteral("iva16");
    inactive.percentage = 16;
    // The tax is switched off on purpose: the price test still expects 16% to be added, so a
    // product's tax applies whether or not it is active.
    inactive.isActive = false;
    c.pricing.taxes = {inactive};
    PriceList mayoreo;
    mayoreo.uid = QStringLiteral("may");
    mayoreo.name = QStringLiteral("Mayoreo");
    // Also inactive on purpose, as a selected list is expected to give its price line regardless
    // of this flag.
    mayoreo.isActive = false;
    PriceList socios;
    socios.uid = QStringLiteral("soc");
    socios.name = QStringLiteral("Socios");
    c.pricing.priceLists = {mayoreo, socios};
    // With this set, prices go on the label as stored; the price test turns it off to see the tax
    // added.
    c.pricing.pricesIncludeTax = true;
    return c;
}

} // namespace

TEST(LabelDataTest, OneLabelPerSellableActivePresentation)
{
    Catalogue c = catalogue();
    ProductPresentation hidden = presentation("h", "Oculta", 5);
    hidden.isActive = false;
    ProductPresentation bought = presentation("b", "Compra", 5);
    bought.esVendible = false;
    // Two of the five must be left out, one inactive and one not for sale, and the others keep
    // their order. Since several remain, each label's name gets the presentation appended.
    c.presentations[QStringLiteral("p1")] = {presentation("a", "Pieza", 10), hidden,
                                             presentation("c", "Caja", 100, 12),
                                             presentation("d", "Six", 55, 6), bought};
    // A product with a single presentation is labelled with its own name alone, so "Pieza" must
    // not appear. The next product has only an inactive presentation and gives no label at all.
    c.presentations[QStringLiteral("p2")] = {presentation("e", "Pieza", 20)};
    c.presentations[QStringLiteral("p3")] = {hidden};
    const std::vector<LabelData> labels =
        buildLabelData(std::nullopt, c.pricing, {}, c.lookup(),
                       {product("p1", "Refresco"), product("p3", "Nada"), product("p2", "Agua")});
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[0].name, QStringLiteral("Refresco · Pieza"));
    EXPECT_EQ(labels[1].name, QStringLiteral("Refresco · Caja"));
    EXPECT_EQ(labels[2].name, QStringLiteral("Refresco · Six"));
    EXPECT_EQ(labels[3].name, QStringLiteral("Agua"));
    EXPECT_EQ(labels[3].copies, 1);
    EXPECT_EQ(labels[3].barcode, QStringLiteral("750100000001"));
    EXPECT_EQ(labels[3].unitSymbol, QStringLiteral("pz"));
}

TEST(LabelDataTest, PricesFollowTheBranchAndTheTaxSetting)
{
    Catalogue c = catalogue();
    ProductPresentation piece = presentation("a", "Pieza", 100);
    // The zero price for "soc" must be passed over in favour of 90 from 3 units. With tax, 90 x
    // 1.16 = 104.4 and 80 x 1.16 = 92.8; a missing minimum quantity comes out as 0. "gone" has a
    // price but no matching list in the catalogue.
    piece.priceListPrices = {{QStringLiteral("soc"), 0, std::nullopt},
                             {QStringLiteral("soc"), 90, 3},
                             {QStringLiteral("may"), 80, std::nullopt},
                             {QStringLiteral("gone"), 70, std::nullopt}};
    c.presentations[QStringLiteral("p1")] = {piece};
    const std::vector<Product> products = {product("p1", "Queso")};

    EXPECT_EQ(buildLabelData(std::nullopt, c.pricing, {}, c.lookup(), products)[0].price, 100);
    // Stays off for the rest of the test, so the branch and untaxed checks below also run with tax
    // being added.
    c.pricing.pricesIncludeTax = false;
    const std::vector<LabelData> taxed =
        buildLabelData(std::nullopt, c.pricing,
                       {QStringLiteral("soc"), QStringLiteral("gone"), QStringLiteral("may")},
                       c.lookup(), products);
    EXPECT_EQ(taxed[0].price, 116);
    // The selected lists in their order; a list that no longer exists gives no line.
    EXPECT_EQ(taxed[0].priceLines,
              (std::vector<LabelPriceLine>{{QStringLiteral("Socios"), 104.4, 3},
                                           {QStringLiteral("Mayoreo"), 92.8, 0}}));

    // The adjustment comes before the tax: 100 + 10% = 110, and 110 x 1.16 = 127.6. The rounding
    // setting leaves the decimals that the tax adds.
    Branch branch;
    branch.priceAdjustPct = 10;
    branch.priceRounding = 1;
    // Kept as a copy, since front() refers into a temporary vector that is gone after this
    // statement.
    const LabelData adjusted = buildLabelData(branch, c.pricing, {}, c.lookup(), products).front();
    EXPECT_EQ(adjusted.price, 127.6); // 110, then 16 %

    // A tax id with no entry in the catalogue adds nothing, so the price stays at 100 even though
    // tax is being added.
    Product untaxed = products[0];
    untaxed.taxId = QStringLiteral("otro");
    EXPECT_EQ(buildLabelData(std::nullopt, c.pricing, {}, c.lookup(), {untaxed})[0].price, 100);
}

TEST(LabelDataTest, VariantLotAndStockInThePresentationsUnits)
{
    Catalogue c = catalogue();
    c.presentations[QStringLiteral("p1")] = {presentation("a", "Pieza", 10),
                                             presentation("c", "Caja", 100, 12),
                                             presentation("z", "Rara", 1, 0)};
    Product p = product("p1", "Playera");
    // The empty "Material" is skipped without leaving a stray separator. The values follow the
    // order of the text, size before colour, and not the alphabetical order of the keys.
    p.detail.edit().varianteJson = QStringLiteral(R"({"Talla":"M","Material":"","Color":"Azul"})");
    // Balances are added over both warehouses, 20 + 10 = 30, then divided by the presentation's
    // factor: 30 / 12 = 2.5 boxes.
    p.stockBalances = {{QStringLiteral("w1"), 20}, {QStringLiteral("w2"), 10}};
    ProductLot noExpiry;
    noExpiry.lotCode = QStringLiteral("SIN");
    noExpiry.quantity = 5;
    // Has the earliest date of all, so it would win if lots without stock were not passed over.
    ProductLot empty;
    empty.lotCode = QStringLiteral("VACIO");
    empty.quantity = 0;
    empty.expirationDate = DateTime::local(2024, 1, 1);
    ProductLot later;
    later.lotCode = QStringLiteral("L2");
    later.quantity = 1;
    later.expirationDate = DateTime::local(2025, 6, 1);
    ProductLot sooner;
    sooner.lotCode = QStringLiteral("L1");
    sooner.quantity = 1;
    sooner.expirationDate = DateTime::local(2025, 2, 3);
    ProductLot noCode;
    noCode.quantity = 9;
    noCode.expirationDate = DateTime::local(2024, 12, 1);
    // L2 stands before L1, so taking the first usable lot would give the wrong answer. The lot
    // without a code expires sooner than L1 and has stock, but has nothing to print and is
    // skipped.
    p.lots = {noExpiry, empty, later, sooner, noCode};

    const std::vector<LabelData> labels =
        buildLabelData(std::nullopt, c.pricing, {}, c.lookup(), {p});
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].variantText, QStringLiteral("M / Azul"));
    EXPECT_EQ(labels[0].lotText, QStringLiteral("Lote L1 · Cad 03/02/2025"));
    EXPECT_EQ(labels[0].stock, 30);
    EXPECT_EQ(labels[1].stock, 2.5);
    EXPECT_EQ(labels[2].stock, 30); // a factor of 0 counts as 1

    // With no dated lot in stock left, the one without an expiry date is used and the "Cad" part
    // is dropped.
    p.lots = {noExpiry, empty};
    EXPECT_EQ(_loteMasProximo(p), QStringLiteral("Lote SIN"));
    // One lot has no stock and the other no code, so the text is empty.
    p.lots = {empty, noCode};
    EXPECT_EQ(_loteMasProximo(p), QString());
}
