/*
 * Builds the state objects of one epoch on demand and takes them down again in reverse. Apart from
 * stockAlerts and sync, the accessors go through lazy, which makes the object on the first call,
 * records it in m_order and announces it. A factory that calls another accessor puts that
 * dependency earlier in the list, so the destructor's backward walk deletes the dependent first.
 * sync() brings up the objects it feeds, then wires the SyncService's signals to them. From then
 * on the database's change announcements gather in m_written, and onSyncChanged spends them when a
 * run ends.
 */
#include "app/providers/app_state.h"

#include <stdexcept>

#include "app/models/cash_cut_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/category_schema.h"
#include "app/models/doctor_schema.h"
#include "app/models/price_list_schema.h"
#include "app/models/supplier_schema.h"
#include "app/models/tax_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/customer_payment_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/inventory_provider.h"
#include "app/providers/loyalty_provider.h"
#include "app/providers/product_provider.h"
#include "app/providers/promotion_provider.h"
#include "app/providers/quote_provider.h"
#include "app/providers/sales_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/providers/suspended_sales_provider.h"
#include "app/providers/theme_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/services/connectivity_service.h"
#include "app/services/sync/sync_service.h"
#include "app/services/ticket_logo.h"
#include "app/services/api_service.h"
#include "platform/store/database.h"

namespace {

store::Database &openDatabase(const AppServices &services)
{
    // A missing local store and one without an open database end in the same exception, so a
    // factory never gets past this point without a database. As lazy fills its slot only after the
    // factory returns, a throw leaves the slot null and the next lookup tries again.
    store::Database *db = services.localStore ? services.localStore->store() : nullptr;
    if (!db)
        throw std::logic_error("La base local no está abierta.");
    return *db;
}

template <class... T> QSet<QString> collectionsOf()
{
    // The names come from each record type's schema, so they can be compared with the collection
    // names the database announces without repeating them as literals.
    return {store::StoreAdapter<T>::schema().name...};
}

} // namespace

AppState::AppState(AppServices services, const int epoca, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_epoca(epoca)
{}

AppState::~AppState()
{
    // Reverse order of creation: nothing outlives what it was made with.
    while (!m_order.empty()) {
        QObject *object = m_order.back();
        // Taken off the list before the delete, so created() no longer names an object whose
        // destructor is running.
        m_order.pop_back();
        // dispose() runs while everything the service was built from still exists, because those
        // objects sit earlier in m_order.
        if (object == m_sync)
            m_sync->dispose();
        if (object == m_connectivity)
            m_connectivity->dispose();
        delete object;
    }
}

template <class T, class F> T &AppState::lazy(T *&slot, F &&make)
{
    // The order of steps matters. make() runs before the push, so whatever the factory looks up is
    // listed first: a first call to quotes() leaves connectivity, then quotes, and quotes is
    // deleted first. The slot is filled before objectCreated is emitted, so a listener that calls
    // the same accessor gets this object and not a second one.
    if (!slot) {
        T *object = make();
        slot = object;
        m_order.push_back(object);
        emit objectCreated(object);
    }
    return *slot;
}

AuthProvider &AppState::auth()
{
    return lazy(m_auth, [this] {
        return new AuthProvider(openDatabase(m_services), *m_services.preferences, *m_services.api,
                                *m_services.localStore, m_services.google, m_services.notices);
    });
}

ThemeProvider &AppState::theme()
{
    return lazy(m_theme, [this] { return new ThemeProvider(*m_services.preferences); });
}

ProductProvider &AppState::products()
{
    return lazy(m_products,
                [this] { return new ProductProvider(openDatabase(m_services), stockAlerts()); });
}

CustomerProvider &AppState::customers()
{
    return lazy(m_customers, [this] { return new CustomerProvider(openDatabase(m_services)); });
}

CustomerPaymentProvider &AppState::customerPayments()
{
    return lazy(m_customerPayments,
                [this] { return new CustomerPaymentProvider(openDatabase(m_services)); });
}

CartProvider &AppState::cart()
{
    return lazy(m_cart, [] { return new CartProvider(); });
}

BranchProvider &AppState::branches()
{
    return lazy(m_branches, [this] {
        return new BranchProvider(openDatabase(m_services), *m_services.preferences);
    });
}

SalesProvider &AppState::sales()
{
    // The product provider is looked up when stockWritten fires, not here, so making the sales
    // provider does not by itself create it.
    return lazy(m_sales, [this] {
        auto *sales = new SalesProvider(openDatabase(m_services), *m_services.preferences,
                                        stockAlerts(), *m_services.api);
        // The sale screen and the catalogue show the provider's stock, not the store's.
        connect(sales, &SalesProvider::stockWritten, this, [this] { products().reloadWritten(); });
        return sales;
    });
}

EnterpriseProvider &AppState::enterprise()
{
    return lazy(m_enterprise, [this] {
        return new EnterpriseProvider(openDatabase(m_services), *m_services.preferences,
                                      *m_services.api);
    });
}

InventoryProvider &AppState::inventory()
{
    return lazy(m_inventory, [this] { return new InventoryProvider(openDatabase(m_services)); });
}

CashProvider &AppState::cash()
{
    return lazy(m_cash, [this] { return new CashProvider(openDatabase(m_services)); });
}

LoyaltyProvider &AppState::loyalty()
{
    return lazy(m_loyalty, [this] { return new LoyaltyProvider(*m_services.preferences); });
}

PromotionProvider &AppState::promotions()
{
    return lazy(m_promotions, [this] { return new PromotionProvider(*m_services.preferences); });
}

ConnectivityService &AppState::connectivity()
{
    return lazy(m_connectivity, [this] {
        // The factory is asked only while the connectivity service is being made, not on later
        // lookups.
        ConnectivitySource *source =
            m_services.connectivitySource ? m_services.connectivitySource() : nullptr;
        return new ConnectivityService(*m_services.preferences, source, m_services.api);
    });
}

SuspendedSalesProvider &AppState::suspendedSales()
{
    return lazy(m_suspendedSales, [this] {
        return new SuspendedSalesProvider(*m_services.preferences, *m_services.api, connectivity());
    });
}

QuoteProvider &AppState::quotes()
{
    return lazy(m_quotes, [this] {
        return new QuoteProvider(*m_services.preferences, *m_services.api, connectivity());
    });
}

StockAlertProvider &AppState::stockAlerts()
{
    // Needs AppServices::stockAlerts to be set before products() or sales() is first called. The
    // object is not entered in m_order, so it survives the tree.
    return *m_services.stockAlerts;
}

SyncService &AppState::sync()
{
    // Leaving here on later calls keeps the wiring below to a single pass; a second one would
    // double the connections and their reloads.
    if (m_sync)
        return *m_sync;
    // Everything the service feeds is made before it, so it is also torn down before them.
    // onSyncChanged uses m_enterprise, m_products, m_cash and m_customers directly and relies on
    // these lookups having filled them.
    ConnectivityService &conn = connectivity();
    EnterpriseProvider &ent = enterprise();
    LoyaltyProvider &loy = loyalty();
    PromotionProvider &promo = promotions();
    products();
    cash();
    customers();
    sales();
    // Quotes keep their own exchange with the server: it starts with the epoch, not with the
    // first visit to the quotes.
    quotes();
    m_sync =
        new SyncService(*m_services.api, conn, *m_services.localStore, *m_services.preferences);
    // The state objects read again what a run stored, in place.
    connect(m_sync, &SyncService::negocioCambio, &ent, &EnterpriseProvider::reload);
    connect(m_sync, &SyncService::ajustesCambiaron, &ent, &EnterpriseProvider::reload);
    // The receiver is given as context object as well as captured, so Qt drops the connection when
    // it is destroyed and the lambda never runs on a dead reference.
    connect(m_sync, &SyncService::ajustesCambiaron, &loy, [&loy] { loy.loadSettings(); });
    if (StockAlertProvider *alerts = m_services.stockAlerts)
        connect(m_sync, &SyncService::ajustesCambiaron, alerts,
                [alerts] { alerts->loadSettings(); });
    connect(m_sync, &SyncService::promocionesCambiaron, &promo, [&promo] { promo.load(); });
    // Captures the two service pointers by value instead of the tree itself.
    m_sync->setSincronizarLogo(
        [prefs = m_services.preferences, api = m_services.api](std::optional<QString> address) {
            return TicketLogo::sync(*prefs, *api->networkAccessManager(), std::move(address));
        });
    // sync() does not use lazy, so it records the object itself; otherwise the destructor's loop
    // would pass it by.
    m_order.push_back(m_sync);
    m_wasSyncing = false;
    // What a run wrote, as the store announces it: only the state objects that hold it read.
    connect(&openDatabase(m_services), &store::Database::recordsChanged, this,
            [this](const store::CollectionChange &change) { m_written.insert(change.collection); });
    // Connected before a run can start below: onSyncChanged reloads only after it has seen a run
    // in progress.
    connect(m_sync, &SyncService::changed, this, &AppState::onSyncChanged);
    emit objectCreated(m_sync);
    // After a company switch the new company is synchronised at once.
    if (m_epoca > 0)
        m_sync->sincronizarTodo();
    return *m_sync;
}

void AppState::onSyncChanged()
{
    // Acts only when a run ends. Successive signals that read idle, running, running, idle cause
    // one reload, on the last.
    const bool now = m_sync && m_sync->sincronizando();
    if (m_wasSyncing && !now) {
        ++m_syncReloads;
        // Built once, at the first run that ends, and shared by later epochs, as the schema names
        // do not depend on the company.
        static const QSet<QString> catalogs =
            collectionsOf<Tax, Supplier, Warehouse, PriceList, Category, Doctor>();
        static const QSet<QString> cash = collectionsOf<CashRegister, CashCut>();
        // Emptied before the reloads, so a write announced while they run counts towards the next
        // run. The set holds whatever was announced since the last run ended, during a run or
        // between two.
        const QSet<QString> written = std::exchange(m_written, {});
        // The business's catalogs (taxes, categories, warehouses...) the run wrote.
        if (written.intersects(catalogs))
            m_enterprise->reload();
        // Each of these reads only the records the run wrote (the first pull: all of them).
        m_products->reloadWritten();
        // A run that wrote only cash cuts reloads the cash but leaves the enterprise alone, while
        // products and customers are asked after every run.
        if (written.intersects(cash))
            m_cash->loadAll();
        m_customers->loadCustomers();
        // The sales history follows the store's own announcements of the sales a run wrote.
    }
    m_wasSyncing = now;
}
