#pragma once

#include <QString>

class QWidget;

// Opens the vendor's web administration site at `path` ("/users", or empty for the start page)
// in the default browser. When the browser cannot be opened and `context` is still shown, an
// error snack bar names the site so the user can type it. Never fails.
void openWebAdmin(QWidget *context, const QString &path);
