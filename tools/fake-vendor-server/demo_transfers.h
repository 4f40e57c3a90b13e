#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "platform/core/json.h"

class FakeVendorServer;

// The transfers side of the demo server: what a pushed transfer does to the stock of its two
// warehouses (by its state; a later push of the same transfer, received or cancelled, replaces
// what the former one did), and the reading of a checked transfer sheet
// ("/api/ia/traspaso-recepcion/").
//
// The demo cannot read handwriting. Its reading is honest about it: it takes the marks from a
// QR code in the picture or from a text file, one line each: "2: 8 faltante se rompió una
// caja" (line 2 of the sheet, 8 arrived, the incidence and a note), "+ 3 x Arroz blanco 1 kg"
// (goods that were not on the sheet) and "Nota: …"; anything else is refused with a sentence
// saying so.
class DemoTransfers final
{
public:
    DemoTransfers() = delete;

    static inline const QString kApplied = QStringLiteral("traspasos_aplicados");
    static inline const QString kSecondWarehouse = QStringLiteral("alm-bodega");

    // The routes and the transfers' effects on pushed records. With `seed`: a second warehouse
    // of the sample shop's branch, so that goods have somewhere to go, and transfers in two
    // steps (sent, then received).
    static void install(FakeVendorServer &server, bool seed);

    // The "recepcion" object read from an uploaded file; none when nothing in it can be read.
    static std::optional<Json> readSheet(const FakeVendorServer &server, const QByteArray &bytes,
                                         const QString &fileName);
};
