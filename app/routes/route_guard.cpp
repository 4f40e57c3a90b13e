/*
 * Chooses the content of one route and swaps it in place whenever the session or the business
 * settings change. `update` picks a state in a fixed order of checks, and `show` replaces the old
 * widget. The text in `m_shown` tells which state is on screen, so an unchanged state keeps its
 * widget and whatever the user entered there.
 */
#include "app/routes/route_guard.h"

#include <QVBoxLayout>

#include "app/providers/app_routes.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/ui/app_page_loader.h"

RouteGuard::RouteGuard(AppState &state, QString route, PageBuilder page, RouteSettings settings,
                       QWidget *parent)
    : QWidget(parent), m_state(state), m_route(std::move(route)), m_page(std::move(page)),
      m_settings(std::move(settings)), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_state.auth(), &AuthProvider::changed, this, &RouteGuard::update);
    connect(&m_state.enterprise(), &EnterpriseProvider::changed, this, &RouteGuard::update);
    // The signals report only later changes, so the first content is chosen here.
    update();
}

void RouteGuard::update()
{
    const AuthProvider &auth = m_state.auth();
    const EnterpriseProvider &enterprise = m_state.enterprise();
    if (enterprise.isLoading()) {
        // The business settings read again keep the page the user works on; it follows them
        // when the load ends.
        if (m_shown == QStringLiteral("page") && auth.currentUser())
            return;
        // Null stands for "already shown": `show` then returns without touching the content.
        show(QStringLiteral("loader"),
             m_shown == QStringLiteral("loader") ? nullptr : new AppPageLoader());
        return;
    }
    if (!auth.currentUser()) {
        show(QStringLiteral("login"),
             m_shown == QStringLiteral("login")
                 ? nullptr
                 : AppRouter::screenFor(m_state, QStringLiteral("/login")));
        return;
    }
    if (AppRoutes::isRouteAllowed(auth, enterprise, m_route)) {
        // Built only on entering this state; repeated changes must not discard the page in use.
        if (m_shown != QStringLiteral("page"))
            show(QStringLiteral("page"), m_page(m_state, m_settings));
        return;
    }
    const QString home = AppRoutes::homeRouteFor(auth, enterprise);
    // A refused route that is its own home would otherwise build itself again inside this guard.
    // Such a route, or an unknown home, falls to the sale screen below.
    if (home != m_route && AppRouter::has(home)) {
        // The key contains the home route, so a different home rebuilds the content: "home:/pos"
        // is one state, another route is another.
        const QString key = QStringLiteral("home:") + home;
        if (m_shown != key)
            show(key, AppRouter::build(m_state, home, m_settings));
        return;
    }
    if (m_shown != QStringLiteral("pos"))
        show(QStringLiteral("pos"), AppRouter::screenFor(m_state, QStringLiteral("/pos")));
}

void RouteGuard::show(const QString &key, QWidget *content)
{
    // Also covers a builder that returned nothing: the old content and key stay, and the next
    // change tries again.
    if (!content)
        return;
    m_shown = key;
    if (m_content) {
        // Overlays opened from the old content are closed while it still exists.
        AppOverlay::closeOpenedFrom(m_content);
        // The old content may be the sender of the change that brought us here.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    m_layout->addWidget(content);
    content->show();
}
