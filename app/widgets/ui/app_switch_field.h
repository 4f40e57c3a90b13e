#pragma once

#include <functional>

#include <QWidget>

// A labelled switch; the whole line toggles it. Without a callback it is shown disabled.
class AppSwitchField final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppSwitchField)

public:
    AppSwitchField(const QString &title, const QString &subtitle, bool value,
                   std::function<void(bool)> onChanged, QWidget *parent = nullptr);

    bool value() const { return m_value; }
    // The screen's new value.
    void setValue(bool value);
    bool interactive() const { return bool(m_onChanged); }
    QWidget *switchView() const { return m_switch; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void activate();

    bool m_value;
    std::function<void(bool)> m_onChanged;
    QWidget *m_switch;
};
