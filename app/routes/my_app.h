#pragma once

#include <memory>

#include <QPointer>
#include <QWidget>

#include "app/providers/app_services.h"

class AppState;
class AppUpdateBanner;
class AppUpdateSource;
class InactivityListener;
class LazySyncStatusSource;
class PageStack;
class RootNavigator;
class StockAlertProviderSource;
class ThemeWave;

// The root view. Its whole state tree is keyed by the company epoch: when the epoch rises the
// pages go first, then the state objects in reverse order, and a new tree starts at "/" on the
// new database.
class MyApp final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MyApp)

public:
    static inline const QString kTitle = QStringLiteral("velmorahq-mobile");

    // `updates` may be null: no update is looked for.
    explicit MyApp(AppServices services, AppUpdateSource *updates = nullptr,
                   QWidget *parent = nullptr);
    ~MyApp() override;

    AppState *state() const { return m_state.get(); }
    PageStack *pageStack() const { return m_stack; }
    ThemeWave *themeWave() const { return m_wave; }
    InactivityListener *inactivity() const { return m_inactivity; }
    int epoca() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void teardown();
    void applyTheme();

    AppServices m_services;
    QPointer<AppUpdateSource> m_updates;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<RootNavigator> m_navigator;
    LazySyncStatusSource *m_syncSource = nullptr;
    StockAlertProviderSource *m_alertSource = nullptr;
    ThemeWave *m_wave = nullptr;
    InactivityListener *m_inactivity = nullptr;
    AppUpdateBanner *m_banner = nullptr;
    PageStack *m_stack = nullptr;
};
