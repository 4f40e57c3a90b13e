#pragma once

#include <QWidget>

// The loading placeholder: a spinner with a title and, unless compact, a message.
class AppPageLoader final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppPageLoader)

public:
    explicit AppPageLoader(
        const QString &title = QStringLiteral("Cargando"),
        const QString &message = QStringLiteral("Preparamos la información para ti..."),
        bool compact = false, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    // Empty in the compact form.
    QString shownMessage() const { return m_message; }

private:
    QString m_title;
    QString m_message;
};
