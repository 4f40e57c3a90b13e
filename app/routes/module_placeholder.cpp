#include "app/routes/module_placeholder.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/providers/app_routes.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/navigation/app_navigator.h"
#include "app/widgets/navigation/app_theme_toggle.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/empty_state_widget.h"

ModulePlaceholder::ModulePlaceholder(const QString &route, const bool framed, QWidget *parent)
    : QWidget(parent), m_route(route), m_name(nameFor(route)), m_framed(framed)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Created without a parent; the layout or the scaffold's inputs take it over below.
    auto *empty = new EmptyStateWidget(AppIconName::inventory, m_name,
                                       QStringLiteral("Este módulo todavía no está disponible."));
    // The bar stays empty here: the page is not yet in the widget tree through which `placeBack`
    // finds the navigator.
    if (!framed) {
        m_bar = new QWidget(this);
        m_bar->setFixedHeight(56);
        auto *row = new QHBoxLayout(m_bar);
        row->setContentsMargins(8, 0, 8, 0);
        layout->addWidget(m_bar);
        layout->addWidget(empty, 1);
        return;
    }
    AppScaffold::Inputs inputs;
    inputs.title = m_name;
    inputs.body = empty;
    layout->addWidget(new AppScaffold(inputs));
}

void ModulePlaceholder::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // showEvent() comes at each showing, so the null check keeps a second button from being added.
    if (!m_framed && !m_back)
        placeBack();
}

void ModulePlaceholder::placeBack()
{
    AppNavigator *navigator = AppNavigator::of(this);
    // `m_back` stays null here, so the next showing tries again.
    if (!navigator)
        return;
    // Every page leads back to where the user came from: a page opened over another closes;
    // the start page of a signed-in user (the setup before it is built) leads out through the
    // logout; any other page returns to the start.
    const bool pushed = navigator->isPushed(this);
    const bool atStart = navigator->currentRoute(this) == QStringLiteral("/") ||
                         m_route == QStringLiteral("/initial-setup");
    // All three conditions count. A signed-in user at "/" gets the logout, the same page pushed
    // over another gets "Volver", and so does a visitor without a session.
    const bool logout = !pushed && atStart && navigator->signedIn();
    auto *back = kitButton(logout ? QStringLiteral("Cerrar sesión") : QStringLiteral("Volver"),
                           KitButtonVariant::text, m_bar);
    back->setIcon(AppIcons::icon(logout ? AppIconName::logout : AppIconName::arrowBack));
    back->setIconSize(QSize(18, 18));
    // `pushed` and `logout` are captured as they were when the label was chosen, so the action
    // keeps matching the text. The navigator is looked up again, as it may be gone by the time of
    // the click.
    connect(back, &QPushButton::clicked, this, [this, pushed, logout] {
        AppNavigator *nav = AppNavigator::of(this);
        if (!nav)
            return;
        if (pushed)
            nav->pop(this);
        else if (logout)
            confirmLogout(this);
        else
            nav->go(this, QStringLiteral("/"));
    });
    m_back = back;
    // The cast relies on the constructor having given the bar a QHBoxLayout; this method is called
    // for unframed pages only.
    auto *row = static_cast<QHBoxLayout *>(m_bar->layout());
    row->addWidget(back);
    // The stretch takes the remaining width and keeps the button at the left.
    row->addStretch(1);
    back->show();
}

QString ModulePlaceholder::nameFor(const QString &route)
{
    if (route == QStringLiteral("/login"))
        return QStringLiteral("Iniciar sesión");
    if (route == QStringLiteral("/register"))
        return QStringLiteral("Registro");
    if (route == QStringLiteral("/initial-setup"))
        return QStringLiteral("Configuración inicial");
    if (route == QStringLiteral("/profile"))
        return QStringLiteral("Perfil");
    if (route == QStringLiteral("/rental-form"))
        return QStringLiteral("Contrato de renta");
    // Routes not named above take their navigation label.
    return AppRoutes::labelFor(route);
}
