#include "app/utils/normalizar.h"

QString normalizar(const QString &text)
{
    static const QString from = QStringLiteral("áéíóúüñàèìòù");
    static const QString to = QStringLiteral("aeiouunaeiou");
    QString lowered = text.toLower();
    for (QChar &c : lowered) {
        const qsizetype at = from.indexOf(c);
        if (at >= 0)
            c = to.at(at);
    }
    return lowered;
}
