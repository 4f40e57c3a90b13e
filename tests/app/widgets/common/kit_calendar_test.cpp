/*
 * Opens the date picker in a real window and checks that its calendar takes its colours from the
 * current theme, both in its palette and in the pixels it paints. The same check runs in light,
 * dark and light again while the picker stays open, so a colour kept from the earlier look fails
 * it. Each check reads the theme applied last, and events are processed after a switch so that the
 * calendar can catch up before it is grabbed.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QImage>
#include <QTest>
#include <QTextCharFormat>
#include <QToolButton>

#include "app/theme/app_theme.h"
#include "app/widgets/common/kit_calendar.h"
#include "app/widgets/pos/pos_date_picker.h"

using namespace Qt::StringLiterals;

namespace {

// Compares channel by channel and leaves alpha out: with a tolerance of 4, a red of 250 matches
// 246 but not 245.
bool near(const QColor &a, const QColor &b, const int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// How many pixels of `image` inside `area` are near `color`.
int pixelsNear(const QImage &image, const QColor &color, const QRect &area, const int tolerance)
{
    int found = 0;
    // Clipping keeps pixel() inside the image; an area wholly outside leaves an empty rectangle
    // and a count of 0.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (near(QColor::fromRgb(image.pixel(x, y)), color, tolerance))
                ++found;
        }
    }
    return found;
}

// What the open picker's calendar shows, checked against the tokens of the current look.
void expectFollowsLook(KitCalendar *calendar, const char *look)
{
    // Adds the look to each failure message below, as the same lines run three times.
    SCOPED_TRACE(look);
    const AppColors &k = AppTheme::current().colors();
    // This name and those of the bar and arrow below are the ones Qt gives the inner widgets of
    // its calendar; the null checks catch a name that no longer matches.
    auto *view = calendar->findChild<QAbstractItemView *>(u"qt_calendar_calendarview"_s);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->palette().color(QPalette::Base), k.card);
    EXPECT_EQ(view->palette().color(QPalette::Text), k.foreground);
    // The weekday row is muted and the weekend is not the platform's red.
    EXPECT_EQ(calendar->headerTextFormat().foreground().color(), k.mutedForeground);
    for (const Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
        EXPECT_FALSE(calendar->weekdayTextFormat(day).hasProperty(QTextFormat::ForegroundBrush));

    const QImage image = calendar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    auto *bar = calendar->findChild<QWidget *>(u"qt_calendar_navigationbar"_s);
    ASSERT_NE(bar, nullptr);
    // The grab covers the whole calendar, so each inner widget's area is mapped to the calendar's
    // coordinates first.
    const QRect barArea(bar->mapTo(calendar, QPoint(0, 0)), bar->size());
    // The navigation bar is the card, not the highlight; its month and arrow are in ink.
    EXPECT_GT(pixelsNear(image, k.card, barArea, 4), barArea.width() * barArea.height() / 2);
    // Flat fills are matched within 4, but thin strokes blend into the background at their edges,
    // so ink gets a tolerance of 40 and a low count.
    EXPECT_GT(pixelsNear(image, k.foreground, barArea, 40), 20);
    auto *next = calendar->findChild<QToolButton *>(u"qt_calendar_nextmonth"_s);
    ASSERT_NE(next, nullptr);
    const QRect arrowArea(next->mapTo(calendar, QPoint(0, 0)), next->size());
    EXPECT_GT(pixelsNear(image, k.foreground, arrowArea, 40), 3);
    // The chosen day is a filled disc of the primary colour on the card.
    const QRect daysArea(view->mapTo(calendar, QPoint(0, 0)), view->size());
    EXPECT_GT(pixelsNear(image, k.primary, daysArea, 4), 100);
    EXPECT_GT(pixelsNear(image, k.card, daysArea, 4), daysArea.width() * daysArea.height() / 2);
}

TEST(KitCalendar, ThePickersCalendarFollowsTheLookWhileOpen)
{
    AppTheme::apply(AppTheme::light());
    QWidget window;
    window.resize(800, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QDate day(2026, 5, 14);
    // Nobody answers this picker: the task is only held while the calendar is examined.
    auto picked = showPosDatePicker(&window, day, QDate(2026, 5, 4), QDate(2026, 12, 31));
    KitCalendar *calendar = nullptr;
    // The assignment is intended: the pointer it yields is the condition, true once the calendar
    // exists.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calendar = window.findChild<KitCalendar *>(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return calendar->isVisible(); }));
    EXPECT_EQ(calendar->selectedDate(), day);
    expectFollowsLook(calendar, "light");
    AppTheme::apply(AppTheme::dark());
    QCoreApplication::processEvents();
    expectFollowsLook(calendar, "dark, switched while open");
    AppTheme::apply(AppTheme::light());
    QCoreApplication::processEvents();
    expectFollowsLook(calendar, "light again");
}

} // namespace
