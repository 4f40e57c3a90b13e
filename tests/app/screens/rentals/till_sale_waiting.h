#pragma once

#include "app/models/sale.h"
#include "tests/app/screens/inventory/catalog_screen_helpers.h"
#include "tests/support/fake_vendor_server.h"

// A sale the till stored on this device that has not reached the server.
namespace tillsale {

// From now on the server takes no sale.
inline void refuseUploads(FakeVendorServer &server)
{
    server.route("POST", QStringLiteral("/api/ventas/sync/push/"), [](const FakeRequest &) {
        return FakeResponse::json(503, {{"detail", "En mantenimiento."}});
    });
}

// One line of one unit at `total`, still to upload.
inline Sale waiting(const QString &uid, const QString &branch, const QString &caja,
                    const QString &productId, const double total)
{
    Sale sale;
    sale.uid = uid;
    sale.date = catalogscreens::fixedNow();
    CartItem line;
    line.productId = productId;
    line.productName = QStringLiteral("Cobro");
    line.productPrice = total;
    line.quantity = 1;
    sale.items = {line};
    sale.total = total;
    sale.branchId = branch;
    sale.registerId = caja;
    sale.syncStatus = QStringLiteral("pendiente");
    return sale;
}

} // namespace tillsale
