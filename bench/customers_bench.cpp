#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <memory>

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include "app/models/branch_schema.h"
#include "app/models/customer_payment.h"
#include "app/models/customer_schema.h"
#include "app/models/sale_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/customer_payment_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/sales_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/customer_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/screens/customers/customer_rules.h"
#include "app/screens/customers/customer_statement.h"
#include "app/screens/customers/customers_screen.h"
#include "app/services/api_service.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_scope.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "platform/store/database.h"

// The customers screen at a shop's size: 10,000 customers and 200,000 sales, one in ten on
// credit, spread over the customers (20 sales and 2 credit sales with a payment each). Measured
// with the event loop running: a keystroke in the search until the list is painted, and a
// statement opened until its figures are shown. The baselines are the same filter over the
// loaded list alone and the two store reads a statement makes.
namespace {

constexpr int kCustomers = 10'000;
constexpr int kSales = 200'000;

void benchWait(const std::function<bool()> &done)
{
    while (!done()) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

QString customerUid(const int n)
{
    return QStringLiteral("cli-%1").arg(n, 5, 10, QLatin1Char('0'));
}

class CustomersBenchShop
{
public:
    CustomersBenchShop()
    {
        preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("p.json")));
        secure = std::make_unique<FileSecureStore>(dir.filePath(QStringLiteral("s.json")));
        localStore = std::make_unique<LocalStoreService>(*preferences, dir.path());
        localStore->init();
        stockAlerts = std::make_unique<StockAlertProvider>(*preferences, *localStore);
        api = std::make_unique<ApiService>(QStringLiteral("http://127.0.0.1:9"), *secure,
                                           *preferences);
        seed();
        AppServices services;
        services.preferences = preferences.get();
        services.localStore = localStore.get();
        services.api = api.get();
        services.stockAlerts = stockAlerts.get();
        state = std::make_unique<AppState>(services, 0);
        benchWait([this] {
            return !state->auth().isLoading() &&
                   state->customers().customers().size() == std::size_t(kCustomers) &&
                   !state->customers().isLoading();
        });
        state->customerPayments();
        state->sales();
        window = std::make_unique<QWidget>();
        AppScope::install(window.get(), state.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new CustomersScreen(*state, window.get());
        layout->addWidget(screen);
        window->resize(1280, 800);
        window->show();
        window->repaint();
    }

    void seed()
    {
        store::Database &db = *localStore->store();
        const DateTime start = DateTime::local(2022, 1, 1, 8);
        constexpr qint64 minute = 60LL * 1000000LL;
        const char *const first[] = {"Ana",   "Luis", "María", "José",  "Carmen",
                                     "Jorge", "Rosa", "Pedro", "Lucía", "Héctor"};
        const char *const last[] = {"Pérez",   "López", "García", "Hernández", "Martínez",
                                    "Ramírez", "Cruz",  "Flores", "Vega",      "Ortiz"};
        db.writeTxn([&] {
            Branch branch;
            branch.uid = QStringLiteral("suc-1");
            branch.name = QStringLiteral("Centro");
            db.collection<Branch>().put(branch);
            for (int n = 0; n < kCustomers; ++n) {
                Customer c;
                c.uid = customerUid(n);
                c.name = QString::fromUtf8(first[n % 10]) + u' ' +
                         QString::fromUtf8(last[(n / 10) % 10]) + u' ' + QString::number(n);
                c.phone = QStringLiteral("55%1").arg(n * 7919 % 100000000, 8, 10, QLatin1Char('0'));
                c.email = c.uid + QStringLiteral("@correo.mx");
                c.totalPurchases = (n * 37) % 9000;
                c.lastPurchase = start.addDays(n % 900);
                c.creditLimit = 2000;
                c.creditBalance = 300;
                db.collection<Customer>().put(c);
            }
            CartItem line;
            line.productId = QStringLiteral("p1");
            line.productName = QStringLiteral("Arroz blanco 1 kg");
            line.productPrice = 32.5;
            line.quantity = 2;
            for (int s = 0; s < kSales; ++s) {
                Sale sale;
                sale.uid = QStringLiteral("venta-%1").arg(s);
                sale.folio = QStringLiteral("CENTRO-%1").arg(s, 6, 10, QLatin1Char('0'));
                sale.branchId = branch.uid;
                sale.registerId = QStringLiteral("caja-1");
                sale.date = start.addMicroseconds(qint64(s) * 5 * minute);
                sale.items = {line};
                sale.subtotal = 65;
                sale.total = 65;
                sale.customerId = customerUid(s % kCustomers);
                if (s % 10 == 0) {
                    sale.creditDetails = CreditDetails{};
                    CustomerPayment payment;
                    payment.uid = QStringLiteral("abono-%1").arg(s);
                    payment.customerId = *sale.customerId;
                    payment.saleUid = sale.uid;
                    payment.reference = sale.uid;
                    payment.amount = 20;
                    payment.date = sale.date.addDays(3);
                    db.collection<CustomerPayment>().put(payment);
                }
                db.collection<Sale>().put(sale);
            }
        });
        preferences->setString(BranchProvider::kSelectedBranchKey, QStringLiteral("suc-1"));
        preferences->setString(EnterpriseProvider::kBusinessTypeKey, QStringLiteral("abarrotes"));
        User admin;
        admin.uid = QStringLiteral("admin");
        admin.name = QStringLiteral("Ana");
        admin.email = QStringLiteral("ana@tienda.mx");
        admin.role = UserRole::admin;
        LocalAuthRepository users(*localStore->store(), *preferences);
        users.saveUser(admin);
        users.setLoggedUser(admin.uid);
    }

    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<FileSecureStore> secure;
    std::unique_ptr<LocalStoreService> localStore;
    std::unique_ptr<StockAlertProvider> stockAlerts;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    CustomersScreen *screen = nullptr;
};

CustomersBenchShop &shop()
{
    static auto *made = new CustomersBenchShop();
    return *made;
}

const QString kQueries[] = {
    QStringLiteral("m"),       QStringLiteral("ma"), QStringLiteral("mar"), QStringLiteral("marí"),
    QStringLiteral("maría l"), QStringLiteral("55"), QStringLiteral("")};

// One keystroke: the search text stored, the list filtered and handed its rows, then painted.
void BM_Customers_SearchKeystroke(benchmark::State &state)
{
    CustomersBenchShop &s = shop();
    int n = 0;
    for (auto _ : state) {
        s.screen->setSearchText(kQueries[n++ % std::size(kQueries)]);
        s.window->repaint();
        benchmark::DoNotOptimize(s.screen->visible().size());
    }
    state.counters["customers"] = double(kCustomers);
}
BENCHMARK(BM_Customers_SearchKeystroke)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Baseline: the same filter over the loaded list, nothing drawn.
void BM_Customers_RawFilter(benchmark::State &state)
{
    CustomersBenchShop &s = shop();
    int n = 0;
    for (auto _ : state) {
        const QString query = kQueries[n++ % std::size(kQueries)].toLower();
        qsizetype found = 0;
        for (const Customer &c : s.state->customers().customers())
            found += customer_rules::matches(c, query) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_Customers_RawFilter)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A statement opened over the screen until its figures are shown and painted.
void BM_Customers_OpenStatement(benchmark::State &state)
{
    CustomersBenchShop &s = shop();
    int n = 0;
    for (auto _ : state) {
        const Customer customer =
            s.state->customers().customers()[std::size_t(n++ * 7919 % kCustomers)];
        QCoro::Task<void> shown = showCustomerStatement(s.screen, *s.state, customer);
        CustomerStatementModal *statement = nullptr;
        benchWait([&] {
            statement = s.window->findChild<CustomerStatementModal *>();
            return statement && !statement->loading();
        });
        s.window->repaint();
        benchmark::DoNotOptimize(statement->pendingSales().size());
        state.PauseTiming();
        for (AppOverlay *overlay : AppOverlay::openIn(s.window.get()))
            overlay->finish();
        benchWait([&] { return AppOverlay::openIn(s.window.get()).isEmpty(); });
        benchWait([&] { return shown.isReady(); });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Customers_OpenStatement)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Baseline: the statement's two reads through their indexes and its figures.
void BM_Customers_RawStatementReads(benchmark::State &state)
{
    CustomersBenchShop &s = shop();
    LocalCustomerPaymentRepository payments(*s.localStore->store());
    int n = 0;
    for (auto _ : state) {
        const QString uid = customerUid(n++ * 7919 % kCustomers);
        const std::vector<Sale> sales = s.state->sales().getCreditSalesForCustomer(uid);
        const customer_rules::StatementFigures figures =
            customer_rules::statementFigures(sales, payments.getPaymentsByCustomer(uid));
        benchmark::DoNotOptimize(figures.pendingSales.size());
    }
}
BENCHMARK(BM_Customers_RawStatementReads)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(AppTheme::light());
    AppTransitions::setAnimationsDisabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
