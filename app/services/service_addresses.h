#pragma once

#include <QString>
#include <QStringList>

class QProcessEnvironment;

// The vendor's addresses the program talks to. Each comes from the command line
// ("--api-base-url=<address>" or "--api-base-url <address>"), else from the environment
// (VELMORA_API_BASE_URL), else from the build (the production addresses); the same for the web
// administration site (--web-admin-url, VELMORA_WEB_ADMIN_URL). A local demo server is reached
// without rebuilding.
struct ServiceAddresses
{
    QString apiBaseUrl;
    QString webAdminUrl;

    static ServiceAddresses buildDefaults();

    // std::invalid_argument when a given address is not an http(s) address with a host: a
    // mistyped address must not quietly fall back to the production server.
    static ServiceAddresses fromStart(const QStringList &arguments,
                                      const QProcessEnvironment &environment);
};
