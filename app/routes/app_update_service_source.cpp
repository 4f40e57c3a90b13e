/*
 * Adapts the process's updater service to the interface the update banner works with. Searching
 * and installing are passed on as coroutines. A download comes back wrapped in an object that owns
 * the service's download and translates its signals.
 */
#include "app/routes/app_update_service_source.h"

#include <QPointer>

#include "app/services/app_update_service.h"

namespace {

// The banner's view of one installer download.
class UpdateSourceDownload final : public AppUpdateDownload
{
public:
    // `descarga` must not be null: it is dereferenced at once. It becomes a child of this wrapper,
    // so deleting the wrapper ends its life too.
    UpdateSourceDownload(AppUpdateDescarga *descarga, QObject *parent)
        : AppUpdateDownload(parent), m_descarga(descarga)
    {
        descarga->setParent(this);
        // An unknown percentage becomes -1, while a known one passes unchanged: no value gives -1,
        // 40 gives 40.
        connect(descarga, &AppUpdateDescarga::progreso, this,
                [this](const std::optional<int> percent) { emit progress(percent.value_or(-1)); });
        connect(descarga, &AppUpdateDescarga::fallida, this, &AppUpdateDownload::failed);
        connect(descarga, &AppUpdateDescarga::terminada, this, &AppUpdateDownload::finished);
    }

    void cancel() override
    {
        // The QPointer turns null once the download is destroyed, and cancelling then does
        // nothing.
        if (m_descarga)
            m_descarga->cancelar();
    }

private:
    QPointer<AppUpdateDescarga> m_descarga;
};

} // namespace

AppUpdateServiceSource::AppUpdateServiceSource(AppUpdateService &service, QObject *parent)
    : AppUpdateSource(parent), m_service(service)
{}

QCoro::Task<std::optional<AppUpdate>> AppUpdateServiceSource::buscar()
{
    QCoro::Task<std::optional<AppUpdate>> task = m_service.buscar();
    co_return co_await task;
}

AppUpdateDownload *AppUpdateServiceSource::descargarWindows(const AppUpdate &update,
                                                            QObject *parent)
{
    // The wrapper belongs to `parent`; with a null parent the caller has to delete it.
    return new UpdateSourceDownload(m_service._descargarWindows(update), parent);
}

QCoro::Task<void> AppUpdateServiceSource::instalarWindows(const AppUpdate &update)
{
    QCoro::Task<void> task = m_service.instalarWindows(update);
    co_await task;
}
