#pragma once

#include <QWidget>

// What the window shows when the application cannot start: the failure's message.
class StartupErrorPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StartupErrorPage)

public:
    static inline const QString kTitle = QStringLiteral("No se pudo iniciar Velmora");

    explicit StartupErrorPage(const QString &message, QWidget *parent = nullptr);

    QString message() const { return m_message; }

private:
    QString m_message;
};
