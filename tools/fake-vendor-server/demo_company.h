#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include <QString>

#include "platform/core/json.h"

class FakeVendorServer;

// The demo company the fake server program serves, so the application can be run end to end
// on this machine: one administrator, the company settings, a sample shop (demo_catalog.h) and
// every synchronisation endpoint served from the server's record store.
struct DemoCompany
{
    QString name = QStringLiteral("Tienda Demo");
    QString schema = QStringLiteral("tienda-demo");
    QString email = QStringLiteral("demo@velmora.mx");
    QString password;
    QString firstName = QStringLiteral("Ana");
    QString lastName = QStringLiteral("Demo");
    QString avatar;
    // When the company's deletion was scheduled (ISO-8601); its logins are refused from then.
    QString eliminacion;
    // How long the server takes to create a registered company (the demo program waits a few
    // seconds, as the real server does; tests none).
    std::chrono::milliseconds registrationDelay{0};

    // Registers the login, profile, registration and synchronisation routes. With `seed`, the
    // server also gets the initial settings and the sample shop; without it, the caller brings
    // back a saved state (fromJson and FakeVendorServer::importState).
    void install(FakeVendorServer &server, bool seed = true);

    // The user as the login answer and the profile carry it.
    Json usuario() const;

    // The company, its user and the companies registered while the demo ran, for keeping them
    // across restarts; fromJson answers false when the text is not such a state.
    Json toJson() const;
    bool fromJson(const Json &state);

private:
    friend class DemoRegistration;
    friend class DemoRentals;
    friend class DemoParking;

    struct Account
    {
        QString company;
        QString schema;
        QString email;
        QString password;
        Json usuario;
        QString eliminacion;
    };
    // Shared with the routes, which may add to it.
    std::shared_ptr<std::vector<Account>> m_registered = std::make_shared<std::vector<Account>>();
};
