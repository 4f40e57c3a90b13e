#pragma once

#include <QPointer>

#include "app/widgets/common/app_snack_kind.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/common/snack_queue.h"

class KitIconView;
class KitLabel;
class QGraphicsOpacityEffect;

// Shows `message` in the snack bar of the window of `context`: the bar on screen leaves first,
// messages wait their turn, each stays 4 seconds.
void showAppSnack(QWidget *context, const QString &message, AppSnackKind kind = AppSnackKind::info);
// The same for a message that stays `displayMs` on screen.
void showAppSnack(QWidget *context, const QString &message, AppSnackKind kind, int displayMs);
// Starts the exit of the bar on screen, if any.
void hideAppSnack(QWidget *context);

// The floating bar of one window and its queue.
class AppSnackBar final : public KitSurface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppSnackBar)

public:
    // The bar of the window of `context`, made on first use.
    static AppSnackBar *of(QWidget *context);

    SnackQueue &queue() { return m_queue; }
    // The message on screen; empty when none.
    QString shownMessage() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit AppSnackBar(QWidget *window);
    void place();
    void showEntry(const SnackEntry &entry);

    QPointer<QWidget> m_window;
    SnackQueue m_queue;
    KitIconView *m_icon;
    KitLabel *m_text;
    QGraphicsOpacityEffect *m_opacity;
};
