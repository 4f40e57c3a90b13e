#pragma once

#include <memory>

#include <QString>

#include "app/routes/my_app.h"
#include "tests/app/screens/inventory/catalog_screen_helpers.h"
#include "tests/support/fake_vendor_server.h"

class QWidget;

// The count screens against the fake vendor server: the catalogue fixture with the API client
// pointed at the server (no login needed), and the paths of the count "inv-1".
namespace physinvtest {

inline const QString kUid = QStringLiteral("inv-1");
inline const QString kList = QStringLiteral("/api/inventario-fisico/");
inline const QString kDetail = QStringLiteral("/api/inventario-fisico/inv-1/");
inline const QString kCapturas = QStringLiteral("/api/inventario-fisico/inv-1/capturas/");

// The answer of a capture.
Json captureAnswer(const QString &presentation, const QString &product,
                   const QString &presentationName, double total);
// One of the user's captures as the server lists them.
Json myCapture(int id, const QString &product, const QString &presentationName, double quantity,
               const QString &presentation);
// A count map with a summary; `extra` keys replace or add to it.
Json countMap(const QString &estado, const Json &extra = Json::object());

class CountScreenTest : public catalogscreens::CatalogScreenTest
{
protected:
    void SetUp() override;

    // The bodies of the captures posted so far.
    std::vector<Json> capturesSent() const;
    // Shows `widget` as a window of the desktop size and lets it settle.
    void showAt(QWidget *widget, QSize size = QSize(1280, 720));

    FakeVendorServer server;
};

} // namespace physinvtest
