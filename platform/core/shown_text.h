#pragma once

#include <QString>

// Outside text (server answers) that a screen only shows: at most this many UTF-16 units. No
// name, folio or note comes near it, while a 200,000-character one laid out in a label froze
// the screens for seconds.
inline constexpr qsizetype kShownTextLimit = 1000;

// The text itself when it fits; else its first characters, cut on a whole character, and "…".
QString shownText(QString text, qsizetype limit = kShownTextLimit);
