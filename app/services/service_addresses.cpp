/*
 * Settles the two base addresses from the command line, the environment and the build, in that
 * order. A given address is trimmed, loses its trailing slashes and must be http or https with a
 * host, else std::invalid_argument leaves fromStart(). The choice is made before the check, so a
 * bad command-line address throws even when the environment holds a good one. The build's address
 * is returned as compiled, without that check.
 */
#include "app/services/service_addresses.h"

#include <stdexcept>

#include <QProcessEnvironment>
#include <QUrl>

#include "build_defaults.h"

namespace {

// The value of "--name=value" or "--name value"; the last one given wins.
QString serviceAddressOption(const QStringList &arguments, const QString &name)
{
    const QString prefix = QStringLiteral("--") + name;
    QString value;
    // The two-argument form takes the next argument as its value and steps over it; as the last
    // argument it has no value and is ignored.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument.startsWith(prefix + u'='))
            value = argument.mid(prefix.size() + 1);
        else if (argument == prefix && i + 1 < arguments.size())
            value = arguments[++i];
    }
    return value;
}

QString checkedServiceAddress(const QString &value, const char *source)
{
    // Request paths such as "/api/reportes/resumen/" bring their own leading slash, so none may
    // stay at the end of the base address.
    QString address = value.trimmed();
    while (address.endsWith(u'/'))
        address.chop(1);
    // StrictMode makes QUrl report a malformed address as invalid instead of repairing it.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))) {
        throw std::invalid_argument(std::string("Dirección no válida en ") + source + ": " +
                                    value.toStdString());
    }
    return address;
}

QString chosenServiceAddress(const QStringList &arguments, const QProcessEnvironment &environment,
                             const char *option, const char *variable, const QString &fallback)
{
    const QString fromArguments = serviceAddressOption(arguments, QString::fromLatin1(option));
    // An empty value, as in "--api-base-url=", counts as not given and leaves the choice to the
    // environment.
    if (!fromArguments.isEmpty())
        return checkedServiceAddress(fromArguments, (std::string("--") + option).c_str());
    const QString fromEnvironment = environment.value(QString::fromLatin1(variable));
    if (!fromEnvironment.isEmpty())
        return checkedServiceAddress(fromEnvironment, variable);
    return fallback;
}

} // namespace

ServiceAddresses ServiceAddresses::buildDefaults()
{
    return {QStringLiteral(VELMORA_DEFAULT_API_BASE_URL),
            QStringLiteral(VELMORA_DEFAULT_WEB_ADMIN_URL)};
}

ServiceAddresses ServiceAddresses::fromStart(const QStringList &arguments,
                                             const QProcessEnvironment &environment)
{
    const ServiceAddresses defaults = buildDefaults();
    return {chosenServiceAddress(arguments, environment, "api-base-url", "VELMORA_API_BASE_URL",
                                 defaults.apiBaseUrl),
            chosenServiceAddress(arguments, environment, "web-admin-url", "VELMORA_WEB_ADMIN_URL",
                                 defaults.webAdminUrl)};
}
