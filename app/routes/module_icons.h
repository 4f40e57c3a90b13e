#pragma once

#include <QIcon>
#include <QString>

#include "app/routes/app_routes.h"

// The navigation's icon of a module, painted in the current look's colour.
QIcon moduleIcon(ModuleIcon icon, const QString &label);
