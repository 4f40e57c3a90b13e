/*
 * Checks the two header buttons, sync status and notification bell, and the sheets they open. Each
 * widget gets its data from a source installed on the window; fakes stand in for those sources, so
 * a test can set a state, emit a signal and count the calls that come back. One test uses the real
 * alert provider instead, to compare its count with its list. Texts and looks are also checked
 * directly, without a window.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/providers/stock_alert_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/navigation/notification_bell.h"
#include "app/widgets/navigation/notification_panel.h"
#include "app/widgets/navigation/stock_alert_provider_source.h"
#include "app/widgets/navigation/stock_alert_source.h"
#include "app/widgets/navigation/sync_status_indicator.h"
#include "app/widgets/navigation/sync_status_source.h"
#include "app/widgets/ui/detail_row.h"
#include "platform/preferences/preferences.h"
#include "tests/app/widgets/ui/kit_test_helpers.h"
#include "tests/support/run_task.h"

namespace {

using State = SyncStatusIndicator::State;

TEST(SyncStatusIndicator, FirstMatchingRowDecidesTheLook)
{
    // The checks run in this order: offline, error, then the pending count. Offline therefore
    // hides "falló", and an error hides the 3 pending sales. The offline text adds the count only
    // when it is above zero.
    const struct
    {
        bool online;
        int pending;
        std::optional<QString> mensaje;
        State state;
        const char *text;
    } cases[] = {
        {false, 0, QString("falló"), State::offline, "Sin conexión"},
        {false, 4, std::nullopt, State::offline, "Sin conexión · 4 por subir"},
        {true, 3, QString("falló"), State::error, "Error al sincronizar"},
        {true, 0, std::nullopt, State::upToDate, "Todo en la nube"},
        {true, 3, std::nullopt, State::pending, "3 por subir"},
    };
    for (const auto &c : cases) {
        const auto look = SyncStatusIndicator::lookFor(c.online, c.pending, c.mensaje);
        EXPECT_EQ(look.state, c.state) << c.text;
        EXPECT_EQ(look.text, QString::fromUtf8(c.text));
    }
}

// Its fields are plain values: setting one tells nobody, so a test emits changed() itself when the
// indicator must react. Calls that would sync or log out are only counted.
class FakeSync final : public SyncStatusSource
{
public:
    bool isOnline = true;
    bool running = false;
    std::optional<QString> message;
    bool offlineLogin = false;
    int syncs = 0;
    int logouts = 0;
    // The parent given to ventasPorSubir owns the stream, so this pointer turns null when that
    // parent deletes it. It is also how a test sends counts to the indicator.
    QPointer<PendingSalesStream> stream;

    bool online() const override { return isOnline; }
    bool sincronizando() const override { return running; }
    std::optional<QString> mensaje() const override { return message; }
    bool sinSesionEnLinea() const override { return offlineLogin; }
    std::optional<DateTime> ultimaSync() const override { return std::nullopt; }
    PendingSalesStream *ventasPorSubir(QObject *parent) override
    {
        stream = new PendingSalesStream(parent);
        return stream;
    }
    void sincronizarTodo() override { ++syncs; }
    void logout() override { ++logouts; }
};

struct IndicatorFixture
{
    IndicatorFixture()
    {
        window = std::make_unique<QWidget>();
        // The source is installed before the indicator is made, because the indicator looks it up
        // through its parent and asks for the stream while being built.
        SyncStatusSource::install(window.get(), &sync);
        indicator = new SyncStatusIndicator(window.get());
        window->resize(800, 600);
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
    }

    // The content of the topmost overlay, or null when none is open or its panel is another type.
    // action() uses it unchecked, so a sheet must be open before calling that.
    EntitySheetBody *sheet() const
    {
        const auto overlays = AppOverlay::openIn(window.get());
        return overlays.isEmpty() ? nullptr
                                  : qobject_cast<EntitySheetBody *>(overlays.last()->panel());
    }
    QPushButton *action() const { return sheet()->findChild<QPushButton *>("syncAction"); }

    // The order of these fields matters, as they are destroyed from last to first: the window goes
    // with its indicator while the source they read still exists, and the animation guard goes
    // last.
    NoAnimations quiet;
    FakeSync sync;
    std::unique_ptr<QWidget> window;
    SyncStatusIndicator *indicator = nullptr;
};

TEST(SyncStatusIndicator, CountsFromTheStreamAndSheetReadsNunca)
{
    IndicatorFixture f;
    ASSERT_TRUE(f.sync.stream);
    EXPECT_EQ(f.indicator->look().text, "Todo en la nube");
    // Signal and indicator share a thread, so the count has arrived when emit returns and no wait
    // is needed.
    emit f.sync.stream->conteo(3);
    EXPECT_EQ(f.indicator->pending(), 3);
    EXPECT_EQ(f.indicator->look().text, "3 por subir");
    f.indicator->click();
    ASSERT_NE(f.sheet(), nullptr);
    QStringList values;
    for (auto *row : f.sheet()->findChildren<DetailRow *>())
        values << row->label() + "=" + row->value();
    EXPECT_EQ(values, QStringList({"Conexión=En línea", "Ventas por subir=3",
                                   "Última sincronización=Nunca"}));
    EXPECT_EQ(f.action()->text(), "Sincronizar ahora");
    f.action()->click();
    EXPECT_EQ(f.sync.syncs, 1);
    // Starting a sync also closes the sheet.
    EXPECT_EQ(f.sheet(), nullptr);
}

TEST(SyncStatusIndicator, RunningOrOfflineDisablesTheSyncButtonAndOfflineLoginOffersSignIn)
{
    IndicatorFixture f;
    f.sync.running = true;
    // The button's progress follows only this signal; changing the field alone would leave the old
    // look.
    emit f.sync.changed();
    EXPECT_TRUE(f.indicator->showsProgress());
    f.indicator->click();
    EXPECT_FALSE(f.action()->isEnabled());
    // Closed by hand, because sheet() and action() look at the last overlay and must find the one
    // opened next.
    AppOverlay::openIn(f.window.get()).last()->finish();
    // No signal is emitted for these changes: the sheet reads the source when it opens, so the
    // next click is enough.
    f.sync.running = false;
    f.sync.isOnline = false;
    f.indicator->click();
    EXPECT_EQ(f.action()->text(), "Esperando conexión");
    EXPECT_FALSE(f.action()->isEnabled());
    AppOverlay::openIn(f.window.get()).last()->finish();
    f.sync.isOnline = true;
    // With a connection but no online session there is nothing to sync with, so the same button
    // offers to sign in, and its click calls logout() instead of sincronizarTodo().
    f.sync.offlineLogin = true;
    f.sync.message = "Entraste sin conexión. Inicia sesión con internet para subir lo pendiente.";
    f.indicator->click();
    EXPECT_EQ(f.action()->text(), "Iniciar sesión en línea");
    f.action()->click();
    EXPECT_EQ(f.sync.logouts, 1);
}

// Marking changes the list first and emits changed() after, so listeners that read alerts() again
// find the new list. evaluateLatestProducts() only counts its calls and leaves the list as set.
class FakeAlerts final : public StockAlertSource
{
public:
    QList<BellAlert> list;
    int evaluations = 0;
    QList<BellAlert> alerts() const override { return list; }
    void evaluateLatestProducts() override { ++evaluations; }
    void markAlertAsRead(const QString &key) override
    {
        list.removeIf([&](const BellAlert &a) { return a.key == key; });
        emit changed();
    }
    void markAllAsRead() override
    {
        list.clear();
        emit changed();
    }
};

TEST(BellAlert, TextsFollowTheKindTable)
{
    // The badge says the lot's own figure once, as the inventory's lots do; the subtitle names
    // the lot; a whole quantity has no decimals.
    BellAlert expired{"k", "Leche", 5, std::nullopt, std::nullopt, BellAlert::Kind::expired};
    // With neither lot nor days known, both texts fall back to fixed words.
    EXPECT_EQ(expired.subtitle(), "Lote LEGACY");
    EXPECT_EQ(expired.badgeLabel(), "Lote caducado");
    // Negative days lie in the past: -3 reads "hace 3 días", without the sign.
    expired.daysToExpiry = -3;
    EXPECT_EQ(expired.badgeLabel(), "Vencido hace 3 días");
    EXPECT_EQ(expired.quantityText(), "5 uds.");
    EXPECT_EQ(expired.badgeVariant(), AppBadgeVariant::destructive);
    BellAlert soon{"k", "Leche", 2.5, QString("L1"), std::nullopt, BellAlert::Kind::expiry7Days};
    // The lot is already L1, yet it is not named until the days are known: without them the badge
    // has no figure, and the subtitle says that expiry is near.
    EXPECT_EQ(soon.subtitle(), "Lote próximo a caducar");
    soon.daysToExpiry = 5;
    EXPECT_EQ(soon.subtitle(), "Lote L1");
    EXPECT_EQ(soon.badgeLabel(), "Caduca en 5 días");
    EXPECT_EQ(soon.badgeVariant(), AppBadgeVariant::destructive);
    EXPECT_EQ(soon.quantityText(), "2.5 uds.");
    // One day takes the singular, and zero has its own words instead of a number.
    soon.daysToExpiry = 1;
    EXPECT_EQ(soon.badgeLabel(), "Caduca en 1 día");
    soon.daysToExpiry = 0;
    EXPECT_EQ(soon.badgeLabel(), "Caduca hoy");
    BellAlert above{"k", "Leche", 1, std::nullopt, std::nullopt, BellAlert::Kind::aboveMax};
    EXPECT_EQ(above.badgeVariant(), AppBadgeVariant::outline);
}

// The bell's count from the real provider is what its list holds, marks included.
TEST(StockAlertProviderSource, CountsWhatTheListHolds)
{
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("p.json")));
    LocalStoreService localStore(preferences, dir.path());
    localStore.init();
    StockAlertProvider provider(preferences, localStore);
    std::vector<Product> products(3);
    const char *const names[] = {"Atún", "Bolillo", "Café"};
    for (std::size_t i = 0; i < products.size(); ++i) {
        products[i].uid = QString::number(i);
        products[i].name = QString::fromUtf8(names[i]);
        // The first two products have 1 unit and the third 90. No limits are set on them, so the
        // provider's own apply, and only the first two raise an alert.
        products[i].stockBalances = {WarehouseStock{QStringLiteral("x"), i == 2 ? 90.0 : 1.0}};
    }
    runTask(provider.evaluateProducts(products));
    const StockAlertProviderSource bell(provider);
    EXPECT_EQ(bell.alertCount(), 2);
    // The key is the product's uid and the kind of alert, joined by a colon.
    provider.markAlertAsRead(QStringLiteral("0:lowStock"));
    EXPECT_EQ(bell.alertCount(), 1);
    EXPECT_EQ(bell.alerts().size(), 1);
    // Evaluated again: counted from what each product shows, before the list is made.
    products[1].stockBalances = {WarehouseStock{QStringLiteral("x"), 2.0}};
    runTask(provider.evaluateProducts(products));
    // Product 1 is still low at 2 units, and product 0 stays read through the new evaluation: 1 in
    // all.
    EXPECT_EQ(bell.alertCount(), 1);
    products[2].stockBalances = {WarehouseStock{QStringLiteral("x"), 0.0}};
    runTask(provider.evaluateProducts(products));
    // Product 2 has run out and joins product 1. The list is read only after the count, so the
    // count cannot depend on it.
    EXPECT_EQ(bell.alertCount(), 2);
    EXPECT_EQ(bell.alerts().size(), 2);
    provider.markAllAsRead();
    EXPECT_EQ(bell.alertCount(), 0);
}

TEST(NotificationBell, ShakesWithAlertsAndThePanelEmptiesAsTheyAreRead)
{
    FakeAlerts alerts;
    alerts.list = {{"a", "Arroz", 1, std::nullopt, std::nullopt, BellAlert::Kind::lowStock}};
    // Declared after the alerts, so the window and its bell are destroyed before the source they
    // read.
    auto window = std::make_unique<QWidget>();
    StockAlertSource::install(window.get(), &alerts);
    auto *bell = new NotificationBell(window.get());
    // It shakes for a while from the moment it has alerts: checked at once, before any wait.
    EXPECT_TRUE(bell->shaking());
    window->resize(800, 600);
    window->show();
    // The bell asks for an evaluation by itself, but only once the event loop runs.
    ASSERT_TRUE(waitUntil([&] { return alerts.evaluations == 1; }));
    EXPECT_EQ(bell->alertCount(), 1);
    {
        // Reduced motion: a bell on a new page stands still.
        NoAnimations quiet;
        auto *still = new NotificationBell(window.get());
        still->show();
        EXPECT_EQ(still->alertCount(), 1);
        EXPECT_FALSE(still->shaking());
    }
    NoAnimations quiet;
    bell->click();
    auto *panel =
        qobject_cast<NotificationPanel *>(AppOverlay::openIn(window.get()).last()->panel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->cardCount(), 1);
    // Nothing is waited for after this: changed() reaches the open panel and the bell within the
    // call, so both are already empty below.
    alerts.markAlertAsRead("a");
    EXPECT_TRUE(panel->showsEmpty());
    EXPECT_EQ(bell->alertCount(), 0);
    // The shake may end a little after the count reaches zero, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return !bell->shaking(); }));
}

} // namespace
