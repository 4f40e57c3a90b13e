#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/cart_provider.h"
#include "app/utils/app_format.h"
#include "app/widgets/pos/pos_product_list_item.h"
#include "app/widgets/pos/pos_tocable.h"
#include "app/widgets/pos/product_card.h"
#include "platform/core/clock.h"

using namespace Qt::StringLiterals;

namespace {

Product productNamed(const QString &uid, const QString &name, const QString &category = {})
{
    Product p;
    p.uid = uid;
    p.name = name;
    p.category = category;
    p.stockBalances = {WarehouseStock{u"a"_s, 3}, WarehouseStock{u"b"_s, 2.5}};
    return p;
}

ProductPresentation unitOf(const Product &product, const double price)
{
    ProductPresentation r;
    r.uid = product.uid + u"-pz"_s;
    r.productUid = product.uid;
    r.precio = price;
    return r;
}

class FakeClockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::setForTesting([this] { return now; });
    }
    void TearDown() override { Clock::setForTesting(nullptr); }

    qint64 now = 1'700'000'000'000'000;
};

TEST(AvisoAgregadoCurvesTest, TheFourCurvesAtTheirJoints)
{
    using namespace AvisoAgregadoCurves;
    EXPECT_DOUBLE_EQ(anillo(0), 1.0);
    EXPECT_GT(anillo(0.3), 0.0);
    EXPECT_LT(anillo(0.3), 0.5); // ease-out: most of the fade comes early
    EXPECT_DOUBLE_EQ(anillo(0.7692307692307693), 0.0);
    EXPECT_DOUBLE_EQ(anillo(1), 0.0);
    EXPECT_DOUBLE_EQ(opacidad(0), 0.0);
    EXPECT_DOUBLE_EQ(opacidad(0.25), 1.0);
    EXPECT_DOUBLE_EQ(opacidad(0.5), 1.0);
    EXPECT_DOUBLE_EQ(opacidad(0.70), 1.0);
    EXPECT_DOUBLE_EQ(opacidad(0.85), 0.5);
    EXPECT_DOUBLE_EQ(opacidad(1), 0.0);
    EXPECT_DOUBLE_EQ(y(0), 6.0);
    EXPECT_DOUBLE_EQ(y(1), -14.0);
    EXPECT_DOUBLE_EQ(escala(0), 0.85);
    EXPECT_DOUBLE_EQ(escala(0.25), 1.0);
    EXPECT_DOUBLE_EQ(escala(0.9), 1.0);
}

using AddedBadgeTest = FakeClockTest;

TEST_F(AddedBadgeTest, ShownFor650MsAfterItsProductWasAddedOnTheFakeClock)
{
    CartProvider cart;
    const Product leche = productNamed(u"leche"_s, u"Leche"_s);
    const Product pan = productNamed(u"pan"_s, u"Pan"_s);
    ProductCard card(&cart.lastAdded(), nullptr);
    card.resize(180, 190);
    const ProductPresentation unit = unitOf(leche, 27);
    ProductCardInputs inputs;
    inputs.product = &leche;
    inputs.presentation = &unit;
    card.setInputs(inputs);
    PosTocable &frame = *card.tocable();
    EXPECT_EQ(frame.badge(), nullptr);

    cart.addItem(leche, unitOf(leche, 27), 27, {.quantityToAdd = 2});
    ASSERT_NE(frame.badge(), nullptr);
    EXPECT_EQ(frame.badge()->text(), u"+2"_s);
    const qint64 first = frame.badge()->n();

    // A second addition of the same product restarts it.
    now += 300'000;
    cart.addItem(leche, unitOf(leche, 27), 27);
    ASSERT_NE(frame.badge(), nullptr);
    EXPECT_EQ(frame.badge()->n(), first + 1);
    EXPECT_EQ(frame.badge()->text(), u"+1"_s);

    // A frame bound again judges the notice's age: still within 650 ms, then gone.
    now += 649'999;
    frame.refreshBadge();
    EXPECT_NE(frame.badge(), nullptr);
    now += 1;
    frame.refreshBadge();
    EXPECT_EQ(frame.badge(), nullptr);
    card.setInputs(inputs);
    EXPECT_EQ(frame.badge(), nullptr);

    // Another product's addition does not show it here; binding the card to that product does.
    cart.addItem(pan, unitOf(pan, 9), 9);
    EXPECT_EQ(frame.badge(), nullptr);
    inputs.product = &pan;
    card.setInputs(inputs);
    EXPECT_NE(frame.badge(), nullptr);
}

TEST(CatalogueCellsTest, CardAndRowShowWhatTheyAreGiven)
{
    CartProvider cart;
    const Product leche = productNamed(u"leche"_s, u"Leche entera"_s, u"Lácteos"_s);
    const ProductPresentation unit = unitOf(leche, 27);
    int taps = 0;
    ProductCard card(&cart.lastAdded(), nullptr);
    ProductCardInputs inputs;
    inputs.product = &leche;
    inputs.presentation = &unit;
    inputs.onTap = [&taps] { ++taps; };
    card.setInputs(inputs);
    EXPECT_EQ(card.title(), u"Leche entera"_s);
    EXPECT_EQ(card.subtitle(), u"Lácteos"_s);
    EXPECT_EQ(card.priceText(), AppFormat::money(27));
    EXPECT_EQ(card.stockText(), u"5.5 en existencia"_s);
    EXPECT_EQ(card.tocable()->label(), u"Agregar Leche entera"_s);
    card.resize(180, 190);
    card.show();
    QTest::mouseClick(card.tocable()->button(), Qt::LeftButton);
    EXPECT_EQ(taps, 1);

    // Given texts and numbers win over the product's.
    inputs.title = u"Playera"_s;
    inputs.subtitle = u"3 combinaciones"_s;
    inputs.priceText = u"$1 a $2"_s;
    inputs.stock = 7;
    card.setInputs(inputs);
    EXPECT_EQ(card.title(), u"Playera"_s);
    EXPECT_EQ(card.subtitle(), u"3 combinaciones"_s);
    EXPECT_EQ(card.priceText(), u"$1 a $2"_s);
    EXPECT_EQ(card.stockText(), u"7 en existencia"_s);
    EXPECT_EQ(card.tocable()->label(), u"Agregar Playera"_s);

    // A row whose product has no category starts its second line with " · ".
    PosProductListItem row(&cart.lastAdded());
    row.setInputs(productNamed(u"x"_s, u"Sin categoría"_s), {}, 12.5);
    EXPECT_EQ(row.detail(), u" · 5.5 en existencia"_s);
    EXPECT_EQ(row.priceText(), AppFormat::money(12.5));

    // A service (a parking tariff) sold below zero shows no stock: card and row, the same cell
    // reused.
    Product tariff = productNamed(u"t"_s, u"Hora o fracción"_s, u"Tarifas"_s);
    tariff.kind.edit().productType = u"servicio"_s;
    tariff.stockBalances = {WarehouseStock{.warehouseId = u"a"_s, .quantity = -3}};
    inputs = {};
    inputs.product = &tariff;
    inputs.presentation = &unit;
    card.setInputs(inputs);
    EXPECT_EQ(card.stockText(), u"Servicio"_s);
    row.setInputs(tariff, {}, 20);
    EXPECT_EQ(row.detail(), u"Tarifas · Servicio"_s);
    inputs.product = &leche;
    card.setInputs(inputs);
    EXPECT_EQ(card.stockText(), u"5.5 en existencia"_s);
}

// Every card in view is bound again whenever the sale screen follows a change (a sale's stock,
// the ticket emptied): one bound with what it already shows announces no change of its label or
// tooltip, which would reach assistive technology for every card.
TEST(CatalogueCellsTest, ACardBoundAgainWithWhatItShowsAnnouncesNothing)
{
    CartProvider cart;
    const Product leche = productNamed(u"leche"_s, u"Leche entera"_s);
    const Product pan = productNamed(u"pan"_s, u"Pan"_s);
    const ProductPresentation unit = unitOf(leche, 27);
    ProductCard card(&cart.lastAdded(), nullptr);
    ProductCardInputs inputs;
    inputs.product = &leche;
    inputs.presentation = &unit;
    card.setInputs(inputs);
    QAbstractButton *button = card.tocable()->button();
    button->setToolTip(u"Agregar"_s);

    struct Announcements : QObject
    {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            count += event->type() == QEvent::ToolTipChange ? 1 : 0;
            return false;
        }
    } announced;
    button->installEventFilter(&announced);
    card.setInputs(inputs); // the tooltip a card never shows is cleared once
    EXPECT_EQ(announced.count, 1);
    EXPECT_TRUE(button->toolTip().isEmpty());
    card.setInputs(inputs);
    card.setInputs(inputs);
    EXPECT_EQ(announced.count, 1);
    EXPECT_EQ(card.tocable()->label(), u"Agregar Leche entera"_s);

    inputs.product = &pan;
    card.setInputs(inputs);
    EXPECT_EQ(card.tocable()->label(), u"Agregar Pan"_s);
    EXPECT_EQ(button->accessibleName(), u"Agregar Pan"_s);
}

} // namespace
