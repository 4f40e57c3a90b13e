#pragma once

#include <QObject>
#include <QString>

class Preferences;

enum class ThemeMode { light, dark };

// The user's choice of look, kept in the device-wide preference "theme_mode".
class ThemeProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThemeProvider)

public:
    static inline const QString kPrefKey = QStringLiteral("theme_mode");

    // Dark, then the stored mode: absent or true is dark, false is light.
    explicit ThemeProvider(Preferences &preferences, QObject *parent = nullptr);

    ThemeMode themeMode() const { return m_themeMode; }
    bool isDark() const { return m_themeMode == ThemeMode::dark; }

    // Notifies at once, then stores true for dark, false for light; the look changes even when
    // the preference cannot be written.
    void setTheme(ThemeMode mode);

signals:
    void changed();

private:
    Preferences &m_preferences;
    ThemeMode m_themeMode = ThemeMode::dark;
};
