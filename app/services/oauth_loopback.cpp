/*
 * Receives the browser's redirect on a local TCP server: accept() hooks up each connection, read()
 * gathers and checks the request head, answer() writes the page and finish() reports the result.
 * listen() must succeed before redirectUri() is used, since the port is known only then.
 * m_finished is the shared guard: the first finish() closes the server and emits done, and later
 * calls do nothing.
 */
#include "app/services/oauth_loopback.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

namespace {

constexpr qsizetype kLoopbackMaxRequest = 16 * 1024;

const char *loopbackReason(const int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    default:
        return "Not Found";
    }
}

} // namespace

OAuthLoopback::OAuthLoopback(QString expectedState, QObject *parent)
    : QObject(parent), m_expectedState(std::move(expectedState)), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &OAuthLoopback::accept);
}

OAuthLoopback::~OAuthLoopback() = default;

bool OAuthLoopback::listen()
{
    // This machine only: nobody on the network can reach the redirect.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl OAuthLoopback::redirectUri() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server->serverPort()));
}

void OAuthLoopback::cancel()
{
    finish(std::nullopt);
}

void OAuthLoopback::accept()
{
    // Runs until the queue is empty, so connections that arrived together are all hooked up.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void OAuthLoopback::read(QTcpSocket *socket)
{
    // A head can arrive in pieces: "GET /?co" is kept on the socket and joined with the rest at
    // the next readyRead.
    QByteArray head = socket->property("velmora_head").toByteArray() + socket->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > kLoopbackMaxRequest)
            socket->abort();
        else
            socket->setProperty("velmora_head", head);
        return;
    }
    socket->setProperty("velmora_head", QByteArray());
    // Closing the server leaves accepted sockets open, so a request can still come in after the
    // result is out.
    if (m_finished) {
        answer(socket, 400, QStringLiteral("Esta solicitud ya no es válida."));
        return;
    }
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    if (requestLine.size() != 3 || requestLine[0] != "GET") {
        answer(socket, 400, QStringLiteral("Solicitud no válida."));
        return;
    }
    const QUrl target(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(requestLine[1]));
    // Browsers also ask for paths such as /favicon.ico; these get a 404 and do not end the wait.
    if (target.path() != QLatin1String("/")) {
        answer(socket, 404, QString());
        return;
    }
    const QUrlQuery query(target);
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // Checked before "error" and "code", so a redirect of another sign-in can neither finish nor
    // cancel this one.
    if (state.isEmpty() || state != m_expectedState) {
        answer(socket, 400,
               QStringLiteral("La solicitud no corresponde a este inicio de sesión. Vuelve a "
                              "Velmora e inténtalo de nuevo."));
        return;
    }
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (query.hasQueryItem(QStringLiteral("error")) || code.isEmpty()) {
        answer(socket, 200,
               QStringLiteral("Se canceló el inicio de sesión. Ya puedes cerrar esta ventana."));
        finish(std::nullopt);
        return;
    }
    answer(socket, 200, QStringLiteral("Listo. Ya puedes cerrar esta ventana y volver a Velmora."));
    finish(code);
}

void OAuthLoopback::answer(QTcpSocket *socket, const int status, const QString &message)
{
    const QByteArray body =
        QStringLiteral("<!DOCTYPE html><html lang=\"es\"><head><meta charset=\"utf-8\">"
                       "<title>Velmora</title></head><body style=\"font-family:sans-serif\">"
                       "<p>%1</p></body></html>")
            .arg(message.toHtmlEscaped())
            .toUtf8();
    QByteArray response =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + loopbackReason(status) + "\r\n";
    response += "Content-Type: text/html; charset=utf-8\r\n";
    // Counts the encoded UTF-8 bytes, not characters: "é" takes two.
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    response += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    socket->write(response + body);
    // Closes only after the pending bytes are written, so the page is not cut off.
    socket->disconnectFromHost();
}

void OAuthLoopback::finish(const std::optional<QString> &code)
{
    if (m_finished)
        return;
    // Set before the signal, so a handler of done that calls cancel() does not emit it again.
    m_finished = true;
    m_server->close();
    emit done(code);
}
