#include "platform/core/shown_text.h"

QString shownText(QString text, const qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype cut = limit > 0 ? limit - 1 : 0;
    // Never half of a surrogate pair.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    text.truncate(cut);
    text.append(QChar(0x2026));
    return text;
}
