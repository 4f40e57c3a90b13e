#pragma once

#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "app/theme/app_tokens.h"
#include "app/widgets/common/app_icons.h"

class QPushButton;

// The small progress ring a button shows in place of its icon while its action runs. The
// button keeps its own text and size; only the icon turns.
class ButtonBusyRing final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ButtonBusyRing)

public:
    // `idleIcon` none: the button shows no icon when it is not busy.
    ButtonBusyRing(QPushButton *button, std::optional<AppIconName> idleIcon,
                   QColor AppColors::*color);
    ~ButtonBusyRing() override;

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    struct Frame
    {
        int angle = 0;
    };

private:
    void tick();
    void applyIcon();

    QPointer<QPushButton> m_button;
    std::optional<AppIconName> m_idleIcon;
    QColor AppColors::*m_color;
    std::shared_ptr<Frame> m_frame = std::make_shared<Frame>();
    QTimer m_timer;
    bool m_busy = false;
};
