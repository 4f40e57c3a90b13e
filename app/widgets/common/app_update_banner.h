#pragma once

#include <optional>

#include <QPointer>
#include <QWidget>

#include "app/widgets/common/app_update_source.h"
#include "platform/core/date_time.h"

class AppUpdateCard;

// Keeps the Windows installation current between two sales: finds a newer version, downloads
// it in the background with its progress in a small floating card, and installs it by itself
// once the ticket is empty. Elsewhere than on Windows it never checks, so nothing downloaded is
// ever run there.
class AppUpdateBanner final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppUpdateBanner)

public:
    static constexpr qint64 kRecheckMicros = 3'600'000'000;

    // `supported` defaults to "running on Windows"; tests pass true.
    AppUpdateBanner(QWidget *child, AppUpdateSource *source,
                    std::optional<bool> supported = std::nullopt, QWidget *parent = nullptr);
    ~AppUpdateBanner() override;

    // The ticket has no line other than gifts (the root follows the cart).
    void setTicketEmpty(bool empty);

    // The update check (skipped while a download runs, once ready, and within the hour).
    QCoro::Task<void> check();

    const std::optional<AppUpdate> &update() const { return m_update; }
    std::optional<int> progress() const { return m_progress; }
    bool ready() const { return m_ready; }
    bool installing() const { return m_installing; }
    const std::optional<QString> &error() const { return m_error; }
    bool hidden() const { return m_hidden; }
    bool downloading() const { return m_download != nullptr; }
    // Null when no card is shown.
    AppUpdateCard *card() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void descargar();
    void fallo(const QString &text);
    void instalarWindowsSiSePuede();
    QCoro::Task<void> instalar(bool automatic);
    void refresh();

    QPointer<QWidget> m_child;
    QPointer<AppUpdateSource> m_source;
    bool m_supported;
    bool m_ticketEmpty = true;
    std::optional<qint64> m_lastCheck;
    std::optional<AppUpdate> m_update;
    QPointer<AppUpdateDownload> m_download;
    std::optional<int> m_progress;
    bool m_ready = false;
    bool m_installing = false;
    std::optional<QString> m_error;
    bool m_hidden = false;
    AppUpdateCard *m_card;
};
