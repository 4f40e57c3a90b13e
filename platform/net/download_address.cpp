/*
 * Decides from the URL alone, with no name lookup: plain http passes only when the host is
 * localhost or a literal loopback IP.
 */
#include "platform/net/download_address.h"

#include <QHostAddress>
#include <QUrl>

bool downloadAddressAccepted(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}
