/*
 * Shows queued messages in one floating bar per window. The free functions find or create the bar
 * of the context's window and pass the request to its SnackQueue. The queue decides the timing and
 * signals back: entryShown fills and places the bar, entryLeaving fades it out, entryGone hides it
 * when nothing follows. An event filter on the window keeps the bar at the bottom centre and above
 * its siblings.
 */
#include "app/widgets/common/app_snack.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>

#include "app/utils/app_transitions.h"
#include "app/widgets/common/kit_icon_view.h"
#include "app/widgets/common/kit_label.h"

namespace {

AppIconName kindIcon(const AppSnackKind kind)
{
    switch (kind) {
    case AppSnackKind::info:
        return AppIconName::info;
    case AppSnackKind::success:
        return AppIconName::checkCircle;
    case AppSnackKind::warning:
        return AppIconName::warning;
    case AppSnackKind::error:
        return AppIconName::error;
    }
    // Reached only by a value outside the four enumerators; it is treated as info.
    return AppIconName::info;
}

// Returns a pointer to a member of AppColors rather than a colour, so the caller names a role
// without needing a palette object here.
QColor AppColors::*kindColor(const AppSnackKind kind)
{
    switch (kind) {
    case AppSnackKind::info:
        return &AppColors::foreground;
    case AppSnackKind::success:
        return &AppColors::success;
    case AppSnackKind::warning:
        return &AppColors::warning;
    case AppSnackKind::error:
        return &AppColors::destructive;
    }
    return &AppColors::foreground;
}

constexpr int kMaxWidth = 560;

} // namespace

void showAppSnack(QWidget *context, const QString &message, const AppSnackKind kind)
{
    // Without a widget there is no window to attach a bar to, so the message is dropped.
    if (!context)
        return;
    AppSnackBar::of(context)->queue().show(message, kind);
}

void showAppSnack(QWidget *context, const QString &message, const AppSnackKind kind,
                  const int displayMs)
{
    if (!context)
        return;
    AppSnackBar::of(context)->queue().show(message, kind, displayMs);
}

void hideAppSnack(QWidget *context)
{
    if (!context)
        return;
    AppSnackBar::of(context)->queue().hideCurrent();
}

AppSnackBar *AppSnackBar::of(QWidget *context)
{
    QWidget *window = context->window();
    // Only direct children are searched, because the bar is created with the window itself as
    // parent; a bar nested deeper is not taken for this one.
    if (auto *bar = window->findChild<AppSnackBar *>(QString(), Qt::FindDirectChildrenOnly))
        return bar;
    return new AppSnackBar(window);
}

AppSnackBar::AppSnackBar(QWidget *window)
    : KitSurface(Look{&AppColors::card, &AppColors::border, 1.0, 14, false, true}, window),
      m_window(window), m_queue(this),
      m_icon(new KitIconView(AppIconName::info, 18, &AppColors::foreground, this)),
      m_text(new KitLabel(QString(), &AppTextTheme::bodyMedium, nullptr, this)),
      m_opacity(new QGraphicsOpacityEffect(this))
{
    setObjectName(QStringLiteral("AppSnackBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(8);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    // The widget takes ownership of the effect, which both the fade and the reset in showEntry()
    // act on.
    setGraphicsEffect(m_opacity);
    hide();
    window->installEventFilter(this);
    connect(&m_queue, &SnackQueue::entryShown, this, &AppSnackBar::showEntry);
    connect(&m_queue, &SnackQueue::entryLeaving, this, [this] {
        if (AppTransitions::animationsDisabled()) {
            m_opacity->setOpacity(0);
            return;
        }
        // No start value is set, so the fade begins at the current opacity; the animation deletes
        // itself once it stops.
        auto *fade = new QPropertyAnimation(m_opacity, "opacity", this);
        fade->setDuration(SnackQueue::kExitMs);
        fade->setEndValue(0.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
    connect(&m_queue, &SnackQueue::entryGone, this, [this] {
        // If another entry is already current, the bar stays up for it instead of being hidden.
        if (!m_queue.current())
            hide();
    });
}

QString AppSnackBar::shownMessage() const
{
    // Both checks count: the queue may hold an entry while the bar, or the window around it, is
    // not visible.
    return isVisible() && m_queue.current() ? m_queue.current()->message : QString();
}

void AppSnackBar::showEntry(const SnackEntry &entry)
{
    m_icon->setIcon(kindIcon(entry.kind));
    m_icon->setColor(kindColor(entry.kind));
    m_text->setText(entry.message);
    // The previous exit leaves the opacity at 0, so without this reset the next message would be
    // invisible. The text is set before place(), because the height depends on how it wraps.
    m_opacity->setOpacity(1.0);
    place();
    show();
    raise();
}

void AppSnackBar::place()
{
    if (!m_window)
        return;
    // Keeps 16 px free on each side: a 1000 px window gives width 560 at x 220, a 400 px window
    // gives width 368 at x 16.
    const int width = std::min(kMaxWidth, m_window->width() - 32);
    // A layout without height-for-width answers -1, and then the size hint decides.
    const int height =
        layout()->heightForWidth(width) > 0 ? layout()->heightForWidth(width) : sizeHint().height();
    setGeometry((m_window->width() - width) / 2, m_window->height() - height - 16, width, height);
}

bool AppSnackBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize && isVisible())
        place();
    // A child added later is stacked above its siblings and could cover the bar, so the bar goes
    // back on top.
    if (watched == m_window && event->type() == QEvent::ChildAdded && isVisible())
        raise();
    return KitSurface::eventFilter(watched, event);
}
