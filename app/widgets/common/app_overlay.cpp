#include "app/widgets/common/app_overlay.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariantAnimation>

#include "app/theme/app_theme.h"
#include "app/utils/app_transitions.h"

namespace {

constexpr int kSheetMargin = 8;
constexpr int kSidePanelWidth = 440;

// Cubic (0.32, 0.72), (0, 1): the side panel's opening curve.
double sheetCurve(const double t)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.32, 0.72), QPointF(0.0, 1.0), QPointF(1, 1));
    return curve.valueForProgress(t);
}

// The overlays open now, in the order they opened (the last of a window is its topmost).
QList<QPointer<AppOverlay>> &openOverlays()
{
    static QList<QPointer<AppOverlay>> open;
    return open;
}

bool takesTab(const QWidget *widget)
{
    return widget->isVisible() && widget->isEnabled() && !widget->focusProxy() &&
           (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

bool isField(const QWidget *widget)
{
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
        return !edit->isReadOnly();
    if (const auto *text = qobject_cast<const QPlainTextEdit *>(widget))
        return !text->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    return qobject_cast<const QAbstractSpinBox *>(widget) ||
           qobject_cast<const QComboBox *>(widget);
}

} // namespace

// Keeps every key of a window that has an open overlay inside its topmost overlay: focus that
// lands behind it is taken back, and a key sent behind it (the focus was there a moment ago, a
// page asked for focus, a scanner typed into the window) is handed to the overlay instead.
class AppOverlayKeyboard final : public QObject
{
public:
    static void watch()
    {
        static AppOverlayKeyboard *keyboard = nullptr;
        if (!keyboard)
            keyboard = new AppOverlayKeyboard(qApp);
        // Ahead of the filters installed since (a page's own keys): the last installed runs
        // first.
        qApp->removeEventFilter(keyboard);
        qApp->installEventFilter(keyboard);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
            type != QEvent::ShortcutOverride && type != QEvent::FocusIn)
            return false;
        if (openOverlays().isEmpty() || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // A key still going up from an overlay that its own Enter just closed ends there: handed
        // to the overlay below, it would press that one's focused button as well.
        for (QWidget *w = widget; w && type != QEvent::FocusIn; w = w->parentWidget()) {
            if (const auto *overlay = qobject_cast<AppOverlay *>(w); overlay && overlay->m_finished)
                return false;
        }
        AppOverlay *top = AppOverlay::topmostIn(widget);
        if (!top)
            return false;
        if (widget == top || top->isAncestorOf(widget)) {
            if (type == QEvent::FocusIn && widget != top)
                top->m_lastFocus = widget;
            return false;
        }
        if (type == QEvent::FocusIn) {
            // Not from inside the focus change that is running: take it back right after.
            QMetaObject::invokeMethod(
                top,
                [overlay = QPointer<AppOverlay>(top)] {
                    if (overlay && AppOverlay::topmostIn(overlay) == overlay)
                        overlay->takeFocus();
                },
                Qt::QueuedConnection);
            return false;
        }
        if (type == QEvent::ShortcutOverride) {
            // Claimed, so that no shortcut of the page fires; the key itself comes next.
            event->accept();
            return true;
        }
        const auto *key = static_cast<QKeyEvent *>(event);
        QWidget *target = top->focusTarget();
        // Handed on once: a key that comes back here is not sent round again.
        if (m_redirecting || (target != top && !top->isAncestorOf(target)))
            return true;
        if (target != QApplication::focusWidget())
            target->setFocus(Qt::OtherFocusReason);
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                       key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
                       key->isAutoRepeat(), key->count());
        // Its time too: a person's keys are told from a scanner's by it.
        copy.setTimestamp(key->timestamp());
        m_redirecting = true;
        QCoreApplication::sendEvent(target, &copy);
        m_redirecting = false;
        return true;
    }

private:
    using QObject::QObject;
    bool m_redirecting = false;
};

AppOverlay::AppOverlay(QWidget *context, const Placement placement, const int transitionMs)
    : QWidget(context->window()), m_placement(placement), m_transitionMs(transitionMs),
      m_window(context->window()), m_context(context), m_animation(new QVariantAnimation(this)),
      m_promise(std::make_shared<QPromise<QVariant>>())
{
    m_promise->start();
    for (QWidget *w = context; w && w != m_window; w = scopeParent(w))
        m_openedFrom.append(w);
    setObjectName(QStringLiteral("AppOverlay"));
    setAccessibleName(QStringLiteral("Dismiss"));
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(m_window->rect());
    m_window->installEventFilter(this);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        layoutPanel();
        update();
    });
}

AppOverlay::~AppOverlay()
{
    openOverlays().removeAll(this);
    // A window closed under an open overlay still answers its caller.
    if (!m_finished) {
        m_finished = true;
        m_promise->addResult(QVariant());
        m_promise->finish();
    }
}

void AppOverlay::setPanel(QWidget *panel)
{
    m_panel = panel;
    // What the content focused while it was built; moving it into the overlay forgets it.
    QWidget *wanted = panel->focusWidget();
    panel->setParent(this);
    if (wanted && panel->isAncestorOf(wanted))
        m_lastFocus = wanted;
    panel->setAutoFillBackground(false);
    layoutPanel();
}

void AppOverlay::setBarrierLabel(const QString &label)
{
    setAccessibleName(label);
}

QList<AppOverlay *> AppOverlay::openIn(const QWidget *context)
{
    QList<AppOverlay *> result;
    if (!context)
        return result;
    for (AppOverlay *overlay :
         context->window()->findChildren<AppOverlay *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!overlay->isFinished())
            result.append(overlay);
    }
    return result;
}

AppOverlay *AppOverlay::topmostIn(const QWidget *context)
{
    if (!context)
        return nullptr;
    const QWidget *window = context->window();
    const QList<QPointer<AppOverlay>> &open = openOverlays();
    for (auto it = open.crbegin(); it != open.crend(); ++it) {
        AppOverlay *overlay = *it;
        if (overlay && !overlay->m_finished && overlay->window() == window && overlay->isVisible())
            return overlay;
    }
    return nullptr;
}

QWidget *AppOverlay::firstField() const
{
    if (!m_panel)
        return nullptr;
    // The window's tab chain, from the overlay on: the panel's widgets in their tab order.
    const QWidget *start = this;
    for (QWidget *w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        if (m_panel->isAncestorOf(w) && takesTab(w) && isField(w))
            return w;
    }
    return nullptr;
}

QWidget *AppOverlay::focusTarget() const
{
    QWidget *focused = QApplication::focusWidget();
    if (focused && isAncestorOf(focused) && focused->isVisible())
        return focused;
    if (m_lastFocus && isAncestorOf(m_lastFocus) && m_lastFocus->isVisible() &&
        m_lastFocus->isEnabled())
        return m_lastFocus;
    if (QWidget *field = firstField())
        return field;
    return const_cast<AppOverlay *>(this);
}

void AppOverlay::takeFocus()
{
    QWidget *target = focusTarget();
    if (QApplication::focusWidget() != target)
        target->setFocus(Qt::OtherFocusReason);
}

QAbstractButton *AppOverlay::defaultButton() const
{
    return m_defaultButton;
}

void AppOverlay::setDefaultButton(QAbstractButton *button)
{
    m_defaultButton = button;
}

void AppOverlay::setDismissGuard(std::function<QCoro::Task<bool>()> guard)
{
    m_dismissGuard = std::move(guard);
}

QCoro::Task<void> AppOverlay::dismiss()
{
    if (m_finished || m_dismissing)
        co_return;
    if (!m_dismissGuard) {
        finish();
        co_return;
    }
    QPointer<AppOverlay> self(this);
    m_dismissing = true;
    bool mayClose = false;
    try {
        const std::function<QCoro::Task<bool>()> guard = m_dismissGuard;
        QCoro::Task<bool> asked = guard();
        mayClose = co_await std::move(asked);
    } catch (...) {
        // The question failed: the overlay stays as it was.
        mayClose = false;
    }
    if (!self)
        co_return;
    m_dismissing = false;
    if (mayClose)
        finish();
}

QWidget *AppOverlay::scopeParent(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    if (const auto *overlay = qobject_cast<const AppOverlay *>(widget);
        overlay && overlay->m_context)
        return overlay->m_context;
    return widget->parentWidget();
}

void AppOverlay::closeOpenedFrom(const QWidget *page)
{
    if (!page)
        return;
    // Topmost first, so that each hands the keyboard to one still open or to the page.
    QList<QPointer<AppOverlay>> going;
    const QList<AppOverlay *> children =
        page->window()->findChildren<AppOverlay *>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        AppOverlay *overlay = *it;
        if (overlay->m_finished)
            continue;
        for (const QPointer<QWidget> &w : std::as_const(overlay->m_openedFrom)) {
            if (w == page) {
                going.append(overlay);
                break;
            }
        }
    }
    for (const QPointer<AppOverlay> &overlay : std::as_const(going)) {
        if (!overlay)
            continue;
        overlay->finish();
        // No closing animation: what the panel shows may go with the page.
        overlay->m_animation->stop();
        overlay->hide();
        overlay->deleteLater();
    }
}

QCoro::Task<QVariant> AppOverlay::open()
{
    QFuture<QVariant> future = m_promise->future();
    if (QWidget *focused = QApplication::focusWidget(); focused && focused->window() == m_window)
        m_previousFocus = focused;
    // What the content asked to focus while it was built, if anything.
    QWidget *wanted = m_panel ? m_panel->focusWidget() : nullptr;
    show();
    raise();
    if (AppTransitions::animationsDisabled() || m_transitionMs <= 0) {
        m_progress = 1;
        layoutPanel();
    } else {
        animateTo(1, {});
    }
    openOverlays().append(this);
    m_registered = true;
    AppOverlayKeyboard::watch();
    if (wanted && isAncestorOf(wanted) && wanted->isVisible() && wanted->isEnabled())
        m_lastFocus = wanted;
    takeFocus();
    // Drawn once the focus left the page: its focused field would otherwise keep its ring and
    // caret in the picture behind the dialog.
    takeBackdrop();
    update();
    const QVariant value = co_await future;
    co_return QVariant(value);
}

void AppOverlay::finish(const QVariant &value)
{
    if (m_finished)
        return;
    m_finished = true;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    release();
    m_promise->addResult(value);
    m_promise->finish();
    emit finished(value);
    if (AppTransitions::animationsDisabled() || m_transitionMs <= 0 || !isVisible()) {
        hide();
        deleteLater();
        return;
    }
    animateTo(0, [this] {
        hide();
        deleteLater();
    });
}

void AppOverlay::release()
{
    openOverlays().removeAll(this);
    if (!m_registered)
        return;
    m_registered = false;
    // The keyboard goes back: to the overlay now on top, else to where it was before.
    QWidget *focused = QApplication::focusWidget();
    const bool hadFocus = !focused || focused == this || isAncestorOf(focused);
    if (!hadFocus)
        return;
    if (AppOverlay *below = topmostIn(m_window ? m_window.data() : this)) {
        below->takeFocus();
    } else if (m_previousFocus && m_previousFocus->isVisible() && m_previousFocus->isEnabled()) {
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    } else if (focused) {
        // Nowhere to go back to: the page keeps no focus rather than a random widget of it.
        focused->clearFocus();
    }
}

void AppOverlay::animateTo(const double target, std::function<void()> done)
{
    m_animation->stop();
    m_animation->disconnect(this, nullptr);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        layoutPanel();
        update();
    });
    if (done)
        connect(m_animation, &QVariantAnimation::finished, this, [done] { done(); });
    m_animation->setDuration(int(std::abs(target - m_progress) * m_transitionMs) + 1);
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(target);
    m_animation->start();
}

void AppOverlay::setSheetSizes(const double initial, const double min, const double max)
{
    m_sheetSizes = SheetSizes{min, max};
    m_sheetFraction = std::clamp(initial, min, max);
    m_sheetMaxFraction = max;
    layoutPanel();
}

QRect AppOverlay::panelRect(const double progress) const
{
    if (!m_panel)
        return {};
    const QRect area = rect();
    switch (m_placement) {
    case Placement::center: {
        QSize size = m_panel->sizeHint().boundedTo(area.size() - QSize(32, 32));
        if (m_panel->hasHeightForWidth())
            size.setHeight(std::min(m_panel->heightForWidth(size.width()), area.height() - 32));
        QRect box(QPoint(0, 0), size);
        box.moveCenter(area.center());
        return box;
    }
    case Placement::rightPanel: {
        const int width = std::min(kSidePanelWidth, area.width() - 2 * kSheetMargin);
        QRect box(area.right() - kSheetMargin - width + 1, kSheetMargin, width,
                  area.height() - 2 * kSheetMargin);
        // Slides in from 105 % of its own width; with reduced motion it only fades.
        if (!AppTransitions::animationsDisabled()) {
            const double eased = m_finished ? progress * progress * progress : sheetCurve(progress);
            box.translate(int((1 - eased) * 1.05 * width), 0);
        }
        return box;
    }
    case Placement::fullScreen:
        return area;
    case Placement::leftDrawer: {
        const int width = std::min(304, area.width() - 56);
        QRect box(0, 0, width, area.height());
        box.translate(-int((1 - AppTransitions::curve(progress)) * width), 0);
        return box;
    }
    case Placement::bottomSheet: {
        const int maxHeight = int(area.height() * m_sheetMaxFraction);
        int height = m_sheetSizes                   ? int(area.height() * m_sheetFraction)
                     : m_panel->hasHeightForWidth() ? m_panel->heightForWidth(area.width())
                                                    : m_panel->sizeHint().height();
        height = std::clamp(std::max(height, m_panel->minimumHeight()), 0, maxHeight);
        QRect box(0, area.bottom() + 1 - height, area.width(), height);
        box.translate(0, int((1 - AppTransitions::curve(progress)) * height) + m_dragOffset);
        return box;
    }
    }
    return {};
}

void AppOverlay::layoutPanel()
{
    if (!m_panel)
        return;
    m_panel->setGeometry(panelRect(m_progress));
    if (m_placement != Placement::bottomSheet) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_panel->graphicsEffect());
        const bool fade = m_placement == Placement::center ||
                          m_placement == Placement::fullScreen ||
                          AppTransitions::animationsDisabled();
        if (fade && m_progress < 1) {
            if (!effect) {
                effect = new QGraphicsOpacityEffect(m_panel);
                m_panel->setGraphicsEffect(effect);
            }
            effect->setOpacity(AppTransitions::curve(m_progress));
        } else if (effect) {
            m_panel->setGraphicsEffect(nullptr);
        }
    }
}

bool AppOverlay::event(QEvent *event)
{
    // The look changed while the dialog is open: the page behind is drawn again in it.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) &&
        !m_backdrop.isNull())
        QMetaObject::invokeMethod(
            this,
            [this] {
                takeBackdrop();
                update();
            },
            Qt::QueuedConnection);
    // The panel's content can grow after it opened (an error line under a field): place it
    // again from its new size.
    if (event->type() == QEvent::LayoutRequest)
        layoutPanel();
    return QWidget::event(event);
}

bool AppOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        setGeometry(m_window->rect());
        layoutPanel();
        if (!m_backdrop.isNull())
            takeBackdrop();
    }
    return QWidget::eventFilter(watched, event);
}

void AppOverlay::takeBackdrop()
{
    // A dialog blurs the page behind it (a deviation of 2 when open): the window's other
    // widgets drawn once, made small and drawn large again, which softens them about as much.
    m_backdrop = QImage();
    if (m_placement != Placement::center || !m_window)
        return;
    const qreal ratio = devicePixelRatioF();
    QImage page(m_window->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    page.setDevicePixelRatio(ratio);
    page.fill(AppThemeContext::colors(this).background);
    QPainter painter(&page);
    for (QWidget *child :
         m_window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child == this || !child->isVisible() || qobject_cast<AppOverlay *>(child))
            continue;
        child->render(&painter, child->pos(), QRegion(), QWidget::DrawChildren);
    }
    painter.end();
    m_backdrop = page.scaled(page.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void AppOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double shown = std::clamp(m_progress, 0.0, 1.0);
    if (!m_backdrop.isNull()) {
        painter.setOpacity(shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_backdrop);
        painter.setOpacity(1);
    }
    painter.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.10 * shown)));
}

bool AppOverlay::barrierAt(const QPoint &position) const
{
    // Where the panel stands once open, not where its opening has brought it so far: a click
    // on a panel that is still sliding in is meant for the panel.
    return m_panel && !m_panel->geometry().contains(position) &&
           !panelRect(1.0).translated(0, m_dragOffset).contains(position);
}

void AppOverlay::mousePressEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    m_barrierPressed = false;
    if (m_panel && !m_finished && !m_panel->geometry().contains(position) &&
        panelRect(1.0).contains(position)) {
        // The panel is still on its way: it is put in place at once and takes the press.
        m_animation->stop();
        m_progress = 1;
        layoutPanel();
        update();
        if (QWidget *target = childAt(position)) {
            QMouseEvent press(event->type(), target->mapFrom(this, event->position()),
                              event->scenePosition(), event->globalPosition(), event->button(),
                              event->buttons(), event->modifiers());
            QCoreApplication::sendEvent(target, &press);
            if (press.isAccepted()) {
                m_forwardTarget = target;
                return;
            }
        }
    }
    if (m_placement == Placement::bottomSheet && m_panel &&
        m_panel->geometry().contains(position)) {
        m_dragStart = position;
        m_dragStartFraction = m_sheetFraction;
        return;
    }
    m_barrierPressed = m_barrierDismissible && barrierAt(position);
}

void AppOverlay::mouseMoveEvent(QMouseEvent *event)
{
    if (m_forwardTarget) {
        QMouseEvent move(event->type(), m_forwardTarget->mapFrom(this, event->position()),
                         event->scenePosition(), event->globalPosition(), event->button(),
                         event->buttons(), event->modifiers());
        QCoreApplication::sendEvent(m_forwardTarget, &move);
        return;
    }
    if (!m_dragStart)
        return;
    const int moved = event->position().toPoint().y() - m_dragStart->y();
    if (m_sheetSizes && height() > 0) {
        // The sheet grows and shrinks within its sizes; below its smallest it moves down.
        const double wanted = m_dragStartFraction - double(moved) / height();
        m_sheetFraction = std::clamp(wanted, m_sheetSizes->min, m_sheetSizes->max);
        m_dragOffset = std::max(0, int((m_sheetSizes->min - wanted) * height()));
    } else {
        m_dragOffset = std::max(0, moved);
    }
    layoutPanel();
}

void AppOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_forwardTarget) {
        const QPointer<QWidget> target = m_forwardTarget;
        m_forwardTarget = nullptr;
        QMouseEvent release(event->type(), target->mapFrom(this, event->position()),
                            event->scenePosition(), event->globalPosition(), event->button(),
                            event->buttons(), event->modifiers());
        QCoreApplication::sendEvent(target, &release);
        return;
    }
    if (m_barrierPressed) {
        m_barrierPressed = false;
        if (barrierAt(event->position().toPoint()))
            dismiss();
        return;
    }
    if (!m_dragStart)
        return;
    m_dragStart.reset();
    // A bottom sheet dragged down past a third of its height goes away.
    if (m_panel && m_dragOffset > m_panel->height() / 3) {
        m_dragOffset = 0;
        layoutPanel();
        dismiss();
        return;
    }
    m_dragOffset = 0;
    layoutPanel();
}

void AppOverlay::keyPressEvent(QKeyEvent *event)
{
    if (m_finished) {
        event->accept();
        return;
    }
    const int key = event->key();
    if (key == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        dismiss();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Reached here because the focused widget let it through: a button is pressed, never
        // the page behind.
        auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        if (focused && isAncestorOf(focused)) {
            if (focused->isEnabled())
                focused->click();
        } else if (m_defaultButton && m_defaultButton->isEnabled() &&
                   m_defaultButton->isVisible() && isAncestorOf(m_defaultButton)) {
            m_defaultButton->click();
        }
        return;
    }
    // Nothing typed in the overlay goes on to the window behind it.
    event->accept();
}

bool AppOverlay::focusNextPrevChild(const bool next)
{
    if (m_finished)
        return QWidget::focusNextPrevChild(next);
    // Tab walks the panel's widgets only, round and round.
    QWidget *focused = QApplication::focusWidget();
    QWidget *start = focused && isAncestorOf(focused) ? focused : this;
    for (QWidget *w = next ? start->nextInFocusChain() : start->previousInFocusChain();
         w && w != start; w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (isAncestorOf(w) && takesTab(w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}
