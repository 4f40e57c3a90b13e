#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QUrl>

// Asks the desktop to open an address in the external browser; false when it could not.
// The UI layer passes QDesktopServices::openUrl; tests pass a fake.
using UrlOpener = std::function<bool(const QUrl &)>;

// The vendor's web administration site: the address chosen at start (ServiceAddresses), else
// the build's default.
QString webAdminBaseUrl();
void setWebAdminBaseUrl(const QString &address);
QString webAdminHost();
// The site's address followed by `path` ("/..." or empty for the start page).
QUrl webAdminUrl(const QString &path);

// Opens the page; answers the message for an error snack bar when the browser could not be
// asked ("No se pudo abrir el navegador. Entra a <host>"), which the caller shows only while
// its screen is still shown.
std::optional<QString> openWebAdmin(const QString &path, const UrlOpener &opener);
