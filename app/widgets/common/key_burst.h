#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

// Tells an Enter a person pressed from the Enter that ends a code a USB barcode scanner typed:
// the scanner types its characters and Enter a few milliseconds apart, a person pauses before
// Enter. Reads the keys' own timestamps (the window system's), never a clock, so a money action
// can run on a person's Enter and never on a scan alone.
class KeyBurst final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyBurst)

public:
    // Scanners type well under this between keys; people take longer before Enter.
    static constexpr quint64 kPersonPauseMs = 50;

    explicit KeyBurst(QObject *parent = nullptr) : QObject(parent) {}

    // Counts the keys pressed in `widget` (a field a scanner may type into).
    void watch(QWidget *widget);
    // Whether `key`, pressed in a watched widget, came after a person's pause since the key
    // before it (the first key seen always does).
    bool afterPause(const QKeyEvent &key) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_seen = false;
    quint64 m_last = 0;
    // Whether the last key seen came after a pause.
    bool m_lastPaused = true;
};
