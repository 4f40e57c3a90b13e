#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include "app/services/app_update_service.h"

// One running installer download: progress reports (whole percentages, or -1 when the server
// announced no length), then either `finished` or `failed` with the text to show.
class AppUpdateDownload : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppUpdateDownload)

public:
    explicit AppUpdateDownload(QObject *parent = nullptr) : QObject(parent) {}

    // Stops the download; nothing is reported afterwards.
    virtual void cancel() = 0;

signals:
    void progress(int percent);
    void failed(const QString &message);
    void finished();
};

// What the update banner needs of the updater. The real service (vendor downloads list,
// signed installer) is its own piece; the banner only drives it.
class AppUpdateSource : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppUpdateSource)

public:
    explicit AppUpdateSource(QObject *parent = nullptr) : QObject(parent) {}

    // A newer version, or none; never fails.
    virtual QCoro::Task<std::optional<AppUpdate>> buscar() = 0;
    // Starts downloading the installer; the download is owned by `parent`.
    virtual AppUpdateDownload *descargarWindows(const AppUpdate &update, QObject *parent) = 0;
    // Verifies and starts the downloaded installer, then ends the application; throws when the
    // installer cannot be verified or started.
    virtual QCoro::Task<void> instalarWindows(const AppUpdate &update) = 0;
};
