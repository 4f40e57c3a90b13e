#pragma once

#include <QByteArray>
#include <QString>

#include "platform/core/json.h"

class FakeVendorServer;

// The status and decoded body of one answer of the demo server.
struct Answer
{
    int status = 0;
    Json body;
};

// One request to the demo server as the application sends it.
Answer demoCall(const FakeVendorServer &server, const QByteArray &method, const QString &path,
                const Json &body = nullptr, const QString &company = {}, const QString &token = {});
