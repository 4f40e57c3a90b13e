/*
 * Assembles the application's state, navigation sources and widget tree for one company epoch, and
 * replaces them all when the epoch changes. `build` creates the state first, because everything
 * after it refers to it; `teardown` goes the other way. The widgets are nested as wave, inactivity
 * listener, update banner and page stack, with the session gate as the first page. Changes of
 * theme, cart and session are followed through connections that end with their receivers or
 * senders.
 */
#include "app/routes/my_app.h"

#include <QResizeEvent>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/theme_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/inactivity_listener.h"
#include "app/routes/root_navigator.h"
#include "app/routes/session_gate.h"
#include "app/routes/state_sources.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_wave.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/app_update_banner.h"
#include "app/widgets/common/text_warm_up.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/navigation/stock_alert_provider_source.h"

MyApp::MyApp(AppServices services, AppUpdateSource *updates, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_updates(updates)
{
    setWindowTitle(kTitle);
    // Queued: the page whose handler raised the epoch finishes before it is destroyed.
    connect(
        m_services.localStore, &LocalStoreService::epocaChanged, this,
        [this] {
            // The old tree must go first: `build` overwrites the raw pointers without deleting
            // what they held.
            teardown();
            build();
        },
        Qt::QueuedConnection);
    build();
}

MyApp::~MyApp()
{
    teardown();
}

int MyApp::epoca() const
{
    // -1 means there is no state tree.
    return m_state ? m_state->epoca() : -1;
}

void MyApp::build()
{
    // The epoch is read at build time, so a queued rebuild uses the current one even if it rose
    // again meanwhile.
    m_state = std::make_unique<AppState>(m_services, m_services.localStore->epoca());
    AppState &state = *m_state;
    AppScope::install(this, &state);
    m_navigator = std::make_unique<RootNavigator>(state);
    AppNavigator::install(this, m_navigator.get());
    m_syncSource = new LazySyncStatusSource(state, this);
    SyncStatusSource::install(this, m_syncSource);
    m_alertSource = new StockAlertProviderSource(state.stockAlerts(), this);
    StockAlertSource::install(this, m_alertSource);

    // Applied before the widgets exist, so they are created under the right theme.
    applyTheme();
    connect(&state.theme(), &ThemeProvider::changed, this, &MyApp::applyTheme);

    m_wave = new ThemeWave(this);
    // Created without a parent: each `setChild` call hands the widget to the one around it, so
    // deleting the wave takes the nested ones along.
    m_inactivity = new InactivityListener(state.auth(), *m_services.preferences);
    m_stack = new PageStack();
    m_banner = new AppUpdateBanner(m_stack, m_updates);
    m_inactivity->setChild(m_banner);
    m_wave->setChild(m_inactivity);
    m_wave->setGeometry(rect());
    m_wave->show();

    CartProvider &cart = state.cart();
    // The signal tells only of later changes, so the banner gets its first value here.
    m_banner->setTicketEmpty(cart.itemCount() == 0);
    // With the banner as context, the connection and its reference to the cart end before the cart
    // does.
    connect(&cart, &CartProvider::changed, m_banner,
            [this, &cart] { m_banner->setTicketEmpty(cart.itemCount() == 0); });

    m_stack->replace(new SessionGate(state), RouteSettings{QStringLiteral("/"), {}, {}},
                     PageStack::Transition::none);
    // A session that ends under an open form or sheet (four idle hours, a refused token) takes
    // them along: the sign-in shows, and nobody signed in goes on writing in them.
    connect(&state.auth(), &AuthProvider::changed, m_stack,
            [this, signedIn = state.auth().isLoggedIn()]() mutable {
                const bool now = m_state->auth().isLoggedIn();
                const bool ended = signedIn && !now;
                signedIn = now;
                if (!ended)
                    return;
                // Overlays close while the pages they were opened from still exist.
                for (AppOverlay *overlay : AppOverlay::openIn(this))
                    overlay->finish();
                while (m_stack->pop()) {
                }
            });
    TextWarmUp::afterFirstPaint(this);
}

void MyApp::teardown()
{
    // Pages first: they point at the state objects.
    delete m_wave;
    // Cleared at once, so a resize or an accessor finds null instead of a deleted widget.
    m_wave = nullptr;
    m_inactivity = nullptr;
    m_banner = nullptr;
    m_stack = nullptr;
    // The lookups are emptied before the objects they lead to are destroyed.
    AppScope::install(this, nullptr);
    AppNavigator::install(this, nullptr);
    SyncStatusSource::install(this, nullptr);
    StockAlertSource::install(this, nullptr);
    // These are children of this widget, which outlives the epoch, so they have to be deleted by
    // hand.
    delete m_syncSource;
    m_syncSource = nullptr;
    delete m_alertSource;
    m_alertSource = nullptr;
    // The navigator holds a reference to the state and therefore goes before it.
    m_navigator.reset();
    m_state.reset();
}

void MyApp::applyTheme()
{
    if (m_state)
        AppTheme::apply(AppTheme::forDark(m_state->theme().isDark()));
}

void MyApp::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the wave, so it is resized by hand.
    if (m_wave)
        m_wave->setGeometry(rect());
}
