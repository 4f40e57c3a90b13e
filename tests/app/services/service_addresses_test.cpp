/*
 * Checks which service addresses the application starts with: a command line option wins over an
 * environment variable, which wins over the built-in default. The API and the web administration
 * address are chosen independently of each other, and an unusable one stops the start with an
 * exception.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <QProcessEnvironment>

#include "app/services/service_addresses.h"

namespace {

// Starts from an empty environment, not that of the running process, so variables set on the
// machine cannot change the result. An empty argument leaves its variable out.
QProcessEnvironment addressEnvironment(const QString &api, const QString &admin = {})
{
    QProcessEnvironment environment;
    if (!api.isEmpty())
        environment.insert(QStringLiteral("VELMORA_API_BASE_URL"), api);
    if (!admin.isEmpty())
        environment.insert(QStringLiteral("VELMORA_WEB_ADMIN_URL"), admin);
    return environment;
}

} // namespace

TEST(ServiceAddresses, CommandLineOverEnvironmentOverTheBuild)
{
    const ServiceAddresses defaults = ServiceAddresses::buildDefaults();
    EXPECT_EQ(defaults.apiBaseUrl, QStringLiteral("https://api.velmora.mx"));

    const struct
    {
        QStringList arguments;
        QProcessEnvironment environment;
        QString api;
        QString admin;
    } cases[] = {
        {{}, {}, defaults.apiBaseUrl, defaults.webAdminUrl},
        {{},
         addressEnvironment("http://127.0.0.1:8765/"),
         "http://127.0.0.1:8765",
         defaults.webAdminUrl},
        {{"--api-base-url=http://127.0.0.1:9000"},
         addressEnvironment("http://127.0.0.1:8765"),
         "http://127.0.0.1:9000",
         defaults.webAdminUrl},
        {{"--otra", "--api-base-url", "http://localhost:1", "--web-admin-url=https://a.test"},
         addressEnvironment({}, "https://b.test"),
         "http://localhost:1",
         "https://a.test"},
        {{}, addressEnvironment({}, "https://b.test"), defaults.apiBaseUrl, "https://b.test"},
        // An option without its value is not an address.
        {{"--api-base-url"}, {}, defaults.apiBaseUrl, defaults.webAdminUrl},
    };
    for (const auto &c : cases) {
        const ServiceAddresses chosen = ServiceAddresses::fromStart(c.arguments, c.environment);
        EXPECT_EQ(chosen.apiBaseUrl, c.api) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(chosen.webAdminUrl, c.admin) << c.arguments.join(u' ').toStdString();
    }
}

TEST(ServiceAddresses, AMistypedAddressIsRefusedInsteadOfFallingBackToProduction)
{
    // In turn: no scheme before the host, a scheme other than http(s), no host, and no address at
    // all. Each is tried as the API option and as the administration variable, so both sources are
    // covered.
    for (const char *bad : {"127.0.0.1:8765", "ftp://host", "http://", "not an address"}) {
        EXPECT_THROW(ServiceAddresses::fromStart({QStringLiteral("--api-base-url=") + bad}, {}),
                     std::invalid_argument)
            << bad;
        EXPECT_THROW(ServiceAddresses::fromStart({}, addressEnvironment({}, bad)),
                     std::invalid_argument)
            << bad;
    }
}
