/*
 * Scans the entries in order, case-sensitively, and the first match wins; value returns an empty
 * string for both a missing key and an empty text, and contains tells the two apart.
 */
#include "app/models/ticket_settings.h"

QString TicketSettings::value(const QString &key) const
{
    for (const auto &[name, text] : m_entries) {
        if (name == key)
            return text;
    }
    return {};
}

bool TicketSettings::contains(const QString &key) const
{
    for (const auto &entry : m_entries) {
        if (entry.first == key)
            return true;
    }
    return false;
}
