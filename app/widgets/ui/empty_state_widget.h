#pragma once

#include <functional>

#include <QWidget>

#include "app/widgets/common/app_icons.h"

class QPushButton;
class QScrollArea;

// The placeholder of a list or panel with nothing to show: icon tile, title, message and an
// optional button.
class EmptyStateWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EmptyStateWidget)

public:
    EmptyStateWidget(AppIconName icon, const QString &title, const QString &message,
                     const QString &actionLabel = {}, std::function<void()> onAction = {},
                     bool scrollable = false, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString message() const { return m_message; }
    // Null unless both a label and a callback were given.
    QPushButton *actionButton() const { return m_button; }

private:
    QString m_title;
    QString m_message;
    QPushButton *m_button = nullptr;
};
