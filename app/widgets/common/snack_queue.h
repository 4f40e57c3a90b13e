#pragma once

#include <optional>

#include <QList>
#include <QObject>
#include <QTimer>

#include "app/widgets/common/app_snack_kind.h"

struct SnackEntry
{
    quint64 id = 0;
    QString message;
    AppSnackKind kind = AppSnackKind::info;
    int displayMs = 0; // 0: the queue's own display time
};

// The order and timing of the snack bars of one window, apart from their drawing. Asking for a
// message makes the bar on screen leave; a message asked for while another is still on screen
// or leaving waits its turn, in the order asked. Each bar stays its display time, then leaves.
class SnackQueue final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SnackQueue)

public:
    static constexpr int kDisplayMs = 4000;
    static constexpr int kExitMs = 200;

    explicit SnackQueue(QObject *parent = nullptr, int displayMs = kDisplayMs,
                        int exitMs = kExitMs);

    void show(const QString &message, AppSnackKind kind);
    // Shown for `displayMs` instead of the queue's display time.
    void show(const QString &message, AppSnackKind kind, int displayMs);
    // Starts the exit of the bar on screen (nothing when none or already leaving).
    void hideCurrent();

    const std::optional<SnackEntry> &current() const { return m_current; }
    bool leaving() const { return m_leaving; }
    qsizetype pendingCount() const { return m_pending.size(); }

signals:
    void entryShown(const SnackEntry &entry);
    void entryLeaving(const SnackEntry &entry);
    void entryGone(const SnackEntry &entry);

private:
    void showNext();
    void exitFinished();

    int m_displayMs;
    int m_exitMs;
    quint64 m_nextId = 1;
    std::optional<SnackEntry> m_current;
    bool m_leaving = false;
    QList<SnackEntry> m_pending;
    QTimer m_displayTimer;
    QTimer m_exitTimer;
};
