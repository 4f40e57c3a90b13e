// The checkout's completion road in a process of its own, for the durability test: it sells
// at random in the given shop folder until it is killed, and prints "ACK <uid>" once a sale's
// receipt would show.
//   sale-durability-child <folder> <seed>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>

#include <QCoreApplication>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/pos/sale_completion.h"
#include "app/providers/product_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/services/api_service.h"
#include "platform/core/clock.h"
#include "platform/preferences/preferences.h"
#include "tests/app/providers/pos/checkout_test_helpers.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;

namespace {

// Writes one line and flushes it at once. Stdout into a pipe is block buffered, so without the
// flush a kill would throw away lines already "said", and the parent, which steers its kill by
// these lines, would wait for them in vain.
void durabilitySay(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// The shop seeded in the folder must hold all four, each with at least one presentation. The draw
// below runs from 0 to 3, so its upper bound has to change along with this list.
const char *const kDurabilityProducts[] = {"p-refresco", "p-arroz", "p-queso", "p-leche"};

// A ticket of one to three lines, with or without a customer, and a payment of any mode.
CheckoutInputs durabilityTicket(AppState &state, std::mt19937 &random)
{
    CartProvider &cart = state.cart();
    cart.clear();
    const int lines = std::uniform_int_distribution<int>(1, 3)(random);
    for (int i = 0; i < lines; ++i) {
        const QString uid =
            QString::fromLatin1(kDurabilityProducts[std::uniform_int_distribution<int>(0, 3)(random)]);
        ProductProvider &catalogue = state.products();
        const Product *product = nullptr;
        for (const Product &p : catalogue.products()) {
            if (p.uid == uid)
                product = &p;
        }
        const ProductPresentation &presentation = catalogue.cachedPresentationsFor(uid).front();
        CartProvider::AddItemOptions options;
        // Bulk goods sell in eighths, from 0.125 up to 2.5. Eighths are exact in binary floating
        // point, so the quantities themselves bring no rounding into the later sums.
        options.quantityToAdd = presentation.isBulk
                                    ? std::uniform_int_distribution<int>(1, 20)(random) * 0.125
                                    : std::uniform_int_distribution<int>(1, 4)(random);
        const double price = presentation.precio.value_or(0);
        // Tax on the price of one presentation, before the quantity: a price of 20 at iva-16 gives
        // 3.2, other products give 0.
        options.taxAmount = product->taxId == u"iva-16"_s ? price * 0.16 : 0;
        cart.addItem(*product, presentation, price, options);
    }

    static const char *const customers[] = {nullptr, "cli-ana", "cli-carla"};
    const char *customer = customers[std::uniform_int_distribution<int>(0, 2)(random)];
    cart.setCustomer(customer ? CheckoutShop::customer(*state.services().localStore->store(),
                                                       QString::fromLatin1(customer))
                              : std::nullopt);

    // Read only after the lines and the customer are set, because the payment amounts below are
    // derived from it.
    const double total = cart.total();
    CheckoutInputs in;
    // Five equally likely payments. With a total of 83.4, case 0 receives 84 + 50 = 134; the mixed
    // one gives 41 by card and 104 in cash, which together cover the total; the last one puts 27
    // down. Wallet and credit are drawn only with a customer; without one, case 2 falls back to a
    // transfer and the last case to single mode.
    switch (std::uniform_int_distribution<int>(0, 4)(random)) {
    case 0:
        in.received = QString::number(std::ceil(total) + 50);
        break;
    case 1:
        in.methodKey = u"tarjeta_debito"_s;
        break;
    case 2:
        in.methodKey = customer ? u"monedero"_s : u"transferencia"_s;
        break;
    case 3:
        in.mode = CheckoutMode::mixed;
        in.amounts = {{u"tarjeta"_s, QString::number(std::floor(total / 2))},
                      {u"efectivo"_s, QString::number(std::ceil(total) + 20)}};
        break;
    default:
        in.mode = customer ? CheckoutMode::credit : CheckoutMode::single;
        in.downPayment = QString::number(std::floor(total / 3));
        in.months = QString::number(std::uniform_int_distribution<int>(0, 6)(random));
        in.interest = u"7.5"_s;
        break;
    }
    return in;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: sale-durability-child <folder> <seed>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The seed fixes the sequence of draws, so the parent can repeat a child's choice of tickets.
    // Text that is not a number reads as 0.
    std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));

    Preferences preferences(folder + u"/preferences.json"_s);
    MemorySecureStore secureStore;
    LocalStoreService localStore(preferences, folder);
    localStore.init();
    StockAlertProvider stockAlerts(preferences, localStore);
    ApiService api(u"http://127.0.0.1:9"_s, secureStore, preferences);
    // Holds plain pointers to the locals above. They are declared before the state so that they
    // outlive it.
    AppServices services;
    services.preferences = &preferences;
    services.localStore = &localStore;
    services.api = &api;
    services.stockAlerts = &stockAlerts;
    services.connectivitySource = [] { return new OfflineSource; };

    AppState state(services, 0);
    // Waits for everything a ticket needs: the logged-in user, the branch, the cash data and a
    // catalogue that is not just idle but filled, since the tickets pick their products from it.
    const bool loaded = waitUntil([&state] {
        return state.auth().currentUser().has_value() && !state.enterprise().isLoading() &&
               !state.products().isLoading() && !state.products().products().empty() &&
               state.branches().currentBranch().has_value() && !state.cash().isLoading();
    });
    if (!loaded) {
        std::fprintf(stderr, "sale-durability-child: the shop did not load\n");
        return 1;
    }
    state.cart().setSelectedRegister(QString::fromLatin1(CheckoutShop::kRegister));
    durabilitySay(u"READY"_s);

    // Has no exit of its own; the parent's kill ends it.
    for (;;) {
        const CheckoutInputs inputs = durabilityTicket(state, random);
        // The uid is made here, ahead of the sale, so that the same text can be announced before
        // the write and acknowledged after it.
        const QString uid = QString::number(UniqueClockIds::nextMillis());
        const SaleCompletion completion(state);
        auto prepared = completion.prepare(inputs, uid);
        // A refused ticket never gets a TRY line, so the parent does not count it as an attempt.
        if (auto *refusal = std::get_if<SaleCompletion::Refusal>(&prepared)) {
            durabilitySay(u"REFUSED "_s + refusal->message);
            continue;
        }
        // Must be out before the sale is completed: the parent takes a TRY with no ACK after it as
        // a sale cut short, and times its mid-sale kills by this line.
        durabilitySay(u"TRY "_s + uid);
        try {
            // Returns once the whole completion has run. Saying ACK any earlier would promise a
            // sale that may not be stored yet, and the test would then report it as lost.
            runTask(SaleCompletion::complete(
                &state, std::get<SaleCompletion::Prepared>(std::move(prepared))));
            durabilitySay(u"ACK "_s + uid);
        } catch (const std::exception &e) {
            durabilitySay(u"FAILED "_s + uid + u' ' + QString::fromUtf8(e.what()));
        }
    }
}
