#pragma once

class QUrl;

// Where the application may download something it will run or hand to a native library (an
// update installer, the detector's model): HTTPS anywhere, plain HTTP only to this machine (the
// local test and demo servers).
bool downloadAddressAccepted(const QUrl &url);
