/*
 * Reads the stored look once, at construction, and keeps it in memory; a change updates the
 * member, notifies and is written back, in that order.
 */
#include "app/providers/theme_provider.h"

#include "platform/preferences/preferences.h"

ThemeProvider::ThemeProvider(Preferences &preferences, QObject *parent)
    : QObject(parent), m_preferences(preferences)
{
    const std::optional<bool> stored = m_preferences.getBool(kPrefKey);
    m_themeMode = stored.value_or(true) ? ThemeMode::dark : ThemeMode::light;
}

void ThemeProvider::setTheme(const ThemeMode mode)
{
    if (mode == m_themeMode)
        return;
    m_themeMode = mode;
    emit changed();
    m_preferences.setBool(kPrefKey, mode == ThemeMode::dark);
}
