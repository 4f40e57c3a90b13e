/*
 * Drives the enterprise settings page inside a bare window, against an in-process fake server
 * holding the demo company, and checks what the snack bar, the preferences and the opened links
 * show. Each test calls open() first: it starts the server, points the API client at it, logs an
 * administrator in, waits for the state to load and then builds the page. From there a test clicks
 * the page's own controls and waits on the event loop, since synchronisation runs finish
 * asynchronously. Links go to a callback that records them, so no browser is launched.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/repositories/company_storage.h"
#include "app/screens/settings/enterprise_settings_screen.h"
#include "app/screens/settings/sections/backup_section.h"
#include "app/screens/settings/sections/easy_mode_section.h"
#include "app/screens/settings/sections/web_admin_section.h"
#include "app/services/api_service.h"
#include "app/services/connectivity_service.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/app_switch_field.h"
#include "platform/preferences/preferences.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_company.h"

using namespace std::chrono_literals;

namespace {

class SettingsScreenTest : public ::testing::Test
{
protected:
    void SetUp() override { AppTransitions::setAnimationsDisabled(true); }
    void TearDown() override
    {
        // The page goes while its state and services are still alive and animations are still off.
        window.reset();
        AppTransitions::setAnimationsDisabled(false);
    }

    // `session`: the demo company's administrator logged in online, with its tokens.
    void open(const bool online, const bool session)
    {
        demo.password = QStringLiteral("Clave-Demo-9");
        demo.install(server);
        // Listening comes before the API client is built, because baseUrl() is passed to its
        // constructor.
        EXPECT_TRUE(server.listen());
        fixture.api = std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore,
                                                   *fixture.preferences);
        fixture.preferences->setString(CompanyStorage::kLocalDatabaseCompanyKey, demo.schema);
        if (session) {
            const auto [access, refresh] = server.issueTokens();
            runTask(fixture.api->guardarTokens(access, demo.schema, refresh));
        }
        // Without a session the user is still logged in, but with an empty company and no tokens,
        // which is what makes a run fail later even with the network up.
        fixture.addLoggedUser(UserRole::admin, session ? demo.schema : QString());
        state = std::make_unique<AppState>(fixture.services(online), 0);
        // The page is built only after both providers have settled, so its first values are the
        // loaded ones.
        ASSERT_TRUE(waitUntil(
            [&] { return !state->auth().isLoading() && !state->enterprise().isLoading(); }));
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The window owns the page through Qt parenting; `screen` is only a plain pointer to it.
        // The callback returns `browser`, so a test decides whether opening a link succeeds.
        screen = new EnterpriseSettingsScreen(
            *state,
            [this](const QUrl &url) {
                opened.append(url);
                return browser;
            },
            window.get());
        layout->addWidget(screen);
        window->resize(1100, 800);
        window->show();
    }
    bool snackShows(const QString &text)
    {
        return waitUntil([&] { return AppSnackBar::of(window.get())->shownMessage() == text; },
                         10s);
    }
    void syncNow()
    {
        // No run of the periodic synchronisation may hide the one asked for.
        ASSERT_TRUE(waitUntil([&] { return !state->sync().sincronizando(); }, 10s));
        screen->backup()->syncButton()->click();
    }

    // Members are destroyed in reverse order, and each one uses those above it: the page in
    // `window` refers to `state`, which runs on the services of `fixture`, whose API client talks
    // to `server`. Keep this order when adding members.
    FakeVendorServer server;
    DemoCompany demo;
    ShellFixture fixture;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    EnterpriseSettingsScreen *screen = nullptr;
    QList<QUrl> opened;
    bool browser = true;
};

TEST_F(SettingsScreenTest, SynchronisingOfflineSaysThereIsNoConnection)
{
    open(false, true);
    ASSERT_TRUE(waitUntil([&] { return !state->connectivity().isOnline(); }));
    // Requests made while starting up are dropped, so the final check counts only those caused by
    // the click.
    server.clearRequests();
    syncNow();
    EXPECT_TRUE(snackShows(BackupSection::kSinConexion))
        << qPrintable(AppSnackBar::of(window.get())->shownMessage());
    // Leaves time for a late success message or request to turn up before checking that neither
    // did.
    runEventLoopFor(100ms);
    EXPECT_NE(AppSnackBar::of(window.get())->shownMessage(),
              u"Sincronización completada exitosamente."_qs);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SettingsScreenTest, AnOnlineRunReportsItsOutcome)
{
    open(true, true);
    syncNow();
    EXPECT_TRUE(snackShows(u"Sincronización completada exitosamente."_qs));

    // A step that fails makes the run incomplete, and the page says so.
    server.enqueue("GET", u"/api/clientes/sync/pull/"_qs,
                   FakeResponse::json(500, {{"detail", "Error interno."}}));
    syncNow();
    // The match is on the start of the message, which leaves the text after the error count free.
    // It cannot be met by the first run's success message, which begins differently.
    EXPECT_TRUE(waitUntil(
        [&] {
            return AppSnackBar::of(window.get())
                ->shownMessage()
                .startsWith(u"Error: Sincronización incompleta (1 error(es))"_qs);
        },
        10s));
}

TEST_F(SettingsScreenTest, WithoutAnOnlineSessionTheRunsMessageIsShown)
{
    open(true, false);
    syncNow();
    EXPECT_TRUE(snackShows(u"Error: Entraste sin conexión. Inicia sesión con internet para subir "
                           u"lo pendiente."_qs));
}

TEST_F(SettingsScreenTest, EasyModeAndCurrencyChangeTheBusinessSettings)
{
    open(false, false);
    EasyModeSection *section = screen->easyMode();
    EXPECT_EQ(section->switchSubtitle(), u"Muestra todos los módulos disponibles."_qs);
    section->easyModeSwitch()->setFocus();
    // The key press goes through the widget's keyboard handling, which is why the switch is given
    // the focus first.
    QTest::keyClick(section->easyModeSwitch(), Qt::Key_Space);
    EXPECT_TRUE(state->enterprise().easyModeEnabled());
    EXPECT_EQ(fixture.preferences->getBool(EnterpriseProvider::kEasyModeKey), true);
    EXPECT_EQ(fixture.preferences->getBool(EnterpriseProvider::kSettingsDirtyKey), true);
    // The provider and the preferences are checked straight after the key press, while the
    // subtitle is waited for, as it may be refreshed later.
    EXPECT_TRUE(waitUntil(
        [&] { return section->switchSubtitle() == u"Muestra solo módulos clave para vender."_qs; }));
    EXPECT_TRUE(section->easyModeSwitch()->value());

    QComboBox *currency = section->currencySelect()->comboBox();
    ASSERT_EQ(currency->count(), 17);
    EXPECT_EQ(currency->currentText(), u"Peso mexicano (MXN) · $1,234.50"_qs);
    // Entries also carry a code and a sample amount, as in "Peso mexicano (MXN) · $1,234.50", so
    // the search matches the start only.
    currency->setCurrentIndex(currency->findText(u"Euro"_qs, Qt::MatchStartsWith));
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user, so
    // the signal is sent by hand.
    emit currency->activated(currency->currentIndex());
    EXPECT_EQ(state->enterprise().moneda(), u"EUR"_qs);
    EXPECT_EQ(fixture.preferences->getString(EnterpriseProvider::kMonedaKey), u"EUR"_qs);
}

TEST_F(SettingsScreenTest, EachWebLinkOpensItsPage)
{
    open(false, false);
    const QList<QAbstractButton *> rows = screen->web()->rows();
    // Paths pair with the page's rows by position: a link added or moved on the page needs the
    // same change here.
    const QStringList paths = {u"/users"_qs,
                               u"/branches"_qs,
                               u"/inventory/categories"_qs,
                               u"/inventory/price-lists"_qs,
                               u"/suppliers"_qs,
                               u"/production"_qs,
                               u"/settings/taxes"_qs,
                               u"/settings/payment-methods"_qs,
                               u"/settings/promotions"_qs,
                               u"/settings/loyalty"_qs,
                               u"/settings/business-type"_qs,
                               u"/reports"_qs};
    ASSERT_EQ(rows.size(), paths.size());
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows.at(i)->text(), WebAdminSection::links().at(i).label);
        rows.at(i)->click();
        // One more URL per click, recorded before click() returns; the loop can therefore compare
        // the last one at once.
        ASSERT_EQ(opened.size(), i + 1);
        EXPECT_EQ(opened.last(), webAdminUrl(paths.at(i)));
    }
    browser = false;
    rows.first()->click();
    EXPECT_TRUE(snackShows(u"No se pudo abrir el navegador. Entra a "_qs + webAdminHost()));
}

TEST_F(SettingsScreenTest, ARunThatEndsAfterThePageClosedReportsNothing)
{
    open(true, true);
    ASSERT_TRUE(waitUntil([&] { return !state->sync().sincronizando(); }, 10s));
    // The delayed answer is queued only once the running synchronisation has ended, otherwise that
    // run could take it. This is also why syncNow() is not used: its wait would come after the
    // queueing.
    server.enqueue("GET", u"/api/clientes/sync/pull/"_qs,
                   FakeResponse::json(200, {{"clientes", Json::array()},
                                            {"sync_timestamp", "2030-01-01T00:00:00Z"}})
                       .after(300ms));
    screen->backup()->syncButton()->click();
    ASSERT_TRUE(waitUntil([&] { return state->sync().sincronizando(); }));
    // Deleting the page directly also takes it out of its parent, so the window does not delete it
    // again. The run belongs to the state and carries on without the page.
    delete screen;
    ASSERT_TRUE(waitUntil([&] { return !state->sync().sincronizando(); }, 10s));
    runEventLoopFor(300ms);
    EXPECT_NE(AppSnackBar::of(window.get())->shownMessage(),
              u"Sincronización completada exitosamente."_qs);
}

} // namespace
