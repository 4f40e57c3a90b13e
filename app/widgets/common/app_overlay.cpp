#include "app/widgets/common/app_overlay.h"

#include <QCoro/QCoroFuture>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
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

} // namespace

AppOverlay::AppOverlay(QWidget *context, const Placement placement, const int transitionMs)
    : QWidget(context->window()), m_placement(placement), m_transitionMs(transitionMs),
      m_window(context->window()), m_context(context), m_animation(new QVariantAnimation(this)),
      m_promise(std::make_shared<QPromise<QVariant>>())
{
    m_promise->start();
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
    panel->setParent(this);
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

QWidget *AppOverlay::scopeParent(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    if (const auto *overlay = qobject_cast<const AppOverlay *>(widget);
        overlay && overlay->m_context)
        return overlay->m_context;
    return widget->parentWidget();
}

QCoro::Task<QVariant> AppOverlay::open()
{
    QFuture<QVariant> future = m_promise->future();
    show();
    raise();
    setFocus();
    if (AppTransitions::animationsDisabled() || m_transitionMs <= 0) {
        m_progress = 1;
        layoutPanel();
    } else {
        animateTo(1, {});
    }
    const QVariant value = co_await future;
    co_return QVariant(value);
}

void AppOverlay::finish(const QVariant &value)
{
    if (m_finished)
        return;
    m_finished = true;
    setAttribute(Qt::WA_TransparentForMouseEvents);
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
        int height = m_panel->hasHeightForWidth() ? m_panel->heightForWidth(area.width())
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
    }
    return QWidget::eventFilter(watched, event);
}

void AppOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.10 * std::clamp(m_progress, 0.0, 1.0))));
}

void AppOverlay::mousePressEvent(QMouseEvent *event)
{
    if (m_placement == Placement::bottomSheet && m_panel &&
        m_panel->geometry().contains(event->position().toPoint())) {
        m_dragStart = event->position().toPoint();
        return;
    }
    if (m_barrierDismissible && m_panel &&
        !m_panel->geometry().contains(event->position().toPoint()))
        finish();
}

void AppOverlay::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragStart)
        return;
    m_dragOffset = std::max(0, event->position().toPoint().y() - m_dragStart->y());
    layoutPanel();
}

void AppOverlay::mouseReleaseEvent(QMouseEvent *)
{
    if (!m_dragStart)
        return;
    m_dragStart.reset();
    // A bottom sheet dragged down past a third of its height goes away.
    if (m_panel && m_dragOffset > m_panel->height() / 3) {
        finish();
        return;
    }
    m_dragOffset = 0;
    layoutPanel();
}

void AppOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        finish();
        return;
    }
    QWidget::keyPressEvent(event);
}
