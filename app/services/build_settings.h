#pragma once

#include <QString>

// Values fixed when the application is built (CMake cache settings), kept out of the code.

// The signer an update installer must carry (VELMORA_UPDATE_PUBLISHER).
QString updatePublisherSetting();
// The Google OAuth desktop client (VELMORA_GOOGLE_CLIENT_ID, VELMORA_GOOGLE_CLIENT_SECRET).
// Google treats a desktop client's secret as public; it is still never logged.
QString googleClientIdSetting();
QString googleClientSecretSetting();
