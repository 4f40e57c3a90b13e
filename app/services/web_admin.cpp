/*
 * Builds links into the web administration from one base address, either chosen at start or taken
 * from the build's defaults, and opens them through a function the caller supplies.
 */
#include "app/services/web_admin.h"

#include "app/services/service_addresses.h"

namespace {

// Set once at start, before the first window; read on the UI thread only.
QString &chosenWebAdminBaseUrl()
{
    static QString address;
    return address;
}

} // namespace

QString webAdminBaseUrl()
{
    QString base = chosenWebAdminBaseUrl().isEmpty() ? ServiceAddresses::buildDefaults().webAdminUrl
                                                     : chosenWebAdminBaseUrl();
    // Paths are appended as plain text, so a trailing slash here and "/a" would give "//a".
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

void setWebAdminBaseUrl(const QString &address)
{
    chosenWebAdminBaseUrl() = address;
}

QString webAdminHost()
{
    return QUrl(webAdminBaseUrl()).host();
}

QUrl webAdminUrl(const QString &path)
{
    return QUrl(webAdminBaseUrl() + path);
}

std::optional<QString> openWebAdmin(const QString &path, const UrlOpener &opener)
{
    // An empty opener counts as a failure too.
    if (opener && opener(webAdminUrl(path)))
        return std::nullopt;
    return QStringLiteral("No se pudo abrir el navegador. Entra a ") + webAdminHost();
}
