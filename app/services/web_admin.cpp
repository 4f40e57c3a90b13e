#include "app/services/web_admin.h"

QString webAdminBaseUrl()
{
    QString base = QStringLiteral(VELMORA_WEB_ADMIN_URL);
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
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
    if (opener && opener(webAdminUrl(path)))
        return std::nullopt;
    return QStringLiteral("No se pudo abrir el navegador. Entra a ") + webAdminHost();
}
