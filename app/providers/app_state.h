#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QSet>
#include <QString>

#include "app/providers/app_services.h"

class ApiService;
class AuthProvider;
class BranchProvider;
class CartProvider;
class CashProvider;
class ConnectivityService;
class ConnectivitySource;
class CustomerPaymentProvider;
class CustomerProvider;
class EnterpriseProvider;
class InventoryProvider;
class LocalStoreService;
class LoyaltyProvider;
class Preferences;
class ProductProvider;
class PromotionProvider;
class QuoteProvider;
class SalesProvider;
class StockAlertProvider;
class SuspendedSalesProvider;
class SyncService;
class ThemeProvider;

// The state tree of one company epoch: the eighteen state objects, each created on its first
// lookup (a factory may look up only those registered before it) and disposed in reverse
// order of creation with the tree. Every object works on the database open when it is made.
class AppState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppState)

public:
    AppState(AppServices services, int epoca, QObject *parent = nullptr);
    ~AppState() override;

    int epoca() const { return m_epoca; }
    const AppServices &services() const { return m_services; }

    AuthProvider &auth();
    ThemeProvider &theme();
    ProductProvider &products();
    CustomerProvider &customers();
    CustomerPaymentProvider &customerPayments();
    CartProvider &cart();
    BranchProvider &branches();
    SalesProvider &sales();
    EnterpriseProvider &enterprise();
    InventoryProvider &inventory();
    CashProvider &cash();
    LoyaltyProvider &loyalty();
    PromotionProvider &promotions();
    ConnectivityService &connectivity();
    SuspendedSalesProvider &suspendedSales();
    QuoteProvider &quotes();
    StockAlertProvider &stockAlerts();
    SyncService &sync();

    // Created so far in this epoch, in order of creation.
    const std::vector<QObject *> &created() const { return m_order; }
    bool hasSync() const { return m_sync != nullptr; }
    // Reloads started by the synchronisation listener so far (tests).
    int syncReloads() const { return m_syncReloads; }

signals:
    void objectCreated(QObject *object);

private:
    template <class T, class F> T &lazy(T *&slot, F &&make);
    void onSyncChanged();

    AppServices m_services;
    int m_epoca;
    std::vector<QObject *> m_order;
    AuthProvider *m_auth = nullptr;
    ThemeProvider *m_theme = nullptr;
    ProductProvider *m_products = nullptr;
    CustomerProvider *m_customers = nullptr;
    CustomerPaymentProvider *m_customerPayments = nullptr;
    CartProvider *m_cart = nullptr;
    BranchProvider *m_branches = nullptr;
    SalesProvider *m_sales = nullptr;
    EnterpriseProvider *m_enterprise = nullptr;
    InventoryProvider *m_inventory = nullptr;
    CashProvider *m_cash = nullptr;
    LoyaltyProvider *m_loyalty = nullptr;
    PromotionProvider *m_promotions = nullptr;
    ConnectivityService *m_connectivity = nullptr;
    SuspendedSalesProvider *m_suspendedSales = nullptr;
    QuoteProvider *m_quotes = nullptr;
    SyncService *m_sync = nullptr;
    bool m_wasSyncing = false;
    // The collections written since the last run ended.
    QSet<QString> m_written;
    int m_syncReloads = 0;
};
