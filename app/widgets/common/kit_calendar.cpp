/*
 * Dresses Qt's month calendar in the current look by two routes: a style sheet and text formats
 * for the navigation bar, weekday row and view, and direct painting for the day cells. The
 * constructor sets locale, week start and arrows once, then hands applyLook to followLook, which
 * runs it at once and again at each restyle. paintCell reads the colour tokens on every call, so
 * after a change of look the day cells need only a repaint.
 */
#include "app/widgets/common/kit_calendar.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QTextCharFormat>
#include <QToolButton>

#include "app/theme/app_theme.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/kit_look.h"

using namespace Qt::StringLiterals;

KitCalendar::KitCalendar(QWidget *parent) : QCalendarWidget(parent)
{
    setLocale(QLocale(QLocale::Spanish, QLocale::Mexico));
    setFirstDayOfWeek(Qt::Monday);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setGridVisible(false);
    // The icons take the look's ink when they are painted, so they follow it by themselves.
    if (auto *previous = findChild<QToolButton *>(u"qt_calendar_prevmonth"_s))
        previous->setIcon(AppIcons::icon(AppIconName::chevronLeft));
    // Both arrow buttons are found by the object names Qt gives them internally. If a name is not
    // found, that button keeps its standard arrow.
    if (auto *next = findChild<QToolButton *>(u"qt_calendar_nextmonth"_s))
        next->setIcon(AppIcons::icon(AppIconName::chevronRight));
    followLook(this, [this] { applyLook(); });
}

void KitCalendar::applyLook()
{
    const AppColors &k = AppThemeContext::colors(this);
    const AppTextTheme &t = AppThemeContext::text(this);
    const QString sheet =
        QStringLiteral(
            "QWidget#qt_calendar_navigationbar { background: %1; }\n"
            "QToolButton { background: transparent; color: %2; border: none; border-radius: 8px;"
            " padding: 4px 8px; %3 }\n"
            "QToolButton:hover, QToolButton:pressed { background: %4; }\n"
            "QToolButton::menu-indicator { image: none; width: 0px; }\n"
            "QSpinBox { padding: 2px 6px; min-height: 0px; border-radius: 6px; }\n"
            "QAbstractItemView { background: %1; color: %2; selection-background-color: %5;"
            " selection-color: %6; outline: none; border: none; }\n")
            .arg(cssColor(k.card), cssColor(k.foreground),
                 t.titleSmall.withColor(k.foreground).css(), cssColor(k.accent),
                 cssColor(k.primary), cssColor(k.primaryForeground));
    // Setting a sheet restyles the calendar and its children, so an unchanged one is not set
    // again.
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
    // The weekday row: muted, weekends like the other days.
    QTextCharFormat header;
    header.setForeground(k.mutedForeground);
    header.setBackground(k.card);
    header.setFontWeight(QFont::DemiBold);
    setHeaderTextFormat(header);
    // Empty formats replace the red that Qt gives weekends by default.
    for (const Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
        setWeekdayTextFormat(day, QTextCharFormat());
    // paintCell draws on the inner view's viewport, which is asked to repaint even when the sheet
    // stayed the same.
    if (QAbstractItemView *view = findChild<QAbstractItemView *>(u"qt_calendar_calendarview"_s))
        view->viewport()->update();
}

// Paints in layers, each over the last: card, the caller's mark, the disc or ring, then the
// number. The painter belongs to the view and goes on to other cells, hence the save and restore.
void KitCalendar::paintCell(QPainter *painter, const QRect &rect, const QDate date) const
{
    const AppColors &k = AppThemeContext::colors(this);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(rect, k.card);
    // A mark of the caller's (the days of a range being picked).
    const QTextCharFormat marked = dateTextFormat(date);
    // Only the background of the caller's format is used; its text colour and font have no effect
    // here.
    if (marked.hasProperty(QTextFormat::BackgroundBrush))
        painter->fillRect(rect, marked.background());
    const bool enabled = date >= minimumDate() && date <= maximumDate();
    QColor ink = date.month() == monthShown() ? k.foreground : k.mutedForeground;
    const qreal side = qMin(rect.width(), rect.height()) - 4;
    // QRect::center() names a whole pixel, and the 0.5 allows for that. A cell of 41 by 31 at the
    // origin has side 27 and centre (20, 15), so the disc runs from (7, 2) to (34, 29), with 2
    // pixels free above and below.
    const QRectF disc(QPointF(rect.center()) - QPointF(side / 2 - 0.5, side / 2 - 0.5),
                      QSizeF(side, side));
    QFont font = painter->font();
    // Selection comes before today, so a selected today shows the filled disc without the ring. A
    // selected date outside the range gets no disc.
    if (enabled && date == selectedDate()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(k.primary);
        painter->drawEllipse(disc);
        ink = k.primaryForeground;
        font.setBold(true);
    } else if (date == QDate::currentDate()) {
        painter->setPen(QPen(k.primary, 1.5));
        painter->setBrush(Qt::NoBrush);
        // Drawn 1 pixel further in, so the outer half of the pen (0.75) stays within the disc's
        // bounds.
        painter->drawEllipse(disc.adjusted(1, 1, -1, -1));
        font.setBold(true);
    }
    // Comes last to override the inks chosen above: a today outside the range keeps its ring and
    // bold number, but faded.
    if (!enabled)
        ink = AppColors::withOpacity(k.mutedForeground, 0.45);
    painter->setFont(font);
    painter->setPen(ink);
    painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
    painter->restore();
}
