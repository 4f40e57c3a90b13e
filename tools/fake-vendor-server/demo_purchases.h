#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/core/json.h"

class FakeVendorServer;

// The purchases side of the demo server: the purchase orders ("/api/ordenes-compra/", kept in
// the record store's "ordenes_compra"), what a pushed purchase does on the server (the stock and
// lots of its warehouse, the costs and prices the business settings ask for, the order it
// receives; a cancellation undoes it) and the reading of a supplier's ticket
// ("/api/ia/compra-foto/").
//
// The demo cannot read pictures. Its reading is honest about it: it decodes a QR code in the
// picture that holds the ticket's lines (writeSampleTickets makes such tickets), reads a text
// file of lines, or takes the catalogue's products named in the file's name
// ("ticket-arroz-leche.jpg"); anything else is refused with a sentence saying so.
class DemoPurchases final
{
public:
    DemoPurchases() = delete;

    static inline const QString kOrders = QStringLiteral("ordenes_compra");
    static inline const QString kApplied = QStringLiteral("compras_aplicadas");

    // The routes, and the purchases' effects on pushed records. With `seed`: the purchase
    // orders, past purchases and suppliers of the sample shop, whose settings then work with
    // purchase orders.
    static void install(FakeVendorServer &server, bool seed);

    // The reading of an uploaded file as the answer's "compra" object; none when nothing in it
    // can be read.
    static std::optional<Json> readTicket(const FakeVendorServer &server, const QByteArray &bytes,
                                          const QString &fileName);
    // A ticket's lines as text, one per line: "Proveedor: <name>", then
    // "<cantidad> x <texto> @ <costo unitario>".
    static QString ticketText(const QString &supplier,
                              const QList<std::tuple<double, QString, double>> &lines);
    // The picture of a QR code holding `text`.
    static QByteArray qrPicture(const QString &text);
    // Shared with the other stock documents of the demo: the QR codes of a picture as text, the
    // catalogue product named by a text (folded), and the stock and lot one line ("cantidad",
    // "codigo_lote", "fecha_caducidad", "costo_unitario") adds (`sign` 1) or takes (-1).
    static QStringList qrTextsOf(const QByteArray &bytes);
    static QString productNamedBy(const FakeVendorServer &server, const QString &text);
    static void applyStockLine(Json &product, const Json &line, const QString &warehouse,
                               double sign, const QString &receivedAt);
    // The unit cost of the product's lot that a line names ("codigo_lote", "fecha_caducidad")
    // in `warehouse`, or in any warehouse when `warehouse` is empty; 0 when none holds one.
    static double lotUnitCost(const Json &product, const Json &line, const QString &warehouse);
    // The sample tickets of the demo shop, written into `folder`; their paths.
    static QStringList writeSampleTickets(const QString &folder);
};
