#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QTest>
#include <QWidget>

// Keys stamped as the window system stamps them, `gapMs` apart, sent to whatever holds the
// focus: a person types with pauses, a USB scanner in a burst. No clock is read, so a loaded
// machine types the same keys.
namespace timedkeys {

inline constexpr ulong kScannerGapMs = 3;
inline constexpr ulong kPersonGapMs = 180;
// A fast cashier hits Enter at once with the last digit: one quick key, never a run of them.
inline constexpr ulong kAtOnceMs = 15;

inline ulong &clock()
{
    static ulong at = 1000;
    return at;
}

// Makes the window of `widget` the active one, as the window system does when it is clicked:
// keys go to the active window's focus only.
inline bool activate(QWidget *widget)
{
    QWidget *window = widget->window();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

inline void send(const int key, const QString &text, const ulong at)
{
    QWidget *target = QApplication::focusWidget();
    if (!target)
        return;
    // A shortcut that takes the key ends it there, as the window would.
    if (!qt_sendShortcutOverrideEvent(target, at, key, Qt::NoModifier, text)) {
        QKeyEvent pressed(QEvent::KeyPress, key, Qt::NoModifier, text);
        pressed.setTimestamp(at);
        QApplication::sendEvent(target, &pressed);
    }
    if (QWidget *now = QApplication::focusWidget()) {
        QKeyEvent released(QEvent::KeyRelease, key, Qt::NoModifier, text);
        released.setTimestamp(at);
        QApplication::sendEvent(now, &released);
    }
    QCoreApplication::processEvents();
}

// `text` (and Enter) typed into the focus, each key `gapMs` after the key before.
inline void typeAt(const QString &text, const ulong gapMs, const bool enter = true)
{
    for (const QChar c : text) {
        clock() += gapMs;
        send(c.toUpper().unicode(), QString(c), clock());
    }
    if (enter) {
        clock() += gapMs;
        send(Qt::Key_Return, QStringLiteral("\r"), clock());
    }
}

inline void scan(const QString &code)
{
    typeAt(code, kScannerGapMs);
}

inline void typeByHand(const QString &text, const bool enter = true)
{
    typeAt(text, kPersonGapMs, enter);
}

// `text` typed by hand and Enter pressed at once after its last key.
inline void typeByHandEnterAtOnce(const QString &text)
{
    typeAt(text, kPersonGapMs, false);
    typeAt(QString(), kAtOnceMs);
}

} // namespace timedkeys
