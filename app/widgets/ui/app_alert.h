#pragma once

#include <QFrame>

#include "app/widgets/ui/app_badge_variant.h"

class KitLabel;
class KitIconView;

// An inline message box in one tone: icon, title, optional message and optional action.
class AppAlert final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppAlert)

public:
    explicit AppAlert(const QString &title, const QString &message, AppBadgeVariant variant,
                      QWidget *action = nullptr, QWidget *parent = nullptr);

    QString title() const;
    // Empty when the alert has no message line.
    QString message() const;
    AppBadgeVariant variant() const { return m_variant; }
    KitLabel *titleLabel() const { return m_title; }
    KitLabel *messageLabel() const { return m_message; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppBadgeVariant m_variant;
    KitLabel *m_title = nullptr;
    KitLabel *m_message = nullptr;
};
