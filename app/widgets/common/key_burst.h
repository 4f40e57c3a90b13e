#pragma once

#include <QObject>
#include <QPointer>

class QKeyEvent;
class QLineEdit;
class QWidget;

// Tells the Enter that ends a code a USB barcode scanner typed from an Enter a person pressed:
// a scanner types its characters and Enter as one burst, each key a few milliseconds after the
// one before; a person takes a few hundred milliseconds over "100⏎", and even an Enter hit at
// once after the last digit is one quick key, never a run of them. Reads the keys' own
// timestamps (the window system's), never a clock, so a money action can run on a person's
// Enter and never on a scan alone.
class KeyBurst final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyBurst)

public:
    // A scanner types every key of a code closer than this to the key before.
    static constexpr quint64 kBurstGapMs = 30;
    // A burst is at least this many keys that close in a row: a code's last characters and its
    // Enter. A person rolls two keys together at most.
    static constexpr int kBurstKeys = 4;

    explicit KeyBurst(QObject *parent = nullptr) : QObject(parent) {}

    // Counts the keys pressed in whatever holds the focus inside `area` (or `area` itself),
    // following the focus as it moves: each key is counted once, where it is pressed.
    void watchFocusWithin(QWidget *area);
    // Whether `key`, pressed inside the area, ends a scanner's burst.
    bool endsBurst(const QKeyEvent &key) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QWidget *focused);
    // How many keys in a row, up to `at`, came each within a burst's gap of the one before.
    int runAt(quint64 at) const;

    bool m_seen = false;
    quint64 m_last = 0;
    int m_run = 0;
    // The key counted last, while it is being delivered.
    const QKeyEvent *m_counted = nullptr;
    QPointer<QWidget> m_area;
    QPointer<QWidget> m_followed;
};

// Whether `key` is an Enter that ends a scanner's burst. A key without the window system's
// timestamp (0) is taken for a person's.
bool isScannerEnter(const KeyBurst &keys, const QKeyEvent &key);

// Keeps the Enter that ends a code scanned into `edit` from acting (returnPressed, a sheet's
// main button): a product scanned while an amount has the focus leaves its code in the field to
// be seen and corrected, never charged or saved by the scanner's own Enter.
void ignoresScannerEnter(QLineEdit *edit);
