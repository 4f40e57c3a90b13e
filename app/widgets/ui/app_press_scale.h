#pragma once

#include <QWidget>

class QVariantAnimation;

// Shrinks its child about its centre while a pointer is held on it. It only watches the
// pointer: the child's own clicks work unchanged. Widgets cannot be transformed, so the child
// is inset by the scaled-away margin.
class AppPressScale final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppPressScale)

public:
    explicit AppPressScale(QWidget *child, double scale, QWidget *parent = nullptr);

    bool pressed() const { return m_pressed; }
    double currentScale() const { return m_current; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setPressed(bool pressed);
    void applyScale(double scale);

    QWidget *m_child;
    double m_scale;
    bool m_pressed = false;
    double m_current = 1.0;
    QVariantAnimation *m_animation;
};
