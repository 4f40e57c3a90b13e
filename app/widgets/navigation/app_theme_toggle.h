#pragma once

#include <QCoro/QCoroTask>
#include <QToolButton>

// Switches between the light and the dark look, with the wave starting at the button.
class AppThemeToggle final : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppThemeToggle)

public:
    explicit AppThemeToggle(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void follow();
};

// The logout question; on a confirmation the user is logged out and the login page shown.
QCoro::Task<void> confirmLogout(QWidget *page);
