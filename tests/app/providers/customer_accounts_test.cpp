#include <gtest/gtest.h>

#include <memory>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/models/customer_schema.h"
#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/cart_provider.h"
#include "app/providers/customer_payment_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/quote_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/services/connectivity_service.h"
#include "platform/core/clock.h"
#include "platform/preferences/preferences.h"
#include "tests/support/run_task.h"

namespace {

using namespace Qt::StringLiterals;

class QuietConnectivity final : public ConnectivitySource
{
public:
    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override
    {
        co_return QList<ConnectionKind>{ConnectionKind::none};
    }
};

Customer customerNamed(const QString &uid, const QString &name)
{
    Customer c;
    c.uid = uid;
    c.name = name;
    c.phone = u"55 1234 5678"_s;
    c.email = uid + u"@correo.mx"_s;
    c.syncStatus = u"sincronizado"_s;
    return c;
}

class CustomerAccountsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        preferences = std::make_unique<Preferences>(dir.filePath(u"p.json"_s));
        store = std::make_unique<LocalStoreService>(*preferences, dir.path());
        store->init();
    }

    store::Database &db() { return *store->store(); }

    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<LocalStoreService> store;
};

TEST_F(CustomerAccountsTest, BalanceOperationsFloorAtZeroKeepTheSyncStatusAndIgnoreUnknownUids)
{
    Customer ana = customerNamed(u"c-1"_s, u"Ana"_s);
    ana.creditBalance = 100;
    ana.saldoMonedero = 30;
    ana.loyaltyPoints = 40;
    ana.totalPurchases = 500;
    auto collection = customers(db());
    collection.put(ana);
    CustomerProvider provider(db());
    ASSERT_TRUE(waitUntil([&] { return !provider.customers().empty(); }));

    runTask(provider.registerCreditPayment(u"c-1"_s, 150));
    runTask(provider.registerWalletCharge(u"c-1"_s, 45));
    runTask(provider.registerLoyaltyMovement(u"c-1"_s, 10, 80, 250));
    runTask(provider.registerCreditCharge(u"c-1"_s, 20));
    const Customer after = *provider.getCustomerByUid(u"c-1"_s);
    EXPECT_EQ(after.creditBalance, 20); // 100 - 150 floors at 0, then + 20
    EXPECT_EQ(after.saldoMonedero, 0);
    EXPECT_EQ(after.loyaltyPoints, 0); // 40 + 10 - 80
    EXPECT_EQ(after.totalPointsEarned, 10);
    EXPECT_EQ(after.totalPointsRedeemed, 80); // not floored
    EXPECT_EQ(after.totalPurchases, 750);
    EXPECT_EQ(after.syncStatus, u"sincronizado"_s);
    // Saved, not only in memory.
    EXPECT_EQ(collection.query().findAll().front().creditBalance, 20);

    QSignalSpy notified(&provider, &CustomerProvider::changed);
    runTask(provider.registerCreditPayment(u"nadie"_s, 10));
    EXPECT_EQ(notified.count(), 0);
    EXPECT_FALSE(provider.getCustomerByUid(u"C-1"_s)); // uids compare exactly
}

TEST_F(CustomerAccountsTest, AddedCustomerIsStoredAndListed)
{
    CustomerProvider provider(db());
    runTask(provider.addCustomer(customerNamed(u"c-9"_s, u"Bruno"_s)));
    ASSERT_EQ(provider.customers().size(), 1u);
    EXPECT_EQ(provider.customers().front().name, u"Bruno"_s);
    EXPECT_FALSE(provider.isLoading());
}

TEST_F(CustomerAccountsTest, PaymentsOfASaleAreReadBackByTheSaleUidNewestFirst)
{
    CustomerPaymentProvider provider(db());
    const auto payment = [](const QString &uid, const QString &sale, const int day) {
        CustomerPayment p;
        p.uid = uid;
        p.customerId = u"c-1"_s;
        p.date = DateTime::local(2025, 3, day, 10);
        p.amount = day;
        p.saleUid = sale;
        p.reference = sale;
        return p;
    };
    runTask(provider.addPayment(payment(u"p-1"_s, u"v-1"_s, 1)));
    runTask(provider.addPayment(payment(u"p-2"_s, u"v-2"_s, 2)));
    runTask(provider.addPayment(payment(u"p-3"_s, u"v-1"_s, 3)));
    ASSERT_EQ(provider.payments().size(), 3u);
    EXPECT_EQ(provider.payments().front().uid, u"p-3"_s);
    const std::vector<CustomerPayment> ofSale = runTask(provider.fetchPaymentsForSale(u"v-1"_s));
    ASSERT_EQ(ofSale.size(), 2u);
    EXPECT_EQ(ofSale[0].uid, u"p-3"_s);
    EXPECT_EQ(ofSale[1].uid, u"p-1"_s);
    EXPECT_TRUE(runTask(provider.fetchPaymentsForSale(u"v-9"_s)).empty());
}

class QuoteProviderTest : public ::testing::Test
{
protected:
    QuoteProviderTest()
        : preferences(dir.filePath(u"p.json"_s)), connectivity(preferences, new QuietConnectivity)
    {}
    ~QuoteProviderTest() override { Clock::setForTesting(nullptr); }

    // A ticket of two lines with a customer, a 10 % discount and a loyalty reward.
    void fillTicket(CartProvider &cart, bool withCustomer)
    {
        Product product;
        product.uid = u"p-1"_s;
        product.name = u"Café"_s;
        ProductPresentation presentation;
        presentation.uid = u"pr-1"_s;
        presentation.productUid = product.uid;
        presentation.unitSymbol = u"pz"_s;
        cart.addItem(product, presentation, 50, {.quantityToAdd = 2, .taxAmount = 8});
        if (withCustomer) {
            Customer c = customerNamed(u"c-1"_s, u"Ana López"_s);
            cart.setCustomer(c);
            cart.applyLoyaltyReward(u"Descuento por puntos"_s, 100, 5);
        }
        cart.setDiscount(CartDiscountType::percent, 10);
    }

    QTemporaryDir dir;
    Preferences preferences;
    ConnectivityService connectivity;
};

TEST_F(QuoteProviderTest, QuoteFromTheTicketIsStoredPendingWithItsValidityAndTotals)
{
    // 31 January at 10:00 local, 15 days: valid until 15 February at 23:59.
    Clock::setForTesting([] { return DateTime::local(2025, 1, 31, 10).microsecondsSinceEpoch(); });
    UniqueClockIds::resetForTesting();
    QuoteProvider provider(preferences, connectivity);
    EXPECT_FALSE(provider.loading());
    CartProvider cart;
    fillTicket(cart, true);

    const Quote quote =
        runTask(provider.createFromCart(cart, u"suc-1"_s, u"  entrega mañana \n"_s, 15));
    EXPECT_TRUE(quote.id.startsWith(u"cot_"_s));
    EXPECT_TRUE(QRegularExpression(u"^COT-250131-[0-9A-Z]{4}$"_s).match(quote.folio).hasMatch())
        << qPrintable(quote.folio);
    EXPECT_EQ(quote.validUntil, DateTime::local(2025, 2, 15, 23, 59));
    EXPECT_EQ(quote.status, QuoteStatus::pending);
    EXPECT_EQ(quote.customerId, u"c-1"_s);
    EXPECT_EQ(quote.customerName, u"Ana López"_s);
    EXPECT_EQ(quote.notes, u"entrega mañana"_s);
    ASSERT_EQ(quote.lines.size(), 1u);
    EXPECT_EQ(quote.lines[0], (QuoteLine{u"Café"_s, 2, u"pz"_s, 50, 8}));
    EXPECT_EQ(quote.subtotal, 100);
    EXPECT_EQ(quote.discount, 15); // 10 % of 100, plus the 5 of the reward
    EXPECT_EQ(quote.total, cart.total());
    EXPECT_EQ(quote.origin, u"movil"_s);
    EXPECT_EQ(quote.branchId, u"suc-1"_s);
    EXPECT_EQ(cart.items().size(), 1u); // the ticket itself stays

    // Stored at once: a new provider (the next epoch) reads it back, still pending.
    QuoteProvider again(preferences, connectivity);
    ASSERT_EQ(again.quotes().size(), 1u);
    EXPECT_EQ(again.quotes().front(), quote);
    EXPECT_EQ(again.pendingIds(), QStringList{quote.id});
}

TEST_F(QuoteProviderTest, QuoteWithoutCustomerKeepsEmptyContactTexts)
{
    QuoteProvider provider(preferences, connectivity);
    CartProvider cart;
    fillTicket(cart, false);
    const Quote quote = runTask(provider.createFromCart(cart, std::nullopt, QString(), 7));
    EXPECT_FALSE(quote.customerId);
    EXPECT_TRUE(quote.customerName.isEmpty());
    EXPECT_TRUE(quote.customerPhone.isEmpty());
    EXPECT_TRUE(quote.customerEmail.isEmpty());
    EXPECT_FALSE(quote.branchId);
}

TEST_F(QuoteProviderTest, OlderLayoutsAndStrayPendingIdsAreReadAsTheStoreSays)
{
    Quote a;
    a.id = u"cot_1"_s;
    a.folio = u"COT-250101-AAAA"_s;
    Quote b = a;
    b.id = u"cot_2"_s;
    // A bare list: every quote is pending and the store is rewritten in the current layout.
    preferences.setString(QuoteProvider::kPrefKey, json::dump(Json::array({a.toMap(), b.toMap()})));
    {
        QuoteProvider provider(preferences, connectivity);
        EXPECT_EQ(provider.pendingIds(), (QStringList{u"cot_1"_s, u"cot_2"_s}));
        const Json stored = json::parse(*preferences.getString(QuoteProvider::kPrefKey));
        ASSERT_TRUE(stored.is_object());
        EXPECT_EQ(stored["pending"], Json::array({"cot_1", "cot_2"}));
    }
    // A pending id whose quote is not stored is dropped; the deleted ids are kept.
    Json object = Json::object();
    object["quotes"] = Json::array({a.toMap()});
    object["pending"] = Json::array({"cot_9", "cot_1"});
    object["deleted"] = Json::array({"cot_7"});
    preferences.setString(QuoteProvider::kPrefKey, json::dump(object));
    QuoteProvider provider(preferences, connectivity);
    EXPECT_EQ(provider.pendingIds(), QStringList{u"cot_1"_s});
    EXPECT_EQ(provider.deletedIds(), QStringList{u"cot_7"_s});
    // Text that is not JSON: empty lists, no failure.
    preferences.setString(QuoteProvider::kPrefKey, u"{roto"_s);
    EXPECT_TRUE(QuoteProvider(preferences, connectivity).quotes().empty());
}

} // namespace
