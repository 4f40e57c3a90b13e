/*
 * Drives one TCP connection through socket signals: connect, write, wait until the buffer has
 * drained, close, answer. A single timer guards whichever phase is running and is restarted on
 * progress. Every ending, good or bad, passes through finish, which fulfils the promise that run
 * awaits and schedules the object's deletion.
 */
#include "app/services/printing/raw_tcp_job.h"

#include <utility>

#include <QCoroFuture>

RawTcpJob::RawTcpJob(QByteArray bytes, std::chrono::milliseconds connectTimeout,
                     std::chrono::milliseconds stalledWriteTimeout)
    : m_bytes(std::move(bytes)), m_connectTimeout(connectTimeout),
      m_stalledWriteTimeout(stalledWriteTimeout)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RawTcpJob::onTimeout);
    connect(&m_socket, &QTcpSocket::connected, this, &RawTcpJob::onConnected);
    connect(&m_socket, &QTcpSocket::bytesWritten, this, &RawTcpJob::onBytesWritten);
    connect(&m_socket, &QTcpSocket::disconnected, this, &RawTcpJob::onDisconnected);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &RawTcpJob::onError);
}

QCoro::Task<QString> RawTcpJob::run(QString host, int port, QByteArray bytes,
                                    std::chrono::milliseconds connectTimeout,
                                    std::chrono::milliseconds stalledWriteTimeout)
{
    // The job deletes itself once it has answered.
    auto *job = new RawTcpJob(std::move(bytes), connectTimeout, stalledWriteTimeout);
    // The future is taken and the promise started before the job, because a bad port makes start
    // finish at once. From then on only the future is used, as the job may already be deleted when
    // the wait ends.
    QFuture<QString> answer = job->m_promise.future();
    job->m_promise.start();
    job->start(host, port);
    co_return co_await answer;
}

void RawTcpJob::start(const QString &host, const int port)
{
    // Checked before the cast to 16 bits, where 65536 would wrap to 0.
    if (port <= 0 || port > 65535) {
        finish(QStringLiteral("Puerto no válido: ") + QString::number(port));
        return;
    }
    m_timer.start(m_connectTimeout);
    m_socket.connectToHost(host, static_cast<quint16>(port));
}

void RawTcpJob::onConnected()
{
    m_connected = true;
    if (m_bytes.isEmpty()) {
        // Set before closing, since the disconnected signal may arrive during that call and
        // onDisconnected reads the flag to tell success from failure.
        m_allWritten = true;
        m_timer.start(m_stalledWriteTimeout);
        m_socket.disconnectFromHost();
        return;
    }
    m_timer.start(m_stalledWriteTimeout);
    if (m_socket.write(m_bytes) != m_bytes.size())
        finish(QStringLiteral("No se pudo escribir: ") + m_socket.errorString());
    // The buffer is the socket's now.
    m_bytes.clear();
}

void RawTcpJob::onBytesWritten()
{
    if (m_finished || m_allWritten)
        return;
    // The limit is on silence, not on the whole send: at 30 s, a two-minute job passes as long as
    // some bytes leave within each 30 s.
    m_timer.start(m_stalledWriteTimeout);
    if (m_socket.bytesToWrite() == 0) {
        m_allWritten = true;
        m_socket.disconnectFromHost();
    }
}

void RawTcpJob::onDisconnected()
{
    finish(m_allWritten ? QString()
                        : QStringLiteral("La impresora cerró la conexión antes de recibir todo"));
}

void RawTcpJob::onError(const QAbstractSocket::SocketError error)
{
    // A printer may close its side once it has everything.
    if (error == QAbstractSocket::RemoteHostClosedError && m_allWritten) {
        finish(QString());
        return;
    }
    const QString text = m_socket.errorString();
    finish(text.isEmpty() ? QStringLiteral("Error de conexión") : text);
}

void RawTcpJob::onTimeout()
{
    finish(m_connected ? QStringLiteral("La impresora dejó de recibir datos")
                       : QStringLiteral("Tiempo de conexión agotado"));
}

// The first outcome wins and later calls do nothing. Signals are cut before abort so that its own
// do not come back here, and deletion is deferred because this usually runs inside a signal of the
// member socket or timer.
void RawTcpJob::finish(const QString &error)
{
    if (m_finished)
        return;
    m_finished = true;
    m_timer.stop();
    m_socket.disconnect(this);
    if (!error.isEmpty())
        m_socket.abort();
    m_promise.addResult(error);
    m_promise.finish();
    deleteLater();
}
