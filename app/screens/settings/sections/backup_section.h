#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class AppState;
class QPushButton;

// "Sincronización": a manual synchronisation that reports its outcome. While the device is
// offline it says so instead of starting anything; a run that ended with errors is reported
// with its text.
class BackupSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackupSection)

public:
    static inline const QString kSinConexion =
        QStringLiteral("Sin conexión a internet. Conéctate para sincronizar.");

    explicit BackupSection(AppState &state, QWidget *parent = nullptr);

    QPushButton *syncButton() const { return m_button; }
    QCoro::Task<void> _sync();

private:
    AppState &m_state;
    QPushButton *m_button = nullptr;
};
