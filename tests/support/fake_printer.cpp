/*
 * Accepts loopback connections and keeps what each one sent: a new socket gets an entry in m_open,
 * onReadyRead adds bytes to it, and onClosed moves it to m_closed, which probeCount, jobs and
 * waitForConnections read. Socket signals drive this, so the event loop has to run. Call setMode
 * before a client connects, as the stall choice is made on acceptance.
 */
#include "tests/support/fake_printer.h"

#include <QTcpServer>
#include <QTcpSocket>

#include "tests/support/run_task.h"

FakePrinter::FakePrinter(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &FakePrinter::onNewConnection);
}

FakePrinter::~FakePrinter() = default;

bool FakePrinter::listen(const quint16 port)
{
    if (!m_server->listen(QHostAddress::LocalHost, port))
        return false;
    m_port = m_server->serverPort();
    return true;
}

void FakePrinter::refuse()
{
    m_server->close();
}

int FakePrinter::probeCount() const
{
    int count = 0;
    for (const QByteArray &bytes : m_closed)
        count += bytes.isEmpty() ? 1 : 0;
    return count;
}

QList<QByteArray> FakePrinter::jobs() const
{
    QList<QByteArray> result;
    for (const QByteArray &bytes : m_closed) {
        if (!bytes.isEmpty())
            result.append(bytes);
    }
    return result;
}

bool FakePrinter::waitForConnections(const int count, const std::chrono::milliseconds limit)
{
    return waitUntil([this, count] { return m_closed.size() >= count; }, limit);
}

void FakePrinter::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_open[socket] = QByteArray();
        if (m_mode == Mode::stall) {
            // Nothing leaves the kernel's buffers: the sender's window closes.
            socket->setReadBufferSize(1);
        } else {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        }
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onClosed(socket); });
    }
}

void FakePrinter::onReadyRead(QTcpSocket *socket)
{
    QByteArray &bytes = m_open[socket];
    if (m_mode == Mode::resetMidWrite) {
        bytes += socket->read(1024);
        socket->setReadBufferSize(1);
        // Closing with unread data resets the connection.
        socket->abort();
        // abort() can emit disconnected at once; onClosed has then already erased the entry and
        // this call finds nothing. For the same reason `bytes` must not be used after abort().
        onClosed(socket);
        return;
    }
    bytes += socket->readAll();
}

void FakePrinter::onClosed(QTcpSocket *socket)
{
    const auto found = m_open.find(socket);
    if (found == m_open.end())
        return;
    // Picks up bytes that arrived with the close. Other modes leave them out, so a stalled
    // connection is recorded as empty and counts as a probe.
    if (m_mode == Mode::accept)
        found->second += socket->readAll();
    m_closed.append(found->second);
    m_open.erase(found);
    socket->deleteLater();
}
