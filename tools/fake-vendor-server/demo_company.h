#pragma once

#include <QString>

#include "platform/core/json.h"

class FakeVendorServer;

// The demo company the fake server program serves, so the application can be run end to end
// on this machine: one administrator, the company settings, a small set of catalogs, a branch
// with its register, a few products with stock (two with lots near their expiry), and empty
// answers for every other synchronisation endpoint.
struct DemoCompany
{
    QString name = QStringLiteral("Tienda Demo");
    QString schema = QStringLiteral("tienda-demo");
    QString email = QStringLiteral("demo@velmora.mx");
    QString password;
    QString firstName = QStringLiteral("Ana");
    QString lastName = QStringLiteral("Demo");

    // Registers the login, profile, settings, catalogs and synchronisation routes. The
    // settings the application sends are kept for the life of the program.
    void install(FakeVendorServer &server);

    // The user as the login answer and the profile carry it.
    Json usuario() const;
};
