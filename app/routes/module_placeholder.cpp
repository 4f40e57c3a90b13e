#include "app/routes/module_placeholder.h"

#include <QVBoxLayout>

#include "app/routes/app_routes.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/empty_state_widget.h"

ModulePlaceholder::ModulePlaceholder(const QString &route, const bool framed, QWidget *parent)
    : QWidget(parent), m_route(route), m_name(nameFor(route))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *empty = new EmptyStateWidget(AppIconName::inventory, m_name,
                                       QStringLiteral("Este módulo todavía no está disponible."));
    if (!framed) {
        layout->addWidget(empty);
        return;
    }
    AppScaffold::Inputs inputs;
    inputs.title = m_name;
    inputs.body = empty;
    layout->addWidget(new AppScaffold(inputs));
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
    return AppRoutes::labelFor(route);
}
