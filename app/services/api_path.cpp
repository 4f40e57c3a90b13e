#include "app/services/api_path.h"

#include <QUrl>

#include "app/services/api_exception.h"

QString apiPathSegment(const QString &id)
{
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        throw ApiException(QStringLiteral("Identificador no válido."), TipoError::solicitud);
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}
