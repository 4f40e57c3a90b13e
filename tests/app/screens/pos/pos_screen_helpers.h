#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <QStringList>
#include <QWidget>

#include "app/models/cash_register.h"
#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/models/user.h"
#include "app/screens/pos/pos_sheets.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/fake_vendor_server.h"

class AppOverlay;
class AppState;
class PosScreen;
class QAbstractButton;
class QuickActionTile;

// Tests only: a shop on temporary files with the sale screen of a fresh state tree, its
// branches, registers and catalogue, and the fake vendor server.
class PosScreenFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Stores records in the open database. The shop's branches: "b1" Centro (selected) and
    // "b2" Norte.
    void putShopBranches();
    void putBranch(const QString &uid, const QString &name);
    CashRegister putRegister(const QString &uid, const QString &name, const QString &branch,
                             const std::optional<QString> &openedBy = std::nullopt);
    Product &putProduct(const QString &uid, const QString &name, const QString &category = {},
                        double price = 10, const QString &barcode = {});
    void putPresentation(ProductPresentation presentation);
    void putCategory(const QString &name);
    void flush();
    void selectBranch(const QString &uid);

    // A cashier of the server with these permission codes, logged in (else an administrator).
    void logInCashier(const QStringList &codes);

    // A new state tree and screen in a window of `width`; waits until the catalogue is loaded.
    PosScreen &open(int width = 1280, bool online = false);
    // Makes the ticket's register `uid` and waits for the screen to follow.
    void sellOn(const QString &registerUid);

    // Overlays over the window, topmost last.
    AppOverlay *topOverlay() const;
    // Waits for `count` overlays; answers the topmost.
    AppOverlay *waitForOverlays(int count = 1);
    QuickActionTile *tile(const QString &title) const;
    QString snack() const;
    bool waitForSnack(const QString &text) const;
    // Presses the confirm (or cancel) button of the confirmation on top.
    void answerConfirm(bool confirm);
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Resizes the window and waits until the screen has taken the new width.
    void resizeTo(int width);

    ShellFixture fixture;
    FakeVendorServer server;
    PosSheets sheets;
    int cartSheetOpened = 0;
    int scanSheetOpened = 0;
    std::vector<Product> products;
    std::vector<ProductPresentation> presentations;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    PosScreen *screen = nullptr;
};
