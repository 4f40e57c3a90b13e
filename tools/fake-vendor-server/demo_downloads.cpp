#include "tools/fake-vendor-server/demo_downloads.h"

#include "tests/support/fake_vendor_server.h"

namespace DemoDownloads {

QByteArray demoModel()
{
    // The detector library only checks that a model is there; these bytes stand in for one.
    static const QByteArray model = [] {
        QByteArray bytes(kModelBytes, '\0');
        const QByteArray header("velmora-demo-model\n");
        bytes.replace(0, header.size(), header);
        for (qsizetype i = header.size(); i < bytes.size(); ++i)
            bytes[i] = char((i * 131) % 251);
        return bytes;
    }();
    return model;
}

void install(FakeVendorServer &server)
{
    server.makePublic(kModelPath);
    server.route("GET", kModelPath, [](const FakeRequest &) {
        return FakeResponse::raw(200, demoModel(), "application/octet-stream");
    });
}

} // namespace DemoDownloads
