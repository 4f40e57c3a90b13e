#pragma once

#include <QCalendarWidget>

// The month calendar of every date picker, in the current look and following a change of look
// while it is open. The standard one paints its navigation bar in the highlight colour with the
// platform's arrows, its weekends in red and nothing for today.
class KitCalendar final : public QCalendarWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KitCalendar)

public:
    explicit KitCalendar(QWidget *parent = nullptr);
    ~KitCalendar() override = default;

protected:
    void paintCell(QPainter *painter, const QRect &rect, QDate date) const override;

private:
    void applyLook();
};
