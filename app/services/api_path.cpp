/*
 * Checks an id, then percent-encodes its UTF-8 bytes: "a/b" becomes "a%2Fb", pure ASCII that
 * fromLatin1 keeps intact.
 */
#include "app/services/api_path.h"

#include <QUrl>

#include "app/services/api_exception.h"
#include "platform/core/shown_text.h"

QString apiPathSegment(const QString &id)
{
    if (id == QLatin1String(".") || id == QLatin1String("..") || id.size() > kIdTextLimit)
        throw ApiException(QStringLiteral("Identificador no válido."), TipoError::solicitud);
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}
