#pragma once

#include <QPointer>

#include "app/widgets/common/kit_surface.h"

class AppOverlay;
class QVBoxLayout;
class StockAlertSource;

// The inventory alert panel: one card per unread alert, "Marcar como leída" on each and
// "Marcar todas"; it follows the alerts while open.
class NotificationPanel final : public KitSurface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationPanel)

public:
    NotificationPanel(StockAlertSource *source, AppOverlay &overlay, QWidget *parent = nullptr);

    bool showsEmpty() const { return m_empty; }
    int cardCount() const { return m_cards; }

    QSize sizeHint() const override;
    // Opens at half the window height whatever its contents.
    bool hasHeightForWidth() const override { return false; }

private:
    void rebuild();

    QPointer<StockAlertSource> m_source;
    QVBoxLayout *m_column;
    bool m_empty = true;
    int m_cards = 0;
};
