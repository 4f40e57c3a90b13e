/*
 * Takes an update from search through download to installation. check() runs once the event loop
 * starts and again when the application becomes active; a found update goes to descargar(), whose
 * signals record progress, readiness or an error. State changes end in refresh(), which first
 * tries the automatic installation and then redraws the card. The coroutines hold a QPointer to
 * the banner, because it may be destroyed while they are suspended.
 */
#include "app/widgets/common/app_update_banner.h"

#include <QGuiApplication>
#include <QTimer>
#include <QVBoxLayout>

#include "app/services/app_log.h"
#include "app/widgets/common/app_update_card.h"

namespace {

constexpr int kCardMaxWidth = 480;
constexpr int kCardMargin = 12;

bool runningOnWindows()
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

} // namespace

// The child fills the layout, while the card stays outside it and is positioned by refresh(), so
// it floats over the child without moving it.
AppUpdateBanner::AppUpdateBanner(QWidget *child, AppUpdateSource *source,
                                 const std::optional<bool> supported, QWidget *parent)
    : QWidget(parent), m_child(child), m_source(source),
      m_supported(supported.value_or(runningOnWindows())), m_card(new AppUpdateCard(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    m_card->hide();
    connect(m_card, &AppUpdateCard::closePressed, this, [this] {
        m_hidden = true;
        refresh();
    });
    connect(m_card, &AppUpdateCard::actionPressed, this, [this] {
        // The error is tested first because a failed installation leaves m_ready true; retrying
        // then downloads the installer again instead of reopening the same one.
        if (m_error)
            descargar();
        else if (m_ready)
            instalar(false);
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](const Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    check();
            });
    // Deferred to the event loop, so the first check starts after the constructor has returned.
    QTimer::singleShot(0, this, [this] { check(); });
}

AppUpdateBanner::~AppUpdateBanner()
{
    // The download is a child of the banner and is deleted with it; cancelling first stops its
    // reports before teardown goes on.
    if (m_download)
        m_download->cancel();
}

AppUpdateCard *AppUpdateBanner::card() const
{
    return m_card->isVisible() ? m_card : nullptr;
}

QCoro::Task<void> AppUpdateBanner::check()
{
    if (!m_supported || !m_source || m_download || m_ready)
        co_return;
    const qint64 now = DateTime::now().microsecondsSinceEpoch();
    // 3,600,000,000 microseconds are one hour, so switching back to the application after 20
    // minutes does not ask again.
    if (m_lastCheck && now - *m_lastCheck < kRecheckMicros)
        co_return;
    // Stamped before the wait, so a second activation during a pending search is turned away, and
    // a search that finds nothing also uses up the hour.
    m_lastCheck = now;
    QPointer<AppUpdateBanner> self(this);
    QCoro::Task<std::optional<AppUpdate>> asked = m_source->buscar();
    const std::optional<AppUpdate> found = co_await std::move(asked);
    if (!self || !found)
        co_return;
    m_update = found;
    // A new find brings back a card the user had closed.
    m_hidden = false;
    descargar();
}

// Starts a download from a blank state, for a new find as well as for a retry. A download still
// running is cancelled and replaced.
void AppUpdateBanner::descargar()
{
    if (!m_update || !m_source)
        return;
    if (m_download) {
        m_download->cancel();
        m_download->deleteLater();
    }
    m_progress.reset();
    m_ready = false;
    m_error.reset();
    AppUpdateDownload *download = m_source->descargarWindows(*m_update, this);
    m_download = download;
    connect(download, &AppUpdateDownload::progress, this, [this, download](const int percent) {
        // Signals from a replaced download are ignored, so they cannot alter the state of the one
        // that took its place.
        if (download != m_download)
            return;
        // A negative percentage means the length is unknown and is kept as no value.
        m_progress = percent < 0 ? std::nullopt : std::optional<int>(percent);
        refresh();
    });
    connect(download, &AppUpdateDownload::failed, this, [this, download](const QString &text) {
        if (download != m_download)
            return;
        fallo(text.isEmpty() ? QStringLiteral("No se pudo descargar la actualización.") : text);
    });
    connect(download, &AppUpdateDownload::finished, this, [this, download] {
        if (download != m_download)
            return;
        // Cleared before refresh(), so downloading() is already false when the card shows the
        // update as ready.
        m_download = nullptr;
        download->deleteLater();
        if (!m_error)
            m_ready = true;
        refresh();
    });
    refresh();
}

// Common end for failed downloads and failed installations. Deletion is deferred because the call
// may come from a signal of that very download.
void AppUpdateBanner::fallo(const QString &text)
{
    if (m_download) {
        m_download->cancel();
        m_download->deleteLater();
        m_download = nullptr;
    }
    // Must be set before refresh(): with the update ready and the ticket empty, refresh() would
    // otherwise queue another automatic installation at once.
    m_error = text;
    refresh();
}

void AppUpdateBanner::setTicketEmpty(const bool empty)
{
    if (m_ticketEmpty == empty)
        return;
    m_ticketEmpty = empty;
    refresh();
}

void AppUpdateBanner::instalarWindowsSiSePuede()
{
    // A failed installation waits for "Reintentar" rather than trying again on every change.
    if (!m_update || !m_ready || !m_ticketEmpty || m_installing || m_error)
        return;
    // Set before the deferred call, so further refreshes in the meantime do not queue a second
    // installation.
    m_installing = true;
    QPointer<AppUpdateBanner> self(this);
    QTimer::singleShot(0, this, [this] { instalar(true); });
}

QCoro::Task<void> AppUpdateBanner::instalar(const bool automatic)
{
    if (!m_update || !m_source || !m_supported)
        co_return;
    QPointer<AppUpdateBanner> self(this);
    // A copy of its own, since m_update may change or vanish with the banner during the wait.
    const AppUpdate update = *m_update;
    try {
        QCoro::Task<void> install = m_source->instalarWindows(update);
        co_await std::move(install);
    } catch (const std::exception &error) {
        // Logging uses no member, so the failure is recorded even when the banner is already gone.
        AppLog::agregar(QStringLiteral("[Actualización] ") + QString::fromUtf8(error.what()));
        if (!self)
            co_return;
        if (automatic)
            m_installing = false;
        fallo(QStringLiteral("No se pudo abrir el instalador."));
    }
}

void AppUpdateBanner::refresh()
{
    // Runs before the hidden check, so closing the card does not stop the automatic installation.
    instalarWindowsSiSePuede();
    if (!m_update || m_hidden) {
        m_card->hide();
        return;
    }
    // The error wins over ready, since both can be set after a failed installation.
    const AppUpdateCard::State state = m_error   ? AppUpdateCard::State::error
                                       : m_ready ? AppUpdateCard::State::ready
                                                 : AppUpdateCard::State::downloading;
    m_card->show(state, m_update->version, m_progress, m_error.value_or(QString()));
    // AppUpdateCard::show() hides the base method of the same name and only fills in the content;
    // this call makes the card visible.
    m_card->QWidget::show();
    m_card->raise();
    // A 1000 px banner gives a 480 px card at x 260; a 400 px one gives 376 px at x 12.
    const int width = std::min(kCardMaxWidth, this->width() - 2 * kCardMargin);
    const int height = m_card->heightForWidth(width) > 0 ? m_card->heightForWidth(width)
                                                         : m_card->sizeHint().height();
    m_card->setGeometry((this->width() - width) / 2, kCardMargin, width, height);
}

void AppUpdateBanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_card->isVisible())
        refresh();
}
