/*
 * Declares the banner-side adapter of the updater service, which forwards searches, downloads and
 * installs to it.
 */
#pragma once

#include "app/widgets/common/app_update_source.h"

class AppUpdateService;

// The update banner's source: the updater service of the process.
class AppUpdateServiceSource final : public AppUpdateSource
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppUpdateServiceSource)

public:
    explicit AppUpdateServiceSource(AppUpdateService &service, QObject *parent = nullptr);

    QCoro::Task<std::optional<AppUpdate>> buscar() override;
    AppUpdateDownload *descargarWindows(const AppUpdate &update, QObject *parent) override;
    QCoro::Task<void> instalarWindows(const AppUpdate &update) override;

private:
    // Held by reference and not owned: the service must outlive this source and its running tasks.
    AppUpdateService &m_service;
};
