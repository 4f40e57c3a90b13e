/*
 * Each function wraps a build macro in QStringLiteral, so every one of those macros must expand to
 * a string literal.
 */
#include "app/services/build_settings.h"

#include "build_defaults.h"

QString updatePublisherSetting()
{
    return QStringLiteral(VELMORA_UPDATE_PUBLISHER);
}

QString googleClientIdSetting()
{
    return QStringLiteral(VELMORA_GOOGLE_CLIENT_ID);
}

QString googleClientSecretSetting()
{
    return QStringLiteral(VELMORA_GOOGLE_CLIENT_SECRET);
}
