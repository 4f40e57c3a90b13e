#pragma once

#include <optional>

#include <QTimer>
#include <QWidget>

#include "app/theme/app_tokens.h"

// A circular progress mark that turns while shown: the primary colour on the muted track
// unless a colour token is given.
class AppSpinner final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppSpinner)

public:
    explicit AppSpinner(int size, double stroke, QWidget *parent = nullptr,
                        QColor AppColors::*color = &AppColors::primary);

    // A determinate ring filled to `value` (0 to 1); none spins.
    void setValue(std::optional<double> value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double m_stroke;
    QColor AppColors::*m_color;
    std::optional<double> m_value;
    int m_angle = 0;
    QTimer m_timer;
};
