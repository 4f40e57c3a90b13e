#pragma once

#include <QByteArray>
#include <QString>

class FakeVendorServer;

// Files the demo server hands out besides the API: the barcode detector's model, so a demo run
// can start the camera scanner without reaching the model hub.
namespace DemoDownloads {

// The model's path on the hub, which the application appends to its download address (the
// API's own address in a demo run).
inline const QString kModelPath =
    QStringLiteral("/kestro/kestro_barcode_detector/resolve/main/best.rten");
// The size of the demo model: above the smallest file the application accepts as a model.
constexpr qsizetype kModelBytes = 11'000'000;

// The demo model's bytes, the same on every call.
QByteArray demoModel();
// Serves the model at kModelPath without a login.
void install(FakeVendorServer &server);

} // namespace DemoDownloads
