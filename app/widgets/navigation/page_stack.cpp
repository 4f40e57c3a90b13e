/*
 * Keeps the open pages in m_hosts, bottom first, each wrapped in a Host that carries its route
 * settings; the last one is the current page. Replacing, pushing and popping change the list and
 * the live widgets at once and emit currentChanged before any animation begins. The Overlay then
 * plays the change from grabbed pictures on top of the page already in place. One animation object
 * serves all transitions and drives the overlay's progress. Lookups from a widget climb through
 * AppOverlay::scopeParent until they meet a Host or the stack.
 */
#include "app/widgets/navigation/page_stack.h"

#include <QPainter>
#include <QResizeEvent>
#include <QVariantAnimation>

#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_overlay.h"

// Holds one page and the settings of its route.
class PageStack::Host final : public QWidget
{
public:
    Host(QWidget *page, RouteSettings settings, QWidget *parent)
        : QWidget(parent), m_page(page), m_settings(std::move(settings))
    {
        // The host becomes the page's parent, so deleting the host deletes the page with it.
        page->setParent(this);
        page->show();
    }

    QWidget *page() const { return m_page; }
    const RouteSettings &settings() const { return m_settings; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (m_page)
            m_page->setGeometry(rect());
    }

private:
    // Weak, so a page destroyed on its own leaves null here rather than a dangling pointer.
    QPointer<QWidget> m_page;
    RouteSettings m_settings;
};

// Paints a transition from two pictures: the page below shifts left and darkens as the page
// above enters (fading for a module switch, sliding from the right for a push).
class PageStack::Overlay final : public QWidget
{
public:
    explicit Overlay(QWidget *parent) : QWidget(parent)
    {
        // Clicks during a transition go to the live page beneath the pictures.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    QPixmap below;
    QPixmap above;
    Transition transition = Transition::module;
    double progress = 0; // 0: only the page below, 1: the page above in place

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double w = width();
        const double cover = progress;
        if (!below.isNull()) {
            painter.save();
            // The lower page moves by a fraction of the width, kOutgoingShift at full cover. The
            // dark layer is drawn under the same shift, so it stays on the picture.
            painter.translate(-AppTransitions::kOutgoingShift * w * cover, 0);
            painter.drawPixmap(rect(), below);
            if (cover > 0)
                painter.fillRect(rect(),
                                 QColor(0, 0, 0, qRound(255 * AppTransitions::kDimming * cover)));
            painter.restore();
        }
        if (above.isNull())
            return;
        if (transition == Transition::push) {
            // At a width of 400 and a progress of 0.25 the upper page starts at x = 300; at 1 it
            // starts at 0.
            painter.translate(w * (1.0 - progress), 0);
            painter.drawPixmap(rect(), above);
        } else {
            painter.setOpacity(progress);
            painter.drawPixmap(rect(), above);
        }
    }
};

PageStack::PageStack(QWidget *parent) : QWidget(parent), m_overlay(new Overlay(this)) {}

PageStack::~PageStack() = default;

PageStack *PageStack::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = AppOverlay::scopeParent(w)) {
        if (auto *stack = qobject_cast<PageStack *>(const_cast<QWidget *>(w)))
            return stack;
    }
    return nullptr;
}

PageStack::Host *PageStack::wrap(QWidget *page, const RouteSettings &settings)
{
    auto *host = new Host(page, settings, this);
    host->setGeometry(rect());
    return host;
}

QWidget *PageStack::currentPage() const
{
    return m_hosts.empty() ? nullptr : m_hosts.back()->page();
}

RouteSettings PageStack::currentSettings() const
{
    return m_hosts.empty() ? RouteSettings{} : m_hosts.back()->settings();
}

RouteSettings PageStack::settingsOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = AppOverlay::scopeParent(w)) {
        // Host has no Q_OBJECT macro, so qobject_cast cannot find it and dynamic_cast is needed.
        if (const auto *host = dynamic_cast<const Host *>(w))
            return host->settings();
    }
    return {};
}

bool PageStack::isPushed(const QWidget *widget)
{
    const Host *found = nullptr;
    for (const QWidget *w = widget; w && !found; w = AppOverlay::scopeParent(w))
        found = dynamic_cast<const Host *>(w);
    if (!found)
        return false;
    const PageStack *stack = of(found);
    // The bottom host is the module page. With hosts A, B and C, widgets in A give false and those
    // in B or C give true.
    return stack && !stack->m_hosts.empty() && stack->m_hosts.front() != found;
}

bool PageStack::transitionRunning() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void PageStack::replace(QWidget *page, const RouteSettings &settings, const Transition transition)
{
    QPixmap below;
    // The picture must be taken before the old hosts are hidden. It stays null when there is
    // nothing to animate, and the null picture is what skips the animation below.
    if (transition != Transition::none && !m_hosts.empty() && isVisible() &&
        !AppTransitions::animationsDisabled())
        below = m_hosts.back()->grab();
    // The pages replaced go now, with their dialogs; only their picture stays for the
    // transition.
    for (Host *host : m_hosts) {
        AppOverlay::closeOpenedFrom(host);
        host->hide();
        // Deferred, since the switch may have been asked for by a handler running in the page that
        // goes.
        host->deleteLater();
    }
    m_hosts.clear();
    Host *host = wrap(page, settings);
    m_hosts.push_back(host);
    host->show();
    emit currentChanged();
    if (!below.isNull())
        animate(below, host, transition, false);
}

void PageStack::push(QWidget *page, const RouteSettings &settings)
{
    QPixmap below;
    if (!m_hosts.empty() && isVisible() && !AppTransitions::animationsDisabled())
        below = m_hosts.back()->grab();
    Host *host = wrap(page, settings);
    // The covered page is hidden but kept alive, with its state, for the pop that brings it back.
    if (!m_hosts.empty())
        m_hosts.back()->hide();
    m_hosts.push_back(host);
    host->show();
    emit currentChanged();
    if (!below.isNull())
        animate(below, host, Transition::push, false);
}

bool PageStack::pop()
{
    // The bottom page cannot be popped: with one host or none the result is false and nothing
    // changes.
    if (m_hosts.size() < 2)
        return false;
    Host *top = m_hosts.back();
    m_hosts.pop_back();
    QPixmap leaving;
    if (isVisible() && !AppTransitions::animationsDisabled())
        leaving = top->grab();
    top->hide();
    top->deleteLater();
    Host *below = m_hosts.back();
    below->show();
    emit currentChanged();
    if (!leaving.isNull()) {
        // For the way back the pictures are set here, not in animate(). The upper one may follow
        // after the start, because painting waits for the event loop.
        m_overlay->below = below->grab();
        animate(QPixmap(), nullptr, Transition::push, true);
        m_overlay->above = leaving;
    }
    return true;
}

void PageStack::clear()
{
    // stop() halfway does not emit finished, so the overlay has to be hidden by hand.
    if (m_animation)
        m_animation->stop();
    m_overlay->hide();
    for (Host *host : m_hosts) {
        AppOverlay::closeOpenedFrom(host);
        // Deleted on the spot, unlike in replace(), so the pages are gone when this returns. The
        // caller must not be running inside a handler of one of them.
        delete host;
    }
    m_hosts.clear();
}

void PageStack::animate(const QPixmap &below, Host *above, const Transition transition,
                        const bool backwards)
{
    if (!backwards) {
        m_overlay->below = below;
        m_overlay->above = above ? above->grab() : QPixmap();
    }
    m_overlay->transition = transition;
    m_overlay->setGeometry(rect());
    // The overlay is older than the hosts, so each new host would otherwise lie above it.
    m_overlay->raise();
    m_overlay->show();
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        connect(m_animation, &QVariantAnimation::finished, this, [this] {
            m_overlay->hide();
            m_overlay->below = QPixmap();
            m_overlay->above = QPixmap();
        });
    }
    m_animation->stop();
    // The handler captures the direction, so the one from the last transition must go; kept, it
    // would write its own progress beside the new one. The finished handler is connected once and
    // stays.
    disconnect(m_animation, &QVariantAnimation::valueChanged, this, nullptr);
    const int duration =
        transition == Transition::push ? AppTransitions::kPushMs : AppTransitions::kModuleEntryMs;
    m_animation->setDuration(duration);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this, backwards](const QVariant &value) {
                const double t = value.toDouble();
                // t runs from 0 to 1 both ways. Backwards, 1 - t takes the progress from 1 to 0,
                // and the upper page leaves to the right.
                m_overlay->progress =
                    backwards ? AppTransitions::flippedCurve(1.0 - t) : AppTransitions::curve(t);
                m_overlay->update();
            });
    m_overlay->progress = backwards ? 1.0 : 0.0;
    m_animation->start();
}

void PageStack::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Hidden hosts are sized too, so a page uncovered by a pop already fits.
    for (Host *host : m_hosts)
        host->setGeometry(rect());
    m_overlay->setGeometry(rect());
}
