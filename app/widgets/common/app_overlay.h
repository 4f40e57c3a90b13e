#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QPromise>
#include <QVariant>
#include <QWidget>

class QAbstractButton;
class QVariantAnimation;

// A modal layer inside the window: a barrier over the page and one panel, answered once with
// the value it closed with (an invalid QVariant when dismissed). Dialogs and sheets are made of
// it, so nothing runs a nested event loop. While it is the topmost open overlay of its window it
// owns the keyboard: the focus starts on its first field and stays inside it (Tab included), a
// key meant for the page behind reaches the panel instead, Escape dismisses it and Enter presses
// the focused button or else the default button. When it closes the focus goes back to where
// it was.
class AppOverlay final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppOverlay)

public:
    enum class Placement { center, rightPanel, bottomSheet, leftDrawer, fullScreen };

    // Covers the window of `context`. The panel is placed and animated by `placement`.
    AppOverlay(QWidget *context, Placement placement, int transitionMs);
    ~AppOverlay() override;

    // The panel the overlay shows; owned by the overlay.
    void setPanel(QWidget *panel);
    QWidget *panel() const { return m_panel; }
    Placement placement() const { return m_placement; }

    void setBarrierDismissible(bool dismissible) { m_barrierDismissible = dismissible; }
    void setBarrierLabel(const QString &label);
    // The tallest a bottom sheet may be, as a share of the window's height (0.9 unless set).
    void setSheetMaxFraction(double fraction) { m_sheetMaxFraction = fraction; }
    // A bottom sheet whose height the user sets by dragging it: it opens at `initial` of the
    // window's height and keeps any height between `min` and `max` (shares of the window's
    // height); dragged down past `min` it goes away as other sheets do. Without it a sheet
    // takes its panel's height and only drags down.
    void setSheetSizes(double initial, double min, double max);
    // The share of the window's height a sheet with sizes has now (0 without sizes).
    double sheetFraction() const { return m_sheetSizes ? m_sheetFraction : 0; }

    // Enter pressed anywhere in the panel but on another button presses `button` (when it is
    // enabled and shown). Without one, Enter in a field does nothing by itself.
    void setDefaultButton(QAbstractButton *button);
    QAbstractButton *defaultButton() const;
    // Asked before a dismissal by Escape, the barrier or a drag; the overlay stays open while
    // it answers false.
    void setDismissGuard(std::function<QCoro::Task<bool>()> guard);
    // A dismissal as Escape asks for it (through the guard).
    QCoro::Task<void> dismiss();
    // The guard's question is still open; another dismissal waits for its answer.
    bool isAsking() const { return m_dismissing; }

    // Closes with `value` (an invalid value is a dismissal); later calls do nothing.
    void finish(const QVariant &value = {});
    bool isFinished() const { return m_finished; }

    // Shows the overlay and waits for its answer.
    QCoro::Task<QVariant> open();

    // The overlays open in the window of `context`, topmost last.
    static QList<AppOverlay *> openIn(const QWidget *context);
    // The open overlay that owns the keyboard of the window of `context`; null when none.
    static AppOverlay *topmostIn(const QWidget *context);

    // The first field of the panel that takes the keyboard (a text, number or choice input);
    // null when it has none (the overlay itself then holds the keyboard: Enter runs the default
    // button, Tab goes to the first button).
    QWidget *firstField() const;
    // Where the keyboard goes while the overlay is on top: the focused widget inside it, else
    // the one focused last, else its first field, else the overlay itself.
    QWidget *focusTarget() const;
    // Puts the focus on focusTarget().
    void takeFocus();

    // The widget whose surroundings `widget` belongs to when looking up what its page offers
    // (navigator, state, sources): an overlay's opener, any other widget's parent. The overlay
    // sits on the window, which may lie above the root that installed them.
    static QWidget *scopeParent(const QWidget *widget);

    // A page that goes takes its dialogs and sheets with it: closes at once, answered as
    // dismissed, every overlay opened from inside `page` or from an overlay opened there.
    static void closeOpenedFrom(const QWidget *page);

signals:
    void finished(const QVariant &value);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class AppOverlayKeyboard;
    QRect panelRect(double progress) const;
    void layoutPanel();
    void animateTo(double target, std::function<void()> done);
    void release();
    bool barrierAt(const QPoint &position) const;
    void takeBackdrop();

    Placement m_placement;
    int m_transitionMs;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_context;
    // The context and everything it lay inside when the overlay opened (its page among them),
    // kept apart from the context, which a rebuilt list may drop before its page goes.
    QList<QPointer<QWidget>> m_openedFrom;
    QWidget *m_panel = nullptr;
    bool m_barrierDismissible = true;
    double m_sheetMaxFraction = 0.9;
    struct SheetSizes
    {
        double min;
        double max;
    };
    std::optional<SheetSizes> m_sheetSizes;
    double m_sheetFraction = 0;
    double m_dragStartFraction = 0;
    bool m_finished = false;
    double m_progress = 0;
    int m_dragOffset = 0;
    std::optional<QPoint> m_dragStart;
    QVariantAnimation *m_animation;
    std::shared_ptr<QPromise<QVariant>> m_promise;
    QPointer<QAbstractButton> m_defaultButton;
    std::function<QCoro::Task<bool>()> m_dismissGuard;
    bool m_dismissing = false;
    // The focus before the overlay opened, given back when it closes.
    QPointer<QWidget> m_previousFocus;
    // The last widget inside the overlay that had the focus.
    QPointer<QWidget> m_lastFocus;
    bool m_registered = false;
    // A press on the barrier dismisses on its release, when both fell on the barrier.
    bool m_barrierPressed = false;
    // The widget a press on the still-moving panel went to; its moves and release follow.
    QPointer<QWidget> m_forwardTarget;
    // The page behind a dialog, softened (empty for sheets and drawers).
    QImage m_backdrop;
};
