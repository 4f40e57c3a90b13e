/*
 * Sends one HTTP request to the fake server and waits for the reply, then returns its status and
 * parsed JSON, leaving the checks to the caller.
 */
#include "demo_call_helpers.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

Answer demoCall(const FakeVendorServer &server, const QByteArray &method, const QString &path,
                const Json &body, const QString &company, const QString &token)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(server.baseUrl() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!company.isEmpty())
        request.setRawHeader("X-Company-Name", company.toUtf8());
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // A null body is sent as no bytes at all, not as the text "null".
    QNetworkReply *reply = network.sendCustomRequest(
        request, method, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
    // A failed wait is recorded without stopping the call; with no response received, the status
    // reads 0.
    EXPECT_TRUE(waitUntil([reply] { return reply->isFinished(); }));
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply->readAll();
    // An empty reply becomes a null Json instead of going to the parser.
    answer.body = bytes.isEmpty() ? Json() : json::parse(QString::fromUtf8(bytes));
    reply->deleteLater();
    return answer;
}
