/*
 * Counts runs of closely spaced key presses and uses the count to hold back a scanner's Enter.
 * KeyBurst filters only the focused widget inside its area; each press updates m_run and m_last,
 * which endsBurst reads when asked about a key. ignoresScannerEnter attaches a filter to one line
 * edit that swallows such an Enter.
 */
#include "app/widgets/common/key_burst.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

void KeyBurst::watchFocusWithin(QWidget *area)
{
    m_area = area;
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { follow(now); });
    // The focus may already be inside the area, and focusChanged tells only of later moves.
    follow(QApplication::focusWidget());
}

void KeyBurst::follow(QWidget *focused)
{
    // Only the focused widget is followed, so each key is counted once however far it goes up.
    if (m_followed)
        m_followed->removeEventFilter(this);
    m_followed = nullptr;
    if (m_area && focused && (focused == m_area || m_area->isAncestorOf(focused))) {
        focused->installEventFilter(this);
        m_followed = focused;
    }
}

// Presses at 1000, 1010, 1020 and 1030 give runs of 1, 2, 3 and 4, which is a burst. A gap of 30
// or more, or a timestamp running backwards, starts again at 1; testing the order first also keeps
// the unsigned subtraction from wrapping.
int KeyBurst::runAt(const quint64 at) const
{
    if (!m_seen || at < m_last || at - m_last >= kBurstGapMs)
        return 1;
    return m_run + 1;
}

bool KeyBurst::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        if (!key->isAutoRepeat()) {
            m_run = runAt(key->timestamp());
            // Kept for its address only, never dereferenced; endsBurst compares the timestamp too,
            // as a later event can reuse the address.
            m_counted = key;
            m_seen = true;
            m_last = key->timestamp();
        }
    }
    return QObject::eventFilter(watched, event);
}

bool KeyBurst::endsBurst(const QKeyEvent &key) const
{
    // The filter counted the key when it was pressed in the focused widget; a key that reaches
    // the area otherwise is judged as if it came next.
    const bool counted = m_counted == &key && m_seen && key.timestamp() == m_last;
    const int run = counted ? m_run : runAt(key.timestamp());
    return run >= kBurstKeys;
}

bool isScannerEnter(const KeyBurst &keys, const QKeyEvent &key)
{
    // Keys stamped 0 would all seem 0 ms apart and pass for a burst.
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && key.timestamp() != 0 &&
           keys.endsBurst(key);
}

namespace {

class ScannerEnterFilter final : public QObject
{
public:
    explicit ScannerEnterFilter(QLineEdit *edit) : QObject(edit), m_keys(new KeyBurst(this))
    {
        setObjectName(QStringLiteral("scannerEnterFilter"));
        m_keys->watchFocusWithin(edit);
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<const QKeyEvent *>(event);
            if (!key->isAutoRepeat() && isScannerEnter(*m_keys, *key))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    KeyBurst *m_keys;
};

} // namespace

void ignoresScannerEnter(QLineEdit *edit)
{
    // The object name marks an edit that already has its filter, so repeated calls add no second
    // one.
    if (edit && !edit->findChild<QObject *>(QStringLiteral("scannerEnterFilter"),
                                            Qt::FindDirectChildrenOnly))
        new ScannerEnterFilter(edit);
}
