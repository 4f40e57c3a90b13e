/*
 * Answers the shell's navigation, sync, stock alert and update interfaces with constants, and
 * leaves requests to navigate, sync or mark as read without effect. The state that can change is
 * held in the navigator's two flags and in the pointer to the latest download.
 */
#pragma once

#include <QPointer>

#include "app/widgets/common/app_update_source.h"
#include "app/widgets/navigation/app_navigator.h"
#include "app/widgets/navigation/stock_alert_source.h"
#include "app/widgets/navigation/sync_status_source.h"

// Fixed stand-ins for the shell's services, so the kit can be drawn on its own.
class DemoNavigator final : public AppNavigator
{
public:
    QList<NavGroup> groups() const override;
    QList<NavItem> bottomDestinations() const override;
    // Matches the Productos route in DemoNavigator::groups() and the first bottom destination,
    // whichever widget asks; change the route in both places.
    QString currentRoute(const QWidget *) const override { return QStringLiteral("/products"); }
    // Read from a public flag, since push() and pop() leave it alone.
    bool isPushed(const QWidget *) const override { return pushed; }
    void go(QWidget *, const QString &) override {}
    void atras(QWidget *) override {}
    void pop(QWidget *) override {}
    void push(QWidget *, const QString &) override {}
    QWidget *pushWith(QWidget *, const QString &, const QVariant &) override { return nullptr; }
    void replace(QWidget *, const QString &, const QStringList &) override {}
    bool signedIn() const override { return true; }
    QString userName() const override { return QStringLiteral("Ana Beltrán"); }
    QString companyName() const override { return QStringLiteral("Abarrotes Lupita"); }
    QString roleName() const override { return QStringLiteral("Administrador"); }
    // Finishes at once and leaves signedIn() true; co_return is what makes the empty body a
    // coroutine.
    QCoro::Task<void> logout(QWidget *) override { co_return; }
    bool darkTheme() const override { return dark; }
    // Only stores the flag for darkTheme() to return; no theme is applied here.
    void setDarkTheme(QWidget *, bool value) override { dark = value; }
    QString diagnosticText() const override { return QStringLiteral("API: http://127.0.0.1"); }

    bool pushed = false;
    bool dark = false;
};

// Reports a connected, idle service with no last sync time, while ventasPorSubir() still announces
// 3 pending sales.
class DemoSync final : public SyncStatusSource
{
public:
    bool online() const override { return true; }
    bool sincronizando() const override { return false; }
    std::optional<QString> mensaje() const override { return std::nullopt; }
    bool sinSesionEnLinea() const override { return false; }
    std::optional<DateTime> ultimaSync() const override { return std::nullopt; }
    PendingSalesStream *ventasPorSubir(QObject *parent) override;
    void sincronizarTodo() override {}
    void logout() override {}
};

// Marking alerts as read removes nothing: alerts() builds the same three entries on each call.
class DemoAlerts final : public StockAlertSource
{
public:
    QList<BellAlert> alerts() const override;
    void evaluateLatestProducts() override {}
    void markAlertAsRead(const QString &) override {}
    void markAllAsRead() override {}
};

// Has no progress of its own; DemoUpdates::descargarWindows() emits a single 64 on it, and
// cancel() doesn't stop that.
class DemoDownload final : public AppUpdateDownload
{
public:
    using AppUpdateDownload::AppUpdateDownload;
    void cancel() override {}
};

class DemoUpdates final : public AppUpdateSource
{
public:
    QCoro::Task<std::optional<AppUpdate>> buscar() override;
    AppUpdateDownload *descargarWindows(const AppUpdate &, QObject *parent) override;
    QCoro::Task<void> instalarWindows(const AppUpdate &) override { co_return; }

    // Latest download, not owned: its parent deletes it, and the QPointer then turns null instead
    // of dangling.
    QPointer<DemoDownload> download;
};
