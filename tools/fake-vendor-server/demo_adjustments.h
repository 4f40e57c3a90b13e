#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/core/json.h"

class FakeVendorServer;

// The adjustments side of the demo server: the reading of an adjustment sheet
// ("/api/ia/ajuste/") and what a pushed adjustment does to the server's stock (a cancellation
// undoes it; the pushed records themselves stay in the record store's "ajustes").
//
// The demo cannot read pictures. Its reading is honest about it: it reads the lines held by a
// QR code in the picture, or by a text or CSV file: "Motivo: <reason>" and "<+/-cantidad>
// <product>" ("-3 Leche entera 1 L" is an exit, "5 Arroz" an entry). A line names a product
// when its text is the catalogue name; anything else is refused with a sentence saying so.
class DemoAdjustments final
{
public:
    DemoAdjustments() = delete;

    static inline const QString kApplied = QStringLiteral("ajustes_aplicados");

    static void install(FakeVendorServer &server);

    // The "ajuste" object read from an uploaded file; none when nothing in it can be read.
    static std::optional<Json> readSheet(const FakeVendorServer &server, const QByteArray &bytes,
                                         const QString &fileName);
    // The sample sheets of the demo shop (a QR picture and a CSV), written into `folder`.
    static QStringList writeSampleSheets(const QString &folder);
    // The lines of a sheet as text.
    static QString sheetText(const QString &reason,
                             const QList<std::pair<double, QString>> &lines);
};
