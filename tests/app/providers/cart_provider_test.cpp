/*
 * Checks the arithmetic, line matching, notifications and snapshots of CartProvider, which holds
 * the ticket being sold. The helpers fill in products, presentations and lines, and setLines
 * replaces the whole ticket through the online order call, so prices, taxes and gift flags are
 * exactly those a test gives. Several tests count the changed signal: a setter given the value it
 * already holds stays silent, and a call that alters several things at once signals once.
 * Snapshots are written by one cart and read by another, then fed with malformed values.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/cart_provider.h"
#include "platform/core/clock.h"

namespace {

using namespace Qt::StringLiterals;

Product product(const QString &uid, const QString &classification = {})
{
    Product p;
    p.uid = uid;
    p.name = u"Producto "_s + uid;
    p.image = u"🍎"_s;
    // The classification lives in the product's detail, not in the cart line, which is why the
    // prescription checks need a catalogue. Left empty, the product asks for no prescription
    // action.
    p.detail.edit().clasificacionSanitaria = classification;
    return p;
}

ProductPresentation presentation(const QString &uid, const QString &productUid,
                                 const double factor = 1, const bool bulk = false)
{
    ProductPresentation r;
    r.uid = uid;
    r.productUid = productUid;
    r.factorConversion = factor;
    r.isBulk = bulk;
    r.unitSymbol = bulk ? u"kg"_s : u"pz"_s;
    return r;
}

// `tax` is per unit, not per line: 2 units with 8 each owe 16. Without a presentation id the line
// is found by its product id.
CartItem line(const QString &productId, std::optional<QString> presentationId, const double price,
              const double quantity, const double tax = 0, const bool gift = false)
{
    CartItem item;
    item.productId = productId;
    item.presentationId = std::move(presentationId);
    item.productPrice = price;
    item.quantity = quantity;
    item.taxAmount = tax;
    item.isPromoGift = gift;
    return item;
}

Customer customer(const QString &uid, const QString &name = u"Ana"_s)
{
    Customer c;
    c.uid = uid;
    c.name = name;
    return c;
}

class CartTest : public ::testing::Test
{
protected:
    // The test clock is global, so it is put back even after tests that never set it.
    void TearDown() override { Clock::setForTesting(nullptr); }

    void setLines(std::vector<CartItem> lines)
    {
        // Replaces the lines as they are, without merging, and resets the discount. A test that
        // needs a discount must therefore set it after this call.
        cart.cargarPedidoEnLinea(QString(), std::nullopt, 0, std::move(lines), QString());
    }

    CartProvider cart;
};

TEST_F(CartTest, TotalsInTheirOrderOfOperations)
{
    // Lines: 2 × 50 with 8 tax per unit, a gift of 10 with 1.6 tax: 16 % of 110. The tax is owed
    // on what the discounts leave charged, so every total is that base × 1.16.
    const std::vector<CartItem> lines = {line(u"a"_s, u"a1"_s, 50, 2, 8),
                                         line(u"g"_s, u"g1"_s, 10, 1, 1.6, true)};
    // The manual discount comes first, capped at the subtotal, and loyalty takes at most what is
    // left. Fixed 20 with loyalty 50: 110 - 20 - 50 = 40 charged, 16 % of it is 6.4, total 46.4.
    // Fixed 100 with loyalty 25: only 10 is left, so loyalty counts as 10 and nothing is owed. At
    // 150 % the discount is 110 and the loyalty of 30 has nothing to reduce.
    const struct
    {
        const char *what;
        CartDiscountType type;
        double value;
        double loyalty;
        double discount;
        double loyaltyDiscount;
        double tax;
        double total;
    } cases[] = {
        {"none", CartDiscountType::percent, 0, 0, 0, 0, 17.6, 127.6},
        {"10 %", CartDiscountType::percent, 10, 0, 11, 0, 15.84, 114.84},
        {"150 % counts as 100 %", CartDiscountType::percent, 150, 30, 110, 0, 0, 0},
        {"fixed 20 and loyalty 50", CartDiscountType::fixed, 20, 50, 20, 50, 6.4, 46.4},
        {"fixed above the subtotal", CartDiscountType::fixed, 500, 0, 110, 0, 0, 0},
        {"loyalty above what is left", CartDiscountType::fixed, 100, 25, 100, 10, 0, 0},
        {"negative discount stored as 0", CartDiscountType::fixed, -5, 0, 0, 0, 17.6, 127.6},
    };
    for (const auto &c : cases) {
        // Lines first, then the discount: in the other order the loading would clear it.
        setLines(lines);
        cart.setDiscount(c.type, c.value);
        cart.applyLoyaltyReward(u"Descuento"_s, 100, c.loyalty);
        EXPECT_EQ(cart.subtotal(), 110) << c.what;
        // Sums such as 17.6 have no exact binary form, so tax and total are compared with a
        // tolerance.
        EXPECT_NEAR(cart.tax(), c.tax, 1e-9) << c.what;
        EXPECT_DOUBLE_EQ(cart.discount(), c.discount) << c.what;
        EXPECT_DOUBLE_EQ(cart.loyaltyDiscount(), c.loyaltyDiscount) << c.what;
        EXPECT_NEAR(cart.total(), c.total, 1e-9) << c.what;
        // Units of the lines that are not gifts: the 2 of "a". The gift adds its 10 to the
        // subtotal but nothing to the count.
        EXPECT_EQ(cart.itemCount(), 2) << c.what;
    }
    EXPECT_EQ(cart.discountValue(), 0); // -5 was stored as 0

    setLines({line(u"g"_s, u"g1"_s, 10, 3, 0, true)});
    EXPECT_EQ(cart.itemCount(), 0); // only gifts: nothing to sell, yet they are priced
    EXPECT_EQ(cart.subtotal(), 30);
}

TEST_F(CartTest, AddingMergesIntoTheLineOfThePresentation)
{
    // A fixed time, so that the notice below can be compared as a whole, its timestamp included.
    Clock::setForTesting([] { return DateTime::local(2024, 3, 1, 12).microsecondsSinceEpoch(); });
    const Product p = product(u"p"_s);
    const ProductPresentation box = presentation(u"caja"_s, u"p"_s, 12);
    QSignalSpy ticket(&cart, &CartProvider::changed);
    QSignalSpy notices(&cart.lastAdded(), &LastAddedNotifier::changed);

    cart.addItem(p, box, 100, {.quantityToAdd = 2, .taxAmount = 16});
    // Same presentation, so this goes into the first line: 2 + 3 = 5 units. The new price and tax
    // are ignored, but a prescription flag set by a later addition is taken over.
    cart.addItem(p, box, 90, {.prescriptionRequired = true, .quantityToAdd = 3, .taxAmount = 1});
    ASSERT_EQ(cart.items().size(), 1u);
    const CartItem &merged = cart.items()[0];
    EXPECT_EQ(merged.quantity, 5);
    EXPECT_EQ(merged.productPrice, 100); // the first addition's price and tax stay
    EXPECT_EQ(merged.taxAmount, 16);
    EXPECT_TRUE(merged.prescriptionRequired);
    EXPECT_EQ(merged.productName, u"Producto p"_s);
    EXPECT_EQ(merged.productImage, u"🍎"_s);
    EXPECT_EQ(merged.factorConversion, 12);
    EXPECT_EQ(merged.unitSymbol, u"pz"_s);
    EXPECT_EQ(ticket.count(), 2);
    EXPECT_EQ(notices.count(), 2);
    // The notice carries the 3 units just added, not the merged 5, and the 2 additions so far.
    EXPECT_EQ(cart.lastAdded().value(),
              (LastAddedNotice{3, DateTime::local(2024, 3, 1, 12), 2, u"p"_s}));

    // A gift of the same presentation is never merged into.
    cart.replacePromoGifts({line(u"p"_s, u"kilo"_s, 0, 1, 0, true)});
    // The gift line has the same key "kilo", so only its gift flag keeps the two apart. A merge
    // would leave two lines, the gift with 1.75 units.
    cart.addItem(product(u"q"_s), presentation(u"kilo"_s, u"q"_s, 1, true), 20,
                 {.quantityToAdd = 0.75});
    ASSERT_EQ(cart.items().size(), 3u);
    EXPECT_TRUE(cart.items()[2].isBulk);
    EXPECT_EQ(cart.items()[2].quantity, 0.75);
    EXPECT_EQ(cart.items()[1].quantity, 1);

    // clear keeps the register, the discount type and the notice count.
    cart.setSelectedRegister(u"caja1"_s);
    cart.setDiscount(CartDiscountType::fixed, 10);
    cart.clear();
    EXPECT_TRUE(cart.items().empty());
    EXPECT_EQ(cart.selectedRegisterId(), u"caja1"_s);
    EXPECT_EQ(cart.discountType(), CartDiscountType::fixed);
    EXPECT_EQ(cart.discountValue(), 0);
    cart.addItem(p, box, 100);
    // Fourth addition: the box twice, the bulk product and this one. Replacing the gifts did not
    // count as one.
    EXPECT_EQ(cart.lastAdded().value()->n, 4);
}

TEST_F(CartTest, LinesAreFoundByPresentationElseProduct)
{
    // A line without a presentation id has its product id as key.
    setLines({line(u"p"_s, std::nullopt, 10, 1)});
    QSignalSpy spy(&cart, &CartProvider::changed);

    // Sets the quantity to 4; it does not add 4 to the 1 that is there.
    cart.updateQuantity(u"p"_s, std::nullopt, 4);
    // Mind the order of the numbers: the tax per unit comes first, then the price.
    cart.updateItemPricing(u"p"_s, std::nullopt, 1.6, 12);
    EXPECT_EQ(cart.items()[0].quantity, 4);
    EXPECT_EQ(cart.items()[0].productPrice, 12);
    EXPECT_EQ(spy.count(), 2);

    // addItem of a presentation of that product appends, and quantityOf counts only that key.
    cart.addItem(product(u"p"_s), presentation(u"pz"_s, u"p"_s), 10);
    // The old line answers to the key "p" and the new one to "pz", so the same product stands on
    // the ticket twice.
    EXPECT_EQ(cart.items().size(), 2u);
    EXPECT_EQ(cart.quantityOf(u"p"_s, u"pz"_s), 1);
    EXPECT_EQ(cart.quantityOf(u"p"_s, u"otra"_s), 0);
    spy.clear();

    // A key that no line has: nothing, no notice; but removeItem always notifies.
    cart.updateQuantity(u"x"_s, u"x"_s, 3);
    cart.updateItemPricing(u"x"_s, u"x"_s, 1, 1);
    cart.updateItemPricing(u"p"_s, std::nullopt, 1.6, 12); // the same values
    EXPECT_EQ(spy.count(), 0);
    cart.removeItem(u"x"_s, u"x"_s);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(cart.items().size(), 2u);

    // 0 removes the line.
    cart.updateQuantity(u"p"_s, u"pz"_s, 0);
    EXPECT_EQ(cart.items().size(), 1u);
    cart.removeItem(u"p"_s, std::nullopt);
    EXPECT_TRUE(cart.items().empty());
}

TEST_F(CartTest, TicketSettingsNotifyOnlyWhenTheyChange)
{
    QSignalSpy spy(&cart, &CartProvider::changed);
    cart.setCustomer(customer(u"c1"_s));
    // Negative points and amounts are stored as 0, but the label is new, so this call still
    // notifies.
    cart.applyLoyaltyReward(u"Descuento $50"_s, -3, -50);
    EXPECT_EQ(cart.redeemedLoyaltyPoints(), 0);
    EXPECT_EQ(cart.loyaltyDiscountValue(), 0);
    cart.applyLoyaltyReward(u"Descuento $50"_s, 100, 50);

    // Same uid (a reloaded record): the reward stays.
    cart.setCustomer(customer(u"c1"_s, u"Ana María"_s));
    EXPECT_EQ(cart.loyaltyRewardLabel(), u"Descuento $50"_s);
    EXPECT_EQ(cart.selectedCustomer()->name, u"Ana María"_s);
    // Another customer, or none: the reward goes.
    cart.setCustomer(customer(u"c2"_s));
    EXPECT_EQ(cart.loyaltyRewardLabel(), QString());
    EXPECT_EQ(cart.redeemedLoyaltyPoints(), 0);
    cart.applyLoyaltyReward(u"Producto gratis"_s, 150, 20);
    cart.setCustomer(std::nullopt);
    EXPECT_EQ(cart.loyaltyDiscountValue(), 0);
    const int before = spy.count();
    // One signal for each call so far: four times setCustomer and three times applyLoyaltyReward.
    // Dropping the reward along with the customer adds no second signal.
    EXPECT_EQ(before, 7);

    // Each of these asks for the state the ticket is already in, so none may signal.
    cart.setCustomer(std::nullopt);
    cart.setRecetaAccion(QString());
    cart.setSelectedRegister(std::nullopt);
    cart.clearDiscount();
    cart.clearLoyaltyReward();
    cart.replacePromoGifts({});
    cart.saveCheckoutDraft(std::nullopt);
    EXPECT_EQ(spy.count(), before);

    cart.setRecetaAccion(u"retenida"_s);
    cart.setRental(u"r1"_s, u"R-7"_s);
    cart.saveCheckoutDraft(
        CartCheckoutDraft{u"efectivo"_s, {{u"efectivo"_s, u"100"_s}}, false, QString(), 0, 0});
    EXPECT_EQ(spy.count(), before + 3);
    // The fourth signal after `before`. It drops the draft, the rental and the prescription action
    // together.
    cart.clear();
    EXPECT_FALSE(cart.checkoutDraft());
    EXPECT_FALSE(cart.rentaUid());
    EXPECT_EQ(cart.recetaAccion(), QString());

    // The disposed ticket tells nobody.
    cart.dispose();
    // After dispose() setters may still be called, for example by work that ends late; the count
    // stays at the four signals from before.
    cart.setRecetaAccion(u"sellada"_s);
    EXPECT_EQ(spy.count(), before + 4);
}

TEST_F(CartTest, OnlineOrderReplacesTheTicketInOneNotification)
{
    cart.setSelectedRegister(u"caja1"_s);
    cart.addItem(product(u"p"_s), presentation(u"pz"_s, u"p"_s), 10);
    cart.setDiscount(CartDiscountType::percent, 10);
    QSignalSpy spy(&cart, &CartProvider::changed);
    // Two lines with the same key, which addItem would have merged into one of 3 units.
    const std::vector<CartItem> lines = {line(u"a"_s, u"a1"_s, 5, 2), line(u"a"_s, u"a1"_s, 5, 1)};
    cart.cargarPedidoEnLinea(u"Luis"_s, customer(u"c9"_s), 41, lines, u"pedido-1"_s);
    // Lines, customer, order link and discount change together, so a listener never sees the new
    // lines with the old discount.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(cart.items(), lines); // as they are: no merge
    EXPECT_EQ(cart.selectedCustomer()->uid, u"c9"_s);
    EXPECT_EQ(cart.onlineOrderLink(), (OnlineOrderLink{u"Luis"_s, 41, u"pedido-1"_s}));
    // The register survives the replacement and the discount does not, just as with clear().
    EXPECT_EQ(cart.selectedRegisterId(), u"caja1"_s);
    EXPECT_EQ(cart.discountValue(), 0);
}

TEST_F(CartTest, Prescriptions)
{
    CartItem rx = line(u"a"_s, u"a1"_s, 5, 1);
    rx.prescriptionRequired = true;
    CartItem rxGift = rx;
    rxGift.isPromoGift = true;
    // Three kinds of line: "b" needs no prescription itself, "a" does, and the gift copy of "a"
    // has the flag but is left out of prescriptionItems().
    setLines({line(u"b"_s, u"b1"_s, 5, 1), rx, rxGift});
    // "b" is the classified product. It makes the action necessary although its own line has no
    // prescription flag.
    const std::vector<Product> catalogue = {product(u"a"_s), product(u"b"_s, u"IV"_s)};

    EXPECT_TRUE(cart.hasPrescriptionItems());
    EXPECT_EQ(cart.prescriptionItems().size(), 1u);
    EXPECT_FALSE(cart.isPrescriptionComplete(catalogue));
    // A classified product anywhere on the ticket asks for the prescription action.
    EXPECT_TRUE(cart.requiereRecetaAccion(catalogue));

    QSignalSpy spy(&cart, &CartProvider::changed);
    // All three values are trimmed before they are stored on the prescription lines.
    cart.setPrescriptionData(u" d1 "_s, u"  Dra. López "_s, u" R-100 "_s);
    EXPECT_EQ(cart.selectedDoctorId(), u"d1"_s);
    EXPECT_EQ(cart.selectedDoctorName(), u"Dra. López"_s);
    EXPECT_EQ(cart.prescriptionNumber(), u"R-100"_s);
    EXPECT_FALSE(cart.items()[2].doctorName); // the gift line is not a prescription line
    // Equal to the stored values after trimming, so the count stays at 1.
    cart.setPrescriptionData(u"d1"_s, u"Dra. López"_s, u"R-100"_s);
    EXPECT_EQ(spy.count(), 1);
    // Doctor and number are there, but the classified "b" in the catalogue still asks for an
    // action.
    EXPECT_FALSE(cart.isPrescriptionComplete(catalogue));
    cart.setRecetaAccion(u"retenida"_s);
    EXPECT_TRUE(cart.isPrescriptionComplete(catalogue));
    EXPECT_TRUE(cart.isPrescriptionComplete({product(u"a"_s)})); // no classification needed

    cart.clearPrescriptionData();
    cart.clearPrescriptionData();
    // The data, the action and the first clearing signalled; clearing what is already empty did
    // not.
    EXPECT_EQ(spy.count(), 3);
    EXPECT_FALSE(cart.selectedDoctorName());
    cart.setPrescriptionData(u"d1"_s, u"   "_s, u"R-1"_s);
    EXPECT_FALSE(cart.isPrescriptionComplete(catalogue));

    // No line of this ticket requires a prescription, so there is nothing to complete. The doctor
    // was kept on the lines and went with them.
    setLines({line(u"b"_s, u"b1"_s, 5, 1)});
    EXPECT_TRUE(cart.isPrescriptionComplete(catalogue));
    EXPECT_FALSE(cart.selectedDoctorId());
}

TEST_F(CartTest, SnapshotRoundTrip)
{
    CartItem rx = line(u"a"_s, u"a1"_s, 12.5, 3, 2);
    rx.productName = u"Jarabe"_s;
    rx.prescriptionRequired = true;
    rx.doctorId = u"d1"_s;
    rx.doctorName = u"Dr. Ruiz"_s;
    rx.prescriptionNumber = u"R-9"_s;
    rx.factorConversion = 12;
    rx.unitSymbol = u"caja"_s;
    // 3 units with a factor of 12 are 36 base units, here split into 20 and 16. The second part
    // has no ids, which checks that empty values come back empty and not as blank texts.
    rx.lotAllocations = {{u"alm"_s, u"L1"_s, 20}, {std::nullopt, std::nullopt, 16}};
    CartItem gift = line(u"g"_s, u"g1"_s, 0, 1, 0, true);
    gift.promotionId = u"promo"_s;
    gift.isBulk = true;
    // A rental's deposit comes back as one, untaxed.
    CartItem deposit = line(u"dep"_s, u"dep1"_s, 500, 1, 80);
    deposit.isDeposit = true;
    setLines({rx, gift, deposit});
    cart.setCustomer(customer(u"c1"_s));
    cart.setSelectedRegister(u"caja1"_s);
    cart.setDiscount(CartDiscountType::fixed, 5);
    cart.applyLoyaltyReward(u"Descuento $50"_s, 100, 50);
    cart.setRental(u"renta-1"_s, u"R-3"_s);
    cart.setRecetaAccion(u"sellada"_s);

    const CartSnapshot snapshot = cart.toSnapshot();
    // The key counts here and for the item below pin the format: a key added or removed makes them
    // fail, so that the reader is considered too.
    EXPECT_EQ(snapshot.size(), 11u);
    EXPECT_EQ(snapshot["selectedCustomerId"], "c1");
    EXPECT_EQ(snapshot["discountType"], "fixed");
    EXPECT_EQ(snapshot["items"][0].size(), 17u);
    EXPECT_EQ(snapshot["items"][2]["isDeposit"], true);

    CartProvider restored;
    // Set before the spy exists and before the restore, to show that restoring leaves it alone.
    restored.setRecetaAccion(u"retenida"_s);
    QSignalSpy spy(&restored, &CartProvider::changed);
    // Goes through text and back, so number and null handling of the JSON layer is covered as
    // well. The callback supplies the tax per unit for the restored lines.
    restored.restoreFromSnapshot(json::parse(json::dump(snapshot)), customer(u"c1"_s),
                                 [](const CartItem &) { return 0.16; });
    EXPECT_EQ(spy.count(), 1);
    std::vector<CartItem> expected = {rx, gift, deposit};
    // A snapshot carries no tax per unit: it is priced again, the deposit never.
    expected[0].taxAmount = 0.16;
    expected[1].taxAmount = 0.16;
    expected[2].taxAmount = 0.0;
    EXPECT_EQ(restored.items(), expected);
    EXPECT_EQ(restored.selectedCustomer()->uid, u"c1"_s);
    EXPECT_EQ(restored.selectedRegisterId(), u"caja1"_s);
    EXPECT_EQ(restored.discountType(), CartDiscountType::fixed);
    EXPECT_EQ(restored.discountValue(), 5);
    EXPECT_EQ(restored.loyaltyDiscountValue(), 50);
    EXPECT_EQ(restored.redeemedLoyaltyPoints(), 100);
    EXPECT_EQ(restored.loyaltyRewardLabel(), u"Descuento $50"_s);
    EXPECT_EQ(restored.rentaUid(), u"renta-1"_s);
    EXPECT_EQ(restored.rentaFolio(), u"R-3"_s);
    EXPECT_EQ(restored.recetaAccion(), u"retenida"_s); // not part of a snapshot
    // Equal even though the taxes per unit differ now, because a snapshot doesn't hold them.
    EXPECT_EQ(restored.toSnapshot(), snapshot);
}

TEST_F(CartTest, SnapshotReaderTolerance)
{
    // A map whose values all have the wrong kind. It still counts as a line, while the text and
    // the number added after it are skipped, so three entries give one line.
    Json oddLine = Json::object();
    oddLine["quantity"] = "dos";
    oddLine["price"] = Json::array();
    oddLine["isPromoGift"] = "si";
    oddLine["lotAllocations"] = "x";
    oddLine["presentacion_uid"] = Json::object();
    Json oddLines = Json::array();
    oddLines.push_back(oddLine);
    oddLines.push_back("no es un mapa");
    oddLines.push_back(3);
    // What the reader accepts: numbers where a text is expected (5 becomes "5"), numeric texts
    // where a number is expected ("12.5"), and fractions of points cut off (99.9 becomes 99). A
    // boolean is not read as a number, and an unknown enum name gives percent.
    const struct
    {
        const char *what;
        Json snapshot;
        std::size_t lines;
        CartDiscountType type;
        double discountValue;
        std::optional<QString> registerId;
        qint64 points;
        QString label;
    } cases[] = {
        {"empty", Json::object(), 0, CartDiscountType::percent, 0, std::nullopt, 0, {}},
        {"names are exact",
         Json{{"discountType", "FIXED"}},
         0,
         CartDiscountType::percent,
         0,
         std::nullopt,
         0,
         {}},
        {"null register",
         Json{{"selectedRegisterId", nullptr}},
         0,
         CartDiscountType::percent,
         0,
         std::nullopt,
         0,
         {}},
        {"texts trimmed, numbers as text",
         Json{{"selectedRegisterId", " 7 "},
              {"discountValue", "12.5"},
              {"redeemedLoyaltyPoints", 99.9},
              {"loyaltyRewardLabel", "  Premio "}},
         0, CartDiscountType::percent, 12.5, u"7"_s, 99, u"Premio"_s},
        {"values of other kinds read as defaults",
         Json{{"items", oddLines},
              {"selectedRegisterId", 5},
              {"discountValue", true},
              {"redeemedLoyaltyPoints", "muchos"},
              {"loyaltyRewardLabel", 3}},
         1, CartDiscountType::percent, 0, u"5"_s, 0, u"3"_s},
        {"items that is not a list",
         Json{{"items", Json{{"a", 1}}}},
         0,
         CartDiscountType::percent,
         0,
         std::nullopt,
         0,
         {}},
        {"not a map at all",
         Json::array({1, 2}),
         0,
         CartDiscountType::percent,
         0,
         std::nullopt,
         0,
         {}},
    };
    for (const auto &c : cases) {
        // The cart is shared by all cases. Values that differ from the defaults are set before
        // each restore, so a missing key must overwrite them; leaving the old ones would fail.
        cart.setSelectedRegister(u"antes"_s);
        cart.setDiscount(CartDiscountType::fixed, 3);
        EXPECT_NO_THROW(cart.restoreFromSnapshot(c.snapshot, std::nullopt)) << c.what;
        EXPECT_EQ(cart.items().size(), c.lines) << c.what;
        EXPECT_EQ(cart.discountType(), c.type) << c.what;
        EXPECT_EQ(cart.discountValue(), c.discountValue) << c.what;
        EXPECT_EQ(cart.selectedRegisterId(), c.registerId) << c.what;
        EXPECT_EQ(cart.redeemedLoyaltyPoints(), c.points) << c.what;
        EXPECT_EQ(cart.loyaltyRewardLabel(), c.label) << c.what;
    }
    // The odd line: every key at its default.
    cart.restoreFromSnapshot(cases[4].snapshot, std::nullopt);
    const CartItem &odd = cart.items()[0];
    // The default quantity is 1, not 0, while an unreadable price stays empty and is not taken as
    // a price of 0.
    EXPECT_EQ(odd.quantity, 1);
    EXPECT_FALSE(odd.productPrice);
    EXPECT_FALSE(odd.isPromoGift);
    EXPECT_FALSE(odd.presentationId);
    EXPECT_TRUE(odd.lotAllocations.empty());
    EXPECT_EQ(odd.factorConversion, 1);
}

} // namespace
