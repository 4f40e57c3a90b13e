#pragma once

#include <QIcon>
#include <QString>

#include "app/providers/app_routes.h"

// The font's glyph of a module's icon ("point_of_sale").
QString moduleGlyphName(ModuleIcon icon);

// The navigation's icon of a module, painted in the current look's colour.
QIcon moduleIcon(ModuleIcon icon);
