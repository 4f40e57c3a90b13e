/*
 * Limits the length of outside text in two ways: shownText() shortens what is only displayed,
 * while idText() throws rather than alter an identifier. The optional overloads pass an empty
 * optional through.
 */
#include "platform/core/shown_text.h"

#include <string>

#include "platform/core/json.h"

QString shownText(QString text, const qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // One unit is left for the ellipsis: 1001 units with a limit of 1000 become 999 plus the
    // ellipsis.
    qsizetype cut = limit > 0 ? limit - 1 : 0;
    // Never half of a surrogate pair.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    text.truncate(cut);
    text.append(QChar(0x2026));
    return text;
}

std::optional<QString> shownText(std::optional<QString> text)
{
    if (text)
        return shownText(std::move(*text));
    return text;
}

QString idText(QString text, const std::string_view key)
{
    if (text.size() > kIdTextLimit)
        throw JsonTypeError("El identificador \"" + std::string(key) +
                            "\" de la respuesta es demasiado largo (" +
                            std::to_string(text.size()) + " caracteres).");
    return text;
}

std::optional<QString> idText(std::optional<QString> text, const std::string_view key)
{
    if (text)
        return idText(std::move(*text), key);
    return text;
}
