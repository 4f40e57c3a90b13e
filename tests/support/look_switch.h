#pragma once

#include <functional>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

// Tests only (widget tests): whether a view follows a change of look. It is drawn in one look,
// the look changes, and it is drawn again; a fresh one made in the new look must look the same.
// A colour taken once, when the view was built, shows up as a difference.
namespace look_switch {

// One view to check: its window (not shown yet), its size, and what to open once it is shown.
struct Case
{
    QString name;
    QSize size;
    std::function<std::unique_ptr<QWidget>()> build;
    std::function<void(QWidget *window)> opened;
    // Stops what moves by itself (a busy ring), so two pictures can be compared.
    std::function<void(QWidget *window)> still;
};

// Sets the look; `window` is the shown window whose look changes, or null before a build.
using Setter = std::function<void(QWidget *window, bool dark)>;

inline void settle(const int ms = 60)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The window as drawn, with nothing focused (a caret blinks, a focused field has its own
// border).
inline QImage picture(const Case &c, QWidget *window)
{
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    if (c.still)
        c.still(window);
    settle(20);
    // A loaded machine may still be laying out (a scroll bar that comes and goes): the picture
    // counts once two grabs in a row agree.
    QImage last = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    for (int tries = 0; tries < 50; ++tries) {
        settle(20);
        QImage next = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        if (next == last)
            break;
        last = std::move(next);
    }
    return last;
}

inline std::unique_ptr<QWidget> shown(const Case &c)
{
    std::unique_ptr<QWidget> window = c.build();
    window->resize(c.size);
    window->show();
    settle();
    if (c.opened) {
        c.opened(window.get());
        settle();
    }
    return window;
}

// Empty when the switched and the fresh pictures agree; else a line naming the case and where
// both pictures were written.
inline QString differenceOnce(const Case &c, const bool fromDark, const Setter &setLook)
{
    setLook(nullptr, fromDark);
    std::unique_ptr<QWidget> first = shown(c);
    setLook(first.get(), !fromDark);
    settle();
    const QImage switched = picture(c, first.get());
    first.reset();
    settle(20);
    const std::unique_ptr<QWidget> second = shown(c);
    const QImage fresh = picture(c, second.get());
    if (switched == fresh)
        return {};
    int differing = 0;
    QRect where;
    if (switched.size() == fresh.size()) {
        for (int y = 0; y < fresh.height(); ++y) {
            for (int x = 0; x < fresh.width(); ++x) {
                if (switched.pixel(x, y) != fresh.pixel(x, y)) {
                    ++differing;
                    where |= QRect(x, y, 1, 1);
                }
            }
        }
    }
    const QString stem = QDir::temp().filePath(
        QStringLiteral("look-%1-to-%2").arg(c.name, fromDark ? u"light"_qs : u"dark"_qs));
    switched.save(stem + QStringLiteral("-switched.png"));
    fresh.save(stem + QStringLiteral("-fresh.png"));
    return QStringLiteral("%1, %2 to %3: %4 pixels differ in %5,%6 %7x%8 (%9-*.png)")
        .arg(c.name, fromDark ? u"dark"_qs : u"light"_qs, fromDark ? u"light"_qs : u"dark"_qs)
        .arg(differing)
        .arg(where.x())
        .arg(where.y())
        .arg(where.width())
        .arg(where.height())
        .arg(stem);
}

// A colour taken once differs every time; a picture caught mid-layout on a loaded machine does
// not, so a case is drawn again before it counts as a difference.
inline QString difference(const Case &c, const bool fromDark, const Setter &setLook)
{
    QString failure;
    for (int attempt = 0; attempt < 3; ++attempt) {
        failure = differenceOnce(c, fromDark, setLook);
        if (failure.isEmpty())
            break;
    }
    return failure;
}

} // namespace look_switch
