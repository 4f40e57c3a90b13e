#pragma once

#include <optional>

#include "tests/app/screens/inventory/catalog_screen_helpers.h"
#include "tests/support/fake_vendor_server.h"

#include "app/screens/rentals/rental_form_screen.h"
#include "tests/app/screens/rentals/rental_shop_helpers.h"

class RentalsScreen;
using RentalFormHooks = RentalFormScreen::Hooks;

// The rental screens on the shell's state tree against the demo server's rentals: the clock
// fixed at 2025-06-10 12:00 in Mexico City on both sides, a rental shop ("suc-centro" with its
// warehouse and "Caja 1") on the server and on the device, the logged user's turn open on
// "Caja 1" unless asked otherwise.
namespace rentalscreens {

using rentalshop::kBranch;
using rentalshop::kRegister;
using rentalshop::kWarehouse;

class RentalScreenTest : public catalogscreens::CatalogScreenTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the root with an administrator, the shop on the device and, when `turno`, an open
    // turn of the user on "Caja 1" (on the device and on the server).
    void startShop(bool turno = true);
    // Opens "/rental-form" over the current page for a contract (none: a new one).
    RentalFormScreen *openForm(const std::optional<QString> &uid = std::nullopt);
    // The same screen with its own hooks (the sale screen and the share sheet), pushed as the
    // route would.
    RentalFormScreen *openFormWith(const std::optional<QString> &uid, RentalFormHooks hooks);
    RentalsScreen *openRentals();
    // A contract stored on the server as the demo keeps them; answers its uid.
    QString putContract(const QString &estado, double deposito, bool depositCharged,
                        double articles = 2, bool charged = false);
    // Opens the user's turn on "Caja 1" on the device (the cash provider reloads).
    void openTurn();

    FakeVendorServer server;
};

} // namespace rentalscreens
