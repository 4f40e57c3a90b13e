#include "app/utils/normalizar.h"

QString normalizar(const QString &text)
{
    static const QString from = QStringLiteral("áéíóúüñàèìòù");
    static const QString to = QStringLiteral("aeiouunaeiou");
    QString lowered = text.toLower();
    for (QChar &c : lowered) {
        // Most of what is searched is ASCII, which lower case alone has folded.
        if (c.unicode() < 0x80)
            continue;
        const qsizetype at = from.indexOf(c);
        if (at >= 0)
            c = to.at(at);
    }
    return lowered;
}
