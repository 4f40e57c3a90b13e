#include "app/routes/session_gate.h"

#include <memory>
#include <optional>

#include <QTimer>
#include <QVBoxLayout>

#include "app/providers/app_routes.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/routes/app_router.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/ui/app_page_loader.h"

SessionGate::SessionGate(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_state.auth(), &AuthProvider::changed, this, &SessionGate::update);
    connect(&m_state.enterprise(), &EnterpriseProvider::changed, this, &SessionGate::update);
    // The business settings failed to load: say so once each time it starts failing.
    const auto reportLoadError = [this, reported = std::make_shared<std::optional<QString>>()] {
        const std::optional<QString> &error = m_state.enterprise().loadError();
        if (error && !*reported)
            showAppSnack(this, *error, AppSnackKind::error);
        *reported = error;
    };
    connect(&m_state.enterprise(), &EnterpriseProvider::changed, this, reportLoadError);
    // The first load may have ended before the gate was placed in its window.
    QTimer::singleShot(0, this, reportLoadError);
    update();
}

void SessionGate::update()
{
    const AuthProvider &auth = m_state.auth();
    const EnterpriseProvider &enterprise = m_state.enterprise();
    QString key;
    const bool workPage =
        m_shown == QStringLiteral("pos") || m_shown.startsWith(QStringLiteral("home:"));
    const bool pageShown = workPage || m_shown == QStringLiteral("setup");
    if (auth.isLoading() && auth.users().empty()) {
        key = QStringLiteral("loader");
    } else if (enterprise.isLoading()) {
        // A reload of the business settings (a sync brought new ones) keeps the page the user
        // is working on, with its open sheets; it is updated in place when the load ends.
        if (pageShown && auth.currentUser())
            return;
        key = QStringLiteral("loader");
    } else if (!auth.currentUser()) {
        key = QStringLiteral("login");
    } else {
        const QString home = AppRoutes::homeRouteFor(auth, enterprise);
        if (home == QStringLiteral("/initial-setup")) {
            key = QStringLiteral("setup");
        } else {
            // New settings may move the home route (another start screen for a role, another
            // kind of business): the user keeps the page they are working on, with its open
            // sheets, and finds the new home at their next login. Their access to that page
            // is the guard's business. A company entered for the first time is the exception:
            // its first synchronisation brings its own settings, and with them its home.
            const bool firstSettings = !m_shownWithSettings && enterprise.settingsKnown();
            if (workPage && m_shownFor == auth.currentUser()->uid && !firstSettings)
                return;
            key = AppRouter::has(home) ? QStringLiteral("home:") + home : QStringLiteral("pos");
        }
    }
    if (key == m_shown) {
        m_shownWithSettings = enterprise.settingsKnown();
        return;
    }
    // A login on a device without local users shows the loader while it runs: the login
    // screen stays under it, so a refused attempt finds its fields as they were typed.
    if (key == QStringLiteral("login") && m_login) {
        show(key, m_login);
        return;
    }
    QWidget *content = nullptr;
    if (key == QStringLiteral("loader"))
        content = new AppPageLoader();
    else if (key == QStringLiteral("login"))
        content = m_login = AppRouter::screenFor(m_state, QStringLiteral("/login"));
    else if (key == QStringLiteral("setup"))
        content = AppRouter::screenFor(m_state, QStringLiteral("/initial-setup"));
    else if (key == QStringLiteral("pos"))
        content = AppRouter::screenFor(m_state, QStringLiteral("/pos"));
    else
        content = AppRouter::build(m_state, key.mid(5), RouteSettings{QStringLiteral("/"), {}, {}});
    show(key, content);
}

void SessionGate::show(const QString &key, QWidget *content)
{
    m_shown = key;
    m_shownWithSettings = m_state.enterprise().settingsKnown();
    const std::optional<User> &user = m_state.auth().currentUser();
    m_shownFor = user ? user->uid : QString();
    if (m_content && m_content != content) {
        // A logout, for one, leaves nothing of the page on screen: neither a ticket sheet
        // that could still charge nor a form that could still save.
        AppOverlay::closeOpenedFrom(m_content);
        m_content->hide();
        // The login waits under the loader (dropped below when something else comes).
        if (m_content != m_login)
            m_content->deleteLater();
    }
    if (m_login && m_login != content && key != QStringLiteral("loader")) {
        AppOverlay::closeOpenedFrom(m_login);
        m_login->hide();
        m_login->deleteLater();
        m_login = nullptr;
    }
    m_content = content;
    if (m_layout->indexOf(content) < 0)
        m_layout->addWidget(content);
    content->show();
}
