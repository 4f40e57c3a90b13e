#pragma once

#include <chrono>
#include <map>

#include <QByteArray>
#include <QList>
#include <QObject>

class QTcpServer;
class QTcpSocket;

// A network printer on 127.0.0.1 for the tests: records the bytes of every connection, in the
// order the connections closed, including the empty ones of a reachability check.
class FakePrinter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakePrinter)

public:
    enum class Mode {
        accept,        // reads everything
        resetMidWrite, // reads the first bytes of a job, then resets the connection
        stall,         // accepts and never reads: the sender's writes stop moving
    };

    explicit FakePrinter(QObject *parent = nullptr);
    ~FakePrinter() override;

    // 0 picks a free port.
    bool listen(quint16 port = 0);
    quint16 port() const { return m_port; }
    // Stops listening: connections to the port are refused from now on.
    void refuse();

    void setMode(Mode mode) { m_mode = mode; }

    // Closed connections: their bytes, oldest first.
    const QList<QByteArray> &connections() const { return m_closed; }
    int probeCount() const;         // connections that sent nothing
    QList<QByteArray> jobs() const; // connections that sent something
    void clear() { m_closed.clear(); }
    // Runs the event loop until `count` connections have closed.
    bool waitForConnections(int count, std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void onClosed(QTcpSocket *socket);

    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    Mode m_mode = Mode::accept;
    std::map<QTcpSocket *, QByteArray> m_open;
    QList<QByteArray> m_closed;
};
