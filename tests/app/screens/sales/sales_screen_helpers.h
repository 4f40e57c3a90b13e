#pragma once

#include <memory>

#include <gtest/gtest.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/models/sale.h"
#include "app/models/user.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/fake_vendor_server.h"

class AppOverlay;
class AppState;
class DataListView;
class EntitySheetBody;
class QPushButton;

namespace store {
class Database;
}

// The sales history on the shell's state tree over the checkout tests' shop (branch "suc-1",
// register "caja-1" with its turn open), in a window of its own. With `online` the device talks
// to a fake vendor server that serves the synchronisation and the demo's return cancellation.
class SalesScreensTest : public ::testing::Test
{
protected:
    explicit SalesScreensTest(bool online = false, UserRole role = UserRole::admin,
                              const QStringList &permissions = {});
    ~SalesScreensTest() override;

    AppState &state() { return *m_state; }
    // A second state tree on the same shop, as after a company switch: its state objects load
    // from nothing. Gone with the window's screens.
    AppState &freshState();
    store::Database &db();
    const User &user() const { return m_user; }

    // A stored sale of the shop (through the sales state object): `lines` of (product, quantity).
    Sale sell(const QString &uid, const std::vector<std::pair<QString, double>> &lines,
              int minutesAgo = 0);
    // Puts `screen` in the window and shows it.
    template <class T> T *show(T *screen)
    {
        place(screen);
        return screen;
    }

    // Overlays.
    AppOverlay *top() const;
    EntitySheetBody *sheet() const;
    QPushButton *buttonIn(QWidget *root, const QString &text) const;
    // Waits until the topmost overlay is another one than `before` (or any, when null).
    bool waitForOverlay(const AppOverlay *before = nullptr) const;
    // Picks the first preset reason of the open reason dialog and confirms it.
    void confirmReason();
    // The snacks shown since the last call, oldest first.
    QStringList snacks();
    bool waitForSnack(const QString &text);

    // Taps the list's row as a finger would.
    void tapRow(DataListView *list, int row);

    FakeVendorServer server;
    QWidget window;

private:
    void place(QWidget *screen);

    std::unique_ptr<ShellFixture> m_shell;
    User m_user;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<AppState> m_fresh;
    std::shared_ptr<QStringList> m_snacks = std::make_shared<QStringList>();
    int m_snacksRead = 0;
};
