#pragma once

#include <chrono>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

// One connection to a network printer: connect, write every byte, close. Runs on the event
// loop, never blocking it: a printer that does not answer ends the job at a time-out.
class RawTcpJob final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RawTcpJob)

public:
    // The empty text when every byte was handed over and the connection closed; else the
    // failure. With no bytes the job only opens and closes a connection.
    static QCoro::Task<QString> run(QString host, int port, QByteArray bytes,
                                    std::chrono::milliseconds connectTimeout,
                                    std::chrono::milliseconds stalledWriteTimeout);

private:
    RawTcpJob(QByteArray bytes, std::chrono::milliseconds connectTimeout,
              std::chrono::milliseconds stalledWriteTimeout);

    void start(const QString &host, int port);
    void onConnected();
    void onBytesWritten();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void onTimeout();
    void finish(const QString &error);

    QTcpSocket m_socket;
    QTimer m_timer;
    QPromise<QString> m_promise;
    QByteArray m_bytes;
    std::chrono::milliseconds m_connectTimeout;
    std::chrono::milliseconds m_stalledWriteTimeout;
    bool m_connected = false;
    bool m_allWritten = false;
    bool m_finished = false;
};
