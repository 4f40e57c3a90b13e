/*
 * Checks the price lookup from the code a user types or a camera reads to the prices, stock and
 * costs on the result card. Tests store products, branches and lists first, then open the screen
 * and run _lookupCode with the origin of the code, which decides whether the repeat guard applies.
 * Time comes from a clock the tests set, so the guard is tried to the microsecond without waiting.
 * The list prices, the stock split and the promotion texts are also checked directly through
 * PriceCheckerDetail.
 */
#include <gtest/gtest.h>

#include <QCameraDevice>
#include <QLabel>
#include <QLineEdit>
#include <QMediaDevices>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "app/barcode_detector/views/barcode_scanner_widget.h"
#include "app/models/branch_schema.h"
#include "app/models/price_list_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/my_app.h"
#include "app/screens/price_checker/price_checker_detail.h"
#include "app/screens/price_checker/price_checker_screen.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/products/catalog_chip.h"
#include "platform/core/clock.h"
#include "platform/preferences/preferences.h"
#include "tests/app/screens/inventory/catalog_screen_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using namespace catalogscreens;
using namespace std::chrono_literals;

namespace {

// Collects the label texts as they are at the moment of the call. The list does not follow later
// changes, so it has to be taken again after the card changes.
QStringList texts(const QWidget *card)
{
    QStringList out;
    for (const KitLabel *label : card->findChildren<KitLabel *>())
        out.append(label->text());
    return out;
}

class PriceCheckerTest : public CatalogScreenTest
{
protected:
    // Call this after the data is stored. It gives null when the route shows some other widget,
    // for which the tests assert before using it.
    PriceCheckerScreen *openChecker(const UserRole role = UserRole::admin,
                                    const QStringList &permissions = {})
    {
        start(role, permissions);
        return qobject_cast<PriceCheckerScreen *>(open(u"/price-checker"_s));
    }
    // By default a branch leaves prices unadjusted, with a rounding step of 0.5.
    void putBranch(const QString &uid, const QString &name, const double adjust = 0,
                   const double rounding = 0.5)
    {
        Branch b;
        b.uid = uid;
        b.name = name;
        b.priceAdjustPct = adjust;
        b.priceRounding = rounding;
        branchs(*fixture.localStore->store()).put(b);
    }
    void putPriceList(const QString &uid, const QString &name, const QString &currency,
                      const bool active = true)
    {
        PriceList list;
        list.uid = uid;
        list.name = name;
        list.currency = currency;
        list.isActive = active;
        priceLists(*fixture.localStore->store()).put(list);
    }
    // The value is captured by copy, so the clock stands still at it until the next call.
    void setNow(const qint64 micros)
    {
        Clock::setForTesting([micros] { return micros; });
    }
};

} // namespace

TEST_F(PriceCheckerTest, TypedAndScannedLookups)
{
    // Two presentations of one product with different codes, so a lookup has to find the right
    // presentation and not just the product.
    putProducts(
        {product(u"p1"_s, u"Leche"_s, {}, u"Lácteos"_s)},
        {presentation(u"a"_s, u"p1"_s, u"7501"_s, 27.5), presentation(u"b"_s, u"p1"_s, u"abc"_s)});
    PriceCheckerScreen *screen = openChecker();
    ASSERT_NE(screen, nullptr);
    // The camera view is there; without a camera it says so and the field keeps working.
    EXPECT_NE(screen->scanner(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return screen->codeField()->hasFocus(); }));

    // A keyboard scanner types the code and Enter.
    QTest::keyClicks(screen->codeField(), u"  7501 "_s);
    // The code was typed with spaces around it and is looked up without them. The field is then
    // emptied and keeps the focus, ready for the next scan.
    QTest::keyClick(screen->codeField(), Qt::Key_Return);
    ASSERT_TRUE(screen->product());
    EXPECT_EQ(screen->product()->name, u"Leche"_s);
    EXPECT_EQ(screen->presentation()->uid, u"a"_s);
    EXPECT_EQ(screen->codeField()->text(), QString());
    EXPECT_TRUE(screen->codeField()->hasFocus());
    EXPECT_EQ(screen->lastCodeText(), u"Último código consultado: 7501"_s);
    ASSERT_NE(screen->resultCard(), nullptr);

    // Exact and case-sensitive: a leading zero or another case finds nothing.
    for (const QString &miss : {u"07501"_s, u"ABC"_s}) {
        runTask(screen->_lookupCode(miss, PriceCheckerScanOrigin::manual));
        // The product found just before must be cleared by a miss, so that its price cannot be
        // taken for that of the code that failed.
        EXPECT_FALSE(screen->product()) << miss.toStdString();
        EXPECT_EQ(screen->errorText(), u"No se encontró ningún producto con el código "_s + miss);
        EXPECT_EQ(screen->emptyMessage(), *screen->errorText());
        EXPECT_EQ(screen->resultCard(), nullptr);
    }
    runTask(screen->_lookupCode(u"abc"_s, PriceCheckerScanOrigin::camera));
    EXPECT_EQ(screen->presentation()->uid, u"b"_s);
    // A camera read leaves the code in the field.
    EXPECT_EQ(screen->codeField()->text(), u"abc"_s);
    EXPECT_FALSE(screen->errorText());
}

// On a machine without a camera the camera's panel says so in a sentence and offers
// "Reintentar". The empty panel's message is whole inside its label at a compact and a wide
// window, under its title, and the panel takes 42 % of the body's height.
TEST_F(PriceCheckerTest, TheCameraPanelAndTheEmptyPanelReadWhole)
{
    // The sentence checked below appears only when no camera is connected.
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    start(UserRole::admin, {}, QSize(420, 800));
    auto *screen = qobject_cast<PriceCheckerScreen *>(open(u"/price-checker"_s));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->scanner()->errorMessage().has_value(); }));
    EXPECT_EQ(screen->scanner()->errorLabel()->text(),
              u"Este equipo no tiene una cámara conectada. Puedes leer los códigos con un "
              u"escáner USB o escribirlos."_s);
    EXPECT_EQ(screen->scanner()->retryButton()->text(), u"Reintentar"_s);

    // The height stays at 800 while the width changes, so a message that wraps into more lines at
    // 420 has to find its room in the same window.
    for (const int width : {420, 1280, 1580}) {
        root->resize(width, 800);
        ASSERT_TRUE(waitUntil([&] { return root->width() == width; }));
        settleEvents();
        QWidget *panel = screen->emptyPanel();
        ASSERT_NE(panel, nullptr);
        const KitLabel *title = nullptr;
        const KitLabel *message = nullptr;
        // The labels are told apart by their text, as the title and the message are both KitLabel.
        for (const KitLabel *label : panel->findChildren<KitLabel *>()) {
            if (label->text() == u"Escanea un producto"_s)
                title = label;
            if (label->text() == screen->emptyMessage())
                message = label;
        }
        ASSERT_TRUE(title && message);
        // Moved into the panel's coordinates, since a label's own position is relative to its
        // direct parent.
        const QRect shown(message->mapTo(panel, QPoint()), message->size());
        EXPECT_TRUE(panel->rect().contains(shown)) << width;
        // heightForWidth is the height the wrapped text needs at the label's present width.
        // Anything less would cut off lines.
        EXPECT_GE(message->height(), message->heightForWidth(message->width())) << width;
        EXPECT_GE(shown.top(), title->mapTo(panel, QPoint(0, title->height())).y()) << width;
        const QWidget *body = panel->parentWidget();
        // Climbs to the enclosing scroll area, whose viewport is the height the 42 % is taken
        // from.
        while (body && !qobject_cast<const QScrollArea *>(body))
            body = body->parentWidget();
        ASSERT_NE(body, nullptr);
        // The share is cut to whole pixels: a viewport of 655 gives 275.1, so 275 is enough.
        EXPECT_GE(panel->height(),
                  int(static_cast<const QScrollArea *>(body)->viewport()->height() * 0.42))
            << width;
    }
}

// The same camera code again within 2 s of a good lookup is ignored; codes not found and typed
// codes are always looked up.
TEST_F(PriceCheckerTest, RepeatGuardOnTheClock)
{
    putProducts({product(u"p1"_s, u"Leche"_s)}, {presentation(u"a"_s, u"p1"_s, u"7501"_s)});
    PriceCheckerScreen *screen = openChecker();
    ASSERT_NE(screen, nullptr);
    const qint64 t0 = fixedNow().microsecondsSinceEpoch();
    // Returns whether the code was looked up. A marker text is put in the field first: a camera
    // lookup overwrites it with the code, an ignored read leaves it.
    const auto camera = [&](const QString &code, const qint64 at) {
        setNow(at);
        screen->codeField()->setText(u"tecleado"_s);
        runTask(screen->_lookupCode(code, PriceCheckerScanOrigin::camera));
        return screen->codeField()->text() != u"tecleado"_s; // looked up
    };
    EXPECT_TRUE(camera(u"7501"_s, t0));
    EXPECT_FALSE(camera(u"7501"_s, t0 + 1'500'000));
    EXPECT_FALSE(camera(u"7501"_s, t0 + 1'999'999));
    // Exactly 2 s after the good lookup the code counts again. The ignored reads in between must
    // not restart the wait, or this one would come just 1 µs after the last.
    EXPECT_TRUE(camera(u"7501"_s, t0 + 2'000'000));
    EXPECT_TRUE(camera(u"9999"_s, t0 + 2'100'000));
    // Only 0.1 s after the same code was not found, and still looked up, as a miss does not arm
    // the guard.
    EXPECT_TRUE(camera(u"9999"_s, t0 + 2'200'000));
    setNow(t0 + 2'300'000);
    EXPECT_FALSE(screen->_shouldIgnoreCameraCode(u"9999"_s));
    // The last good read of 7501 was 0.3 s ago and the misses since have cleared the product, so a
    // product here proves that the typed code was looked up.
    runTask(screen->_lookupCode(u"7501"_s, PriceCheckerScanOrigin::manual));
    EXPECT_TRUE(screen->product());
}

// Prices by list with the branch adjustment, in the business's currency unless a list has its
// own; costs only for who may see them; stock by active branch.
TEST_F(PriceCheckerTest, ProductDetail)
{
    putBranch(u"s1"_s, u"Centro"_s, 10, 0.5);
    putBranch(u"s2"_s, u"Norte"_s);
    putWarehouse(u"w1"_s, u"Matriz"_s, u"s1"_s);
    putWarehouse(u"w2"_s, u"Norte"_s, u"s2"_s);
    putPriceList(u"lp-may"_s, u"Mayoreo"_s, u"MXN"_s);
    putPriceList(u"lp-usd"_s, u"Exportación"_s, u" usd "_s);
    putPriceList(u"lp-old"_s, u"Anterior"_s, u"MXN"_s, false);
    // The selected branch is stored before the screen opens, so Centro's 10 % applies from the
    // first lookup.
    fixture.preferences->setString(BranchProvider::kSelectedBranchKey, u"s1"_s);
    ProductPresentation unit = presentation(u"a"_s, u"p1"_s, u"7501"_s, 9.99);
    unit.costo = 7.25;
    // One case per entry: a list with a minimum quantity, an inactive list, a uid that matches no
    // list, a list in another currency, and a price of 0, which must be left out.
    unit.priceListPrices = {ProductPrice{u"lp-may"_s, 9.0, 12}, ProductPrice{u"lp-old"_s, 9.5, 6},
                            ProductPrice{u"nadie"_s, 9.99, std::nullopt},
                            ProductPrice{u"lp-usd"_s, 2.0, std::nullopt},
                            ProductPrice{u"lp-may"_s, 0.0, 2}};
    // Warehouse w9 belongs to no branch stored here, so its 4 units count in the total but not in
    // the split by branch.
    putProducts({product(u"p1"_s, u"Leche"_s, {{u"w2"_s, 7}, {u"w1"_s, 0}, {u"w9"_s, 4}})}, {unit});
    PriceCheckerScreen *screen = openChecker();
    ASSERT_NE(screen, nullptr);
    runTask(screen->_lookupCode(u"7501"_s, PriceCheckerScanOrigin::manual));
    ASSERT_NE(screen->resultCard(), nullptr);
    const QStringList shown = texts(screen->resultCard());
    // 9.99 + 10 %, rounded to 0.5: 11.
    EXPECT_EQ(screen->resultCard()->findChild<KitLabel *>(u"salePrice"_s)->text(), u"$11.00"_s);
    EXPECT_TRUE(shown.contains(u"También tiene 2 precio(s) por volumen o lista."_s));
    const std::vector<ResolvedPriceEntry> entries =
        PriceCheckerDetail::resolvePriceEntries(unit, state(), state().branches().currentBranch());
    QStringList lines;
    // Name, detail and price are joined into one line, so a single comparison covers content and
    // order.
    for (const ResolvedPriceEntry &e : entries)
        lines.append(e.name + u'|' + e.detail + u'|' +
                     PriceCheckerDetail::formatPrice(e.currency, e.price, u"MXN"_s));
    // Entries without a minimum quantity come first, then 6, then 12. With 10 % added and rounding
    // to 0.5, 9.99 gives 10.989 and so 11, 9.5 gives 10.45 and so 10.50, and 9 gives 9.9 and so
    // 10. The code " usd " is shown trimmed and in capitals, and the business's own currency gets
    // no suffix.
    EXPECT_EQ(lines, (QStringList{"Exportación|Precio directo · Activa|$2.00 USD",
                                  "Lista personalizada|Precio directo · Activa|$11.00",
                                  "Anterior|Desde 6.0 pz · Inactiva|$10.50",
                                  "Mayoreo|Desde 12.0 pz · Activa|$10.00"}));
    // Stock by active branch, the most first, a branch with none shown too.
    const auto stock = PriceCheckerDetail::resolveStockByBranch(state(), *screen->product());
    ASSERT_EQ(stock.size(), 2u);
    EXPECT_EQ(stock[0], (std::pair<QString, double>{u"Norte"_s, 7}));
    EXPECT_EQ(stock[1], (std::pair<QString, double>{u"Centro"_s, 0}));
    // 7 + 0 + 4 = 11, with w9 included.
    EXPECT_TRUE(shown.contains(u"11.0 pz"_s)); // "Stock" counts every balance

    // The cost: only with the permission and the chip on, never adjusted.
    EXPECT_EQ(screen->resultCard()->findChild<QWidget *>(u"internalCost"_s), nullptr);
    auto *chip = screen->resultCard()->findChild<CatalogChip *>();
    ASSERT_NE(chip, nullptr);
    chip->click();
    // The card is asked for again at each poll, because the one held before the click may no
    // longer be the one shown.
    ASSERT_TRUE(waitUntil([&] {
        return screen->resultCard()->findChild<QWidget *>(u"internalCost"_s) != nullptr;
    }));
    // The stored cost as it is: with the branch's 10 % and rounding it would have read $8.00.
    EXPECT_TRUE(texts(screen->resultCard()).contains(u"$7.25"_s));
}

TEST_F(PriceCheckerTest, CostsNeedThePermission)
{
    putProducts({product(u"p1"_s, u"Leche"_s)}, {presentation(u"a"_s, u"p1"_s, u"7501"_s, 10.0)});
    PriceCheckerScreen *screen = openChecker(UserRole::cashier, {u"usuarios.pos_vender"_s});
    ASSERT_NE(screen, nullptr);
    // Switched on directly, past the chip. The permission must still win, so neither the chip nor
    // the cost may appear.
    screen->setShowCost(true);
    runTask(screen->_lookupCode(u"7501"_s, PriceCheckerScanOrigin::manual));
    ASSERT_NE(screen->resultCard(), nullptr);
    EXPECT_EQ(screen->resultCard()->findChild<CatalogChip *>(), nullptr);
    EXPECT_EQ(screen->resultCard()->findChild<QWidget *>(u"internalCost"_s), nullptr);
    EXPECT_TRUE(texts(screen->resultCard())
                    .contains(u"Este producto no tiene listas adicionales configuradas."_s));
}

TEST(PriceCheckerPromotions, Descriptions)
{
    // Each case fills in the numbers its type uses; 15.5 % also shows that the percentage is
    // rounded to a whole number, 16.
    const struct
    {
        PromotionType type;
        double percent;
        qint64 buy, pay, gift;
        const char *expected;
    } cases[] = {{PromotionType::fixedPrice, 0, 0, 0, 1, "Precio fijo promocional"},
                 {PromotionType::percentOff, 15.5, 0, 0, 1, "Descuento de 16%"},
                 {PromotionType::buyXPayY, 0, 3, 2, 1, "Lleva 3 y paga 2"},
                 {PromotionType::buyXGetY, 0, 3, 0, 1, "Compra 3 y recibe 1 extra"}};
    for (const auto &c : cases) {
        Promotion p;
        p.type = c.type;
        p.percentOff = c.percent;
        p.buyQuantity = c.buy;
        p.payQuantity = c.pay;
        p.giftQuantity = c.gift;
        // The expected texts are plain ASCII, which fromLatin1 reads unchanged. A text with
        // accents would need another conversion.
        EXPECT_EQ(PriceCheckerDetail::describePromotion(p), QString::fromLatin1(c.expected));
    }
}
