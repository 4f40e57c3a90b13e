#pragma once

#include <functional>
#include <memory>

#include <QStringList>
#include <QWidget>

#include "app/models/user.h"
#include "tests/support/fake_vendor_server.h"

class AppSelect;
class AppState;
class Preferences;
class QPushButton;
class ShellFixture;

namespace store {
class Database;
}

// Tests only: the checkout tests' shop (branch "suc-1", "caja-1" with its turn open, customers
// "cli-ana", "cli-beto" and "cli-carla") on the shell's state tree, offline, with the API
// pointed at a fake server that serves the demo's quotes and layaways, and a shown window for
// the screen under test.
class CounterFixture
{
public:
    explicit CounterFixture(UserRole role = UserRole::admin,
                            std::function<void(Preferences &)> beforeStart = {});
    ~CounterFixture();

    AppState &state() { return *m_state; }
    store::Database &db();
    Preferences &preferences();
    FakeVendorServer &server() { return m_server; }
    QWidget &window() { return m_window; }
    const User &user() const { return m_user; }

    // Puts `screen` in the window, 1280 by 800 (or compact), and lets it settle.
    template <class T> T *show(T *screen, bool compact = false)
    {
        place(screen, compact);
        return screen;
    }

private:
    void place(QWidget *screen, bool compact);

    FakeVendorServer m_server;
    std::unique_ptr<ShellFixture> m_shell;
    User m_user;
    std::unique_ptr<AppState> m_state;
    QWidget m_window;
};

// Every snack shown in `window` from now on, in order; each leaves at once so that the next one
// shows.
class SnackRecorder final
{
public:
    explicit SnackRecorder(QWidget *window);
    const QStringList &messages() const { return *m_messages; }
    bool waitFor(const QString &message) const;

private:
    std::shared_ptr<QStringList> m_messages = std::make_shared<QStringList>();
};

// The topmost open overlay's visible button named or labelled `name`; null when none.
QPushButton *topButton(QWidget *window, const QString &name);
// Waits until the topmost overlay has that button.
QPushButton *waitForButton(QWidget *window, const QString &name);
// The texts of the visible labels of the topmost overlay.
QStringList topTexts(QWidget *window);
// Picks the option at `index` as a user does (the select reports user choices only).
void choose(AppSelect *select, int index);
// Waits until no overlay is open in `window`.
bool waitForNoOverlay(QWidget *window);
