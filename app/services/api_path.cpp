#include "app/services/api_path.h"

#include <QUrl>

QString apiPathSegment(const QString &id)
{
    QString segment = QString::fromLatin1(QUrl::toPercentEncoding(id));
    // "." and ".." are unreserved but would climb the path once the address is resolved.
    if (segment == QLatin1String(".") || segment == QLatin1String(".."))
        segment.replace(u'.', QLatin1String("%2E"));
    return segment;
}
