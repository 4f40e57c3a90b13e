#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;
class ThemeProvider;

// The page of "/appearance": the choice between the light and the dark look.
class AppearanceScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppearanceScreen)

public:
    explicit AppearanceScreen(ThemeProvider &theme, QWidget *parent = nullptr);

    QPushButton *lightSegment() const { return m_light; }
    QPushButton *darkSegment() const { return m_dark; }

private:
    void choose(bool dark);
    void refresh();

    QPointer<ThemeProvider> m_theme;
    QPushButton *m_light = nullptr;
    QPushButton *m_dark = nullptr;
};
