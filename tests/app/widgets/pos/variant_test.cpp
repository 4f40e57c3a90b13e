/*
 * Checks how product variants are grouped, laid out and chosen. groupVariantsByModel works on
 * indexes into the product list, VariantGrid::from turns the combinations of one model into
 * labelled rows and columns, and VariantMatrix shows such a grid as buttons that report the chosen
 * product. The grid is built from pointers, so the product vector of a test has to outlive the
 * grid and the matrix made from it.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "app/models/product.h"
#include "app/widgets/pos/variant_grid.h"
#include "app/widgets/pos/variant_matrix.h"

using namespace Qt::StringLiterals;

namespace {

// `variante` is the JSON text of the attributes, and a model of nullopt makes a product that
// belongs to no model. The stock sits in a single warehouse, so the total equals the number given.
Product combination(const QString &uid, const QString &variante, const double stock = 1,
                    std::optional<QString> model = u"m1"_s, const bool active = true)
{
    Product p;
    p.uid = uid;
    p.name = u"Playera "_s + uid;
    p.detail.edit().modeloUid = std::move(model);
    p.detail.edit().modeloNombre = u"Playera"_s;
    p.detail.edit().varianteJson = variante;
    p.isActive = active;
    p.stockBalances = {WarehouseStock{u"a"_s, stock}};
    return p;
}

// The pointers lead into `products`: they dangle if the vector is a temporary or grows afterwards.
std::vector<const Product *> pointers(const std::vector<Product> &products)
{
    std::vector<const Product *> out;
    for (const Product &p : products)
        out.push_back(&p);
    return out;
}

TEST(VariantGroupsTest, OneGroupPerModelOpenedByItsFirstActiveCombination)
{
    std::vector<Product> products = {
        combination(u"suelto"_s, {}, 1, std::nullopt, false),
        combination(u"a-off"_s, {}, 1, u"A"_s, false),
        combination(u"b1"_s, {}, 1, u"B"_s),
        combination(u"a1"_s, {}, 1, u"A"_s),
        combination(u"b2"_s, {}, 1, u"B"_s),
        combination(u"a2"_s, {}, 1, u"A"_s),
    };
    // Indexes 0 to 5 are traced like this: suelto stands alone, a-off is skipped, b1 opens B at 2
    // and takes b2 at 4, a1 opens A at 3 and takes a2 at 5. B comes before A because the inactive
    // a-off at 1 does not open a group.
    const std::vector<std::vector<int>> groups = groupVariantsByModel(products, {0, 1, 2, 3, 4, 5});
    // No model: a group of its own, active or not; an inactive combination is left out.
    EXPECT_EQ(groups, (std::vector<std::vector<int>>{{0}, {2, 4}, {3, 5}}));
    // Only what passed the filter is grouped.
    EXPECT_EQ(groupVariantsByModel(products, {4, 5}), (std::vector<std::vector<int>>{{4}, {5}}));
}

TEST(VariantGridTest, RowsAndColumnsByTheAttributes)
{
    // The label lists are compared in order, which is the order in which the values first appear
    // among the products.
    struct Case
    {
        std::vector<Product> products;
        QString rowTitle;
        QString columnTitle;
        QStringList rows;
        QStringList columns;
    };
    // With two attributes the first gives the rows and the second the columns. With three, the
    // last gives the columns and the others are joined, "Talla y Color" in the title and "CH ·
    // Rojo" in a label. Text that is not a JSON map counts as having no attributes.
    const Case cases[] = {
        {{combination(u"1"_s, u"{\"Talla\":\"CH\",\"Color\":\"Rojo\"}"_s),
          combination(u"2"_s, u"{\"Talla\":\"M\",\"Color\":\"Azul\"}"_s),
          combination(u"3"_s, u"{\"Talla\":\"CH\",\"Color\":\"Azul\"}"_s)},
         u"Talla"_s,
         u"Color"_s,
         {u"CH"_s, u"M"_s},
         {u"Rojo"_s, u"Azul"_s}},
        {{combination(u"1"_s, u"{\"Talla\":\"CH\",\"Color\":\"Rojo\",\"Tela\":\"Lino\"}"_s),
          combination(u"2"_s, u"{\"Talla\":\"M\",\"Color\":\"Rojo\",\"Tela\":\"Algodón\"}"_s)},
         u"Talla y Color"_s,
         u"Tela"_s,
         {u"CH · Rojo"_s, u"M · Rojo"_s},
         {u"Lino"_s, u"Algodón"_s}},
        // One attribute: one column whose header is "Existencia".
        {{combination(u"1"_s, u"{\"Talla\":\"CH\"}"_s),
          combination(u"2"_s, u"{\"Talla\":\"M\"}"_s)},
         u"Talla"_s,
         u"Existencia"_s,
         {u"CH"_s, u"M"_s},
         {QString()}},
        // None: by product name under "Variante".
        {{combination(u"1"_s, {}), combination(u"2"_s, u"no es un mapa"_s)},
         u"Variante"_s,
         u"Existencia"_s,
         {u"Playera 1"_s, u"Playera 2"_s},
         {QString()}},
    };
    for (const Case &c : cases) {
        const VariantGrid grid = VariantGrid::from(pointers(c.products));
        EXPECT_EQ(grid.rowTitle, c.rowTitle);
        EXPECT_EQ(grid.columnTitle, c.columnTitle);
        EXPECT_EQ(grid.rowLabels, c.rows);
        EXPECT_EQ(grid.columnLabels, c.columns);
    }
    // Identical values share a cell, which keeps the first combination.
    const std::vector<Product> twins = {combination(u"1"_s, u"{\"Talla\":\"M\"}"_s),
                                        combination(u"2"_s, u"{\"Talla\":\"M\"}"_s)};
    // Without a second attribute the single column has a null label, so the cell is looked up with
    // QString().
    EXPECT_EQ(VariantGrid::from(pointers(twins)).cell(u"M"_s, QString())->uid, u"1"_s);
}

TEST(VariantMatrixTest, CellsShowStockAndChooseTheirCombination)
{
    const std::vector<Product> products = {
        combination(u"1"_s, u"{\"Talla\":\"CH\",\"Color\":\"Rojo\"}"_s, 4),
        combination(u"2"_s, u"{\"Talla\":\"M\",\"Color\":\"Azul\"}"_s, 0),
    };
    // `allow` decides whether a combination with zero stock can still be chosen; nothing else in
    // the matrix should change with it.
    for (const bool allow : {false, true}) {
        // Declared before the matrix, whose callback writes to it by reference.
        QStringList chosen;
        VariantMatrix matrix(VariantGrid::from(pointers(products)), allow,
                             [&chosen](const Product &p) { chosen.append(p.uid); });
        matrix.resize(400, 300);
        matrix.show();
        EXPECT_EQ(matrix.columnHeader(0), u"Rojo"_s);
        QAbstractButton *stocked = matrix.cell(u"CH"_s, u"Rojo"_s);
        // Two products with two sizes and two colours span four cells, so CH with Azul has no
        // product behind it. Such a cell shows a dash and stays disabled even when sold-out stock
        // may be chosen.
        QAbstractButton *empty = matrix.cell(u"CH"_s, u"Azul"_s);
        QAbstractButton *soldOut = matrix.cell(u"M"_s, u"Azul"_s);
        EXPECT_EQ(stocked->text(), u"4"_s);
        EXPECT_EQ(empty->text(), u"—"_s);
        EXPECT_FALSE(empty->isEnabled());
        EXPECT_EQ(soldOut->text(), u"0"_s);
        EXPECT_EQ(soldOut->isEnabled(), allow);
        QTest::mouseClick(stocked, Qt::LeftButton);
        // A disabled button ignores the click, so with `allow` false only product 1 is reported.
        QTest::mouseClick(soldOut, Qt::LeftButton);
        EXPECT_EQ(chosen, allow ? QStringList({u"1"_s, u"2"_s}) : QStringList({u"1"_s}));
    }
}

} // namespace
