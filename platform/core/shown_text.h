#pragma once

#include <optional>
#include <string_view>

#include <QString>

// Outside text (server answers) that a screen only shows: at most this many UTF-16 units. No
// name, folio or note comes near it, while a 200,000-character one laid out in a label froze
// the screens for seconds.
inline constexpr qsizetype kShownTextLimit = 1000;

// The text itself when it fits; else its first characters, cut on a whole character, and "…".
QString shownText(QString text, qsizetype limit = kShownTextLimit);
std::optional<QString> shownText(std::optional<QString> text);

// Outside text that identifies a record (a uid, a barcode): a cut one would name another record
// or none, so it is kept whole, and refused when longer than any identifier is.
inline constexpr qsizetype kIdTextLimit = 255;

// The text itself when it fits; else JsonTypeError naming `key`, without quoting the text.
QString idText(QString text, std::string_view key);
std::optional<QString> idText(std::optional<QString> text, std::string_view key);
