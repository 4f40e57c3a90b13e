#pragma once

#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

// The redirect end of a desktop OAuth sign-in: a one-shot HTTP listener on 127.0.0.1 at a port
// the system picks. It answers the browser with a short page and reports the authorization code
// of the first redirect that carries the expected `state`; redirects with another state, or
// none, are refused and the wait goes on.
class OAuthLoopback final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OAuthLoopback)

public:
    explicit OAuthLoopback(QString expectedState, QObject *parent = nullptr);
    ~OAuthLoopback() override;

    // False when no port could be opened.
    bool listen();
    // "http://127.0.0.1:<port>/"
    QUrl redirectUri() const;
    // Ends the wait with no code (time-out, cancel).
    void cancel();
    bool finished() const { return m_finished; }

signals:
    // Once: the code, or none when the user refused or the wait was cancelled.
    void done(const std::optional<QString> &code);

private:
    void accept();
    void read(QTcpSocket *socket);
    void answer(QTcpSocket *socket, int status, const QString &message);
    void finish(const std::optional<QString> &code);

    QString m_expectedState;
    QTcpServer *m_server = nullptr;
    bool m_finished = false;
};
