/*
 * Shows a titled panel in an overlay and waits for the value it closes with. showEntitySheet picks
 * the compact or wide form once, gives the overlay a body built from the caller's content and
 * options, and resumes when the overlay closes. The body's own buttons reach the overlay in two
 * ways: dismiss() for leaving by hand, finish(true) after the primary action succeeds. While that
 * action runs, m_busy blocks a second run and both buttons of the primary bar are disabled.
 */
#include "app/widgets/common/entity_sheet.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/services/app_log.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/unsaved_changes.h"
#include "app/widgets/ui/app_spinner.h"
#include "app/widgets/ui/sheet_handle.h"

QCoro::Task<QVariant> showEntitySheet(QWidget *context, const QString &title,
                                      std::function<QWidget *(AppOverlay &overlay)> content,
                                      EntitySheetOptions options)
{
    const bool compact = AppThemeContext::isCompact(context);
    auto *overlay = new AppOverlay(
        context, compact ? AppOverlay::Placement::bottomSheet : AppOverlay::Placement::rightPanel,
        compact ? 250 : 450);
    overlay->setBarrierLabel(QStringLiteral("Cerrar"));
    overlay->setPanel(new EntitySheetBody(*overlay, compact, title, std::move(content), options));
    QCoro::Task<QVariant> opened = overlay->open();
    const QVariant value = co_await std::move(opened);
    co_return QVariant(value);
}

EntitySheetBody::EntitySheetBody(AppOverlay &overlay, const bool compact, const QString &title,
                                 std::function<QWidget *(AppOverlay &overlay)> content,
                                 const EntitySheetOptions &options)
    : KitSurface(compact ? Look{&AppColors::card, nullptr, 1.0, 14, true, false}
                         : Look{&AppColors::card, &AppColors::foreground, 0.10, 14, false, true},
                 nullptr),
      m_overlay(overlay), m_compact(compact), m_onPrimary(options.onPrimary),
      m_primaryLabel(options.primaryLabel)
{
    setObjectName(QStringLiteral("EntitySheetBody"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (compact) {
        m_handle = new SheetHandle(this);
        column->addWidget(m_handle);
    }

    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, compact ? 8 : 24, 8, 0);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *titleLabel = new KitLabel(title, &AppTextTheme::titleLarge, nullptr, this);
    titleLabel->setWordWrap(true);
    titles->addWidget(titleLabel);
    if (!options.description.isEmpty()) {
        auto *description = new KitLabel(options.description, &AppTextTheme::bodyMedium,
                                         &AppColors::mutedForeground, this);
        description->setWordWrap(true);
        titles->addWidget(description);
    }
    header->addLayout(titles, 1);
    if (!compact) {
        auto *close = kitIconButton(AppIconName::close, 20, QStringLiteral("Cerrar"),
                                    &AppColors::mutedForeground, this);
        connect(close, &QToolButton::clicked, &overlay, [host = &overlay] { host->dismiss(); });
        m_close = close;
        header->addWidget(close, 0, Qt::AlignTop);
    }
    column->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // With no horizontal scrolling, content wider than the panel is cut off, so it has to wrap or
    // shrink.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto *innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(24, 16, 24, 24);
    // The content goes in last: every move between parents restyles all it holds.
    scroll->setWidget(inner);
    // Runs while the body is still being constructed and is not yet the overlay's panel: the
    // callback may keep the overlay reference, but can't rely on the sheet being in place.
    m_content = content ? content(overlay) : new QWidget;
    innerColumn->addWidget(m_content);
    innerColumn->addStretch();
    if (options.guardFields)
        askBeforeDiscarding(overlay, m_content);
    // In the wide form the scroll area takes the spare height, which pins the bars to the bottom;
    // in the compact form it gets no stretch, since heightForWidth sizes the sheet to its
    // contents.
    column->addWidget(scroll, compact ? 0 : 1);

    // Independent of the primary bar: with both options set the two bars stack, this one on top.
    if (options.actions)
        column->addWidget(bottomBar(options.actions(overlay)));
    if (!options.primaryLabel.isEmpty()) {
        auto *bar = new QWidget;
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        m_cancel = kitButton(QStringLiteral("Cancelar"), KitButtonVariant::outlined, bar);
        m_primary = kitButton(
            options.primaryLabel,
            options.destructive ? KitButtonVariant::destructive : KitButtonVariant::filled, bar);
        // A layout inside the button centres the spinner where the label was, which setBusy
        // empties meanwhile.
        auto *primaryRow = new QHBoxLayout(m_primary);
        primaryRow->setContentsMargins(0, 0, 0, 0);
        m_spinner = new AppSpinner(18, 2, m_primary, &AppColors::primaryForeground);
        m_spinner->hide();
        primaryRow->addWidget(m_spinner, 0, Qt::AlignCenter);
        row->addWidget(m_cancel, 1);
        row->addWidget(m_primary, 1);
        // Closing by hand goes through the overlay's guard, as Escape does.
        connect(m_cancel, &QPushButton::clicked, &overlay, [host = &overlay] { host->dismiss(); });
        // The returned task is dropped: a QCoro task starts at once and runs on without its
        // handle.
        connect(m_primary, &QPushButton::clicked, this, [this] { primary(); });
        column->addWidget(bottomBar(bar));
        // Enter in the form runs the primary action; a destructive one only from its button.
        if (!options.destructive)
            overlay.setDefaultButton(m_primary);
    }
}

// Starts from the layout's height and adds what the scroll area would hide. A QScrollArea caps its
// own size hint, so long content would be counted short: with a layout total of 400 that includes
// a hint of 200, and content 500 tall, the result is 400 + (500 - 200) = 700. Content shorter than
// the hint adds 0.
int EntitySheetBody::heightForWidth(const int width) const
{
    // Compact sheets are as tall as their contents.
    int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                               : layout()->totalSizeHint().height();
    // Direct children only, so a scroll area inside the caller's content is not mistaken for the
    // sheet's own.
    if (auto *scroll = findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly)) {
        const QWidget *inner = scroll->widget();
        const int innerHeight =
            inner->hasHeightForWidth() ? inner->heightForWidth(width) : inner->sizeHint().height();
        height += std::max(0, innerHeight - scroll->sizeHint().height());
    }
    return height;
}

QWidget *EntitySheetBody::bottomBar(QWidget *inner)
{
    auto *bar = new KitSurface(Look{nullptr, nullptr, 1.0, 0, false, false}, this);
    auto *row = new QVBoxLayout(bar);
    row->setContentsMargins(16, 16, 16, 16);
    row->addWidget(inner);
    auto *line = new KitSurface(Look{&AppColors::border, nullptr, 1.0, 0, false, false}, bar);
    line->setFixedHeight(1);
    // The line sits outside the layout, so nothing resizes it: 10000 pixels outruns the panel's
    // width and the bar clips the rest.
    line->setGeometry(0, 0, 10000, 1);
    return bar;
}

// Testing m_primary is enough before using the spinner, because the constructor creates the two
// together. The label comes back from m_primaryLabel, as the button's own text is cleared while
// busy.
void EntitySheetBody::setBusy(const bool busy)
{
    m_busy = busy;
    if (m_primary) {
        m_primary->setEnabled(!busy);
        m_primary->setText(busy ? QString() : m_primaryLabel);
        m_spinner->setVisible(busy);
    }
    if (m_cancel)
        m_cancel->setEnabled(!busy);
}

// Runs the caller's action and closes the sheet with true if it answers true. The body may be
// deleted during the co_await, so self is tested before any member is touched afterwards,
// m_overlay included.
QCoro::Task<void> EntitySheetBody::primary()
{
    if (m_busy || !m_onPrimary)
        co_return;
    QPointer<EntitySheetBody> self(this);
    setBusy(true);
    try {
        // A local copy: the sheet may be gone before the action ends.
        const std::function<QCoro::Task<bool>()> onPrimary = m_onPrimary;
        QCoro::Task<bool> action = onPrimary();
        const bool ok = co_await std::move(action);
        if (!self)
            co_return;
        // The overlay may have been closed some other way during the action; finish is not called
        // on it a second time.
        if (ok && !m_overlay.isFinished()) {
            setBusy(false);
            m_overlay.finish(true);
            co_return;
        }
        setBusy(false);
    } catch (...) {
        // Not the sheet's to handle: it ends with the application's uncaught errors.
        if (self)
            setBusy(false);
        // An exception that escaped would end up in the task the click handler drops, where nobody
        // awaits it.
        AppLog::noAtrapadoActual();
    }
}
