#pragma once

#include <QString>

#include "app/services/web_admin.h"

class QWidget;

// Opens the vendor's web administration site at `path` ("/users", or empty for the start page)
// in the default browser. When the browser cannot be opened and `context` is still shown, an
// error snack bar names the site so the user can type it. Never fails. `opener` defaults to
// the desktop's (QDesktopServices).
void openWebAdmin(QWidget *context, const QString &path, const UrlOpener &opener = {});
