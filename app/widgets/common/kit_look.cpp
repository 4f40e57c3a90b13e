/*
 * Reruns a callback whenever a widget is restyled, through an event filter object that the widget
 * owns. followLook creates that object, which runs the callback at once; followLookSheet builds on
 * it with a callback that sets a style sheet.
 */
#include "app/widgets/common/kit_look.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

class KitLookFollower final : public QObject
{
public:
    KitLookFollower(QWidget *widget, std::function<void()> apply)
        : QObject(widget), m_apply(std::move(apply))
    {
        widget->installEventFilter(this);
        run();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
        case QEvent::Polish:
            run();
            break;
        default:
            break;
        }
        // The event is only observed: false lets the widget handle it as usual.
        return false;
    }

private:
    void run()
    {
        // Setting a style sheet restyles the widget again: no second round from inside.
        if (m_running)
            return;
        m_running = true;
        m_apply();
        m_running = false;
    }

    std::function<void()> m_apply;
    bool m_running = false;
};

} // namespace

void followLook(QWidget *widget, std::function<void()> apply)
{
    // Not leaked: the widget is its parent and deletes it.
    new KitLookFollower(widget, std::move(apply));
}

void followLookSheet(QWidget *widget, std::function<QString()> sheet)
{
    QPointer<QWidget> guard(widget);
    followLook(widget, [guard, sheet = std::move(sheet)] {
        if (!guard)
            return;
        const QString text = sheet();
        // An equal sheet is skipped, since setting it would restyle the widget and its children
        // for nothing.
        if (guard->styleSheet() != text)
            guard->setStyleSheet(text);
    });
}
