#pragma once

#include <optional>

#include <QPointer>
#include <QToolButton>

#include "app/theme/app_tokens.h"
#include "app/widgets/common/app_icons.h"

class AppSpinner;
class PendingSalesStream;
class SyncStatusSource;

// The header's synchronisation indicator: online state, sales waiting for upload, the last
// run's failure; it opens a detail sheet from which a run can be started.
class SyncStatusIndicator final : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncStatusIndicator)

public:
    enum class State { offline, error, upToDate, pending };

    struct Look
    {
        State state;
        AppIconName icon;
        QColor AppColors::*color;
        QString text;
    };

    // The first row that applies: offline, error, up to date, pending.
    static Look lookFor(bool online, int pending, const std::optional<QString> &mensaje);

    explicit SyncStatusIndicator(QWidget *parent = nullptr);

    int pending() const { return m_pending; }
    Look look() const;
    bool showsProgress() const;
    // Opens the detail sheet with the count and state of this moment.
    void showDetail();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void attach();
    // After "Sincronizar ahora" from the detail sheet: says how the run ended.
    void reportAskedRun();

    QPointer<SyncStatusSource> m_source;
    QPointer<PendingSalesStream> m_stream;
    int m_pending = 0;
    bool m_reportRun = false;
    bool m_runSeen = false;
    AppSpinner *m_spinner;
};
