#pragma once

#include <functional>

#include <QString>

#include "platform/core/json.h"

class FakeVendorServer;
struct FakeRequest;

// Physical inventory counts on the demo server, run against the stock its record store holds:
// a count is opened for a warehouse (all of it, or some categories), counters capture
// presentations by uid or by code, and the differences are computed against the stock each
// product had when it was first counted. Applying writes one inventory adjustment and the new
// stock of every product that differs (the next pull brings both); cancelling discards the
// captures. Every device of the company sees the same counts, each counter its own captures.
// The counts are kept in the record store's collection "inventarios_fisicos".
class DemoPhysicalInventory final
{
public:
    static inline const QString kPath = QStringLiteral("/api/inventario-fisico/");
    static inline const QString kCollection = QStringLiteral("inventarios_fisicos");

    // The user a request comes from: {"id", "nombre", "apellido"}.
    using WhoIs = std::function<Json(const FakeRequest &)>;

    DemoPhysicalInventory() = delete;

    static void install(FakeVendorServer &server, WhoIs whoIs);
    // Three counts of the sample shop, made through the same routes: one cancelled, one
    // applied, and one open with captures of two counters. Needs the sample catalogue.
    static void seedSamples(FakeVendorServer &server);
};
