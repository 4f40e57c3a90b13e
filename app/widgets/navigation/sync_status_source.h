#pragma once

#include <optional>

#include <QObject>

#include "platform/core/date_time.h"

// The number of sales waiting for upload, delivered now and after each change.
class PendingSalesStream : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PendingSalesStream)

public:
    explicit PendingSalesStream(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void conteo(int ventas);
};

// What the sync indicator reads of the synchronisation and of the connection. The root adapts
// its SyncService and ConnectivityService to it (SyncServiceStatusSource).
class SyncStatusSource : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncStatusSource)

public:
    explicit SyncStatusSource(QObject *parent = nullptr) : QObject(parent) {}

    virtual bool online() const = 0;
    virtual bool sincronizando() const = 0;
    virtual std::optional<QString> mensaje() const = 0;
    virtual bool sinSesionEnLinea() const = 0;
    virtual std::optional<DateTime> ultimaSync() const = 0;
    // A new stream of the pending count, owned by `parent`.
    virtual PendingSalesStream *ventasPorSubir(QObject *parent) = 0;
    // Starts a synchronisation (or joins the one running) without waiting for it.
    virtual void sincronizarTodo() = 0;
    // Logs out without waiting, so the user can sign in with the server.
    virtual void logout() = 0;

    static void install(QWidget *root, SyncStatusSource *source);
    static SyncStatusSource *of(const QWidget *widget);

signals:
    // The run flag, the status text, the connection or the last run time changed.
    void changed();
};
