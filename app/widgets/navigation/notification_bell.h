#pragma once

#include <QPointer>
#include <QTimer>
#include <QToolButton>

class QVariantAnimation;
class StockAlertSource;

// The header's bell: counts the unread stock alerts, shakes for 2 s when there are some, and
// opens the alert panel.
class NotificationBell final : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationBell)

public:
    static constexpr int kShakeMs = 500;
    static constexpr int kShakeForMs = 2000;

    explicit NotificationBell(QWidget *parent = nullptr);

    int alertCount() const;
    bool shaking() const;
    double angle() const { return m_angle; }
    // Opens the alert panel.
    void showPanel();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void attach();
    void follow();

    QPointer<StockAlertSource> m_source;
    QVariantAnimation *m_shake;
    QTimer m_stop;
    double m_angle = 0;
    bool m_evaluated = false;
};
