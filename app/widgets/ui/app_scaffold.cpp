/*
 * Lays a page's own widgets into one of two frames chosen by window width, and swaps the frame
 * when that width crosses a breakpoint. Showing, resizing and visible header changes lead to
 * rebuild(), which takes the page's widgets out of the old frame, drops it and calls buildWide()
 * or buildCompact(). Both read m_inputs, set m_root and finish with placeFab(), which positions
 * the floating button by hand. Action buttons reach their callbacks through callThrough(), so
 * m_inputs can change while the buttons stay. m_built, m_form and m_expanded record what stands
 * and stop needless rebuilding.
 */
#include "app/widgets/ui/app_scaffold.h"

#include <algorithm>

#include <QEvent>
#include <QPainter>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_icon_view.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_look.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/common/window_menu.h"
#include "app/widgets/navigation/app_bottom_nav_bar.h"
#include "app/widgets/navigation/app_nav_drawer.h"
#include "app/widgets/navigation/app_navigator.h"
#include "app/widgets/navigation/app_side_nav.h"
#include "app/widgets/navigation/global_header_actions.h"
#include "app/widgets/ui/page_header.h"
#include "app/widgets/ui/scroll_hide_fab.h"

namespace {

// A one-pixel separator that looks its colour up at each paint, so it holds no colour that a theme
// change could leave stale.
class Line final : public QWidget
{
public:
    explicit Line(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), AppThemeContext::colors(this).border);
    }
};

// A plain background that stores which AppColors member to use rather than a colour, and resolves
// it against the current theme when painting.
class Fill final : public QWidget
{
public:
    Fill(QColor AppColors::*token, QWidget *parent) : QWidget(parent), m_token(token) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), AppThemeContext::colors(this).*m_token);
    }

private:
    QColor AppColors::*m_token;
};

// A callback that runs what the scaffold's action at `index` (-1: the primary one) holds when
// it is pressed: a header set again with buttons that look the same keeps the built buttons, and
// they must run the new callbacks. Empty when that action has none now.
std::function<void()> callThrough(const AppScaffold *scaffold, const int index)
{
    // A non-negative index must be valid here, as this first lookup is not range-checked. The one
    // at press time is, because the list may have become shorter by then.
    const AppScaffold::Inputs &inputs = scaffold->inputs();
    const AppAction *action = index < 0 ? (inputs.primaryAction ? &*inputs.primaryAction : nullptr)
                                        : &inputs.actions[index];
    // An empty result matters to the callers: they enable a button by testing whether its callback
    // is set, so a wrapper around nothing would leave a dead button enabled.
    if (!action || !action->onPressed)
        return {};
    // The lambda holds the position of the action, not its callback, and looks it up at each
    // press. The QPointer covers a press that comes after the scaffold is gone.
    return [self = QPointer<const AppScaffold>(scaffold), index] {
        if (!self)
            return;
        const AppScaffold::Inputs &now = self->inputs();
        const AppAction *current =
            index < 0 ? (now.primaryAction ? &*now.primaryAction : nullptr)
                      : (index < now.actions.size() ? &now.actions[index] : nullptr);
        // A copy: the callback may set a new header, which replaces the one running.
        const std::function<void()> callback = current ? current->onPressed : nullptr;
        if (callback)
            callback();
    };
}

// The scaffold's actions with their callbacks made so.
QList<AppAction> calledThrough(const AppScaffold *scaffold)
{
    // Works on a copy. Wrappers stored in m_inputs itself would find themselves there when pressed
    // and call themselves without end.
    QList<AppAction> out = scaffold->inputs().actions;
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i].onPressed = callThrough(scaffold, int(i));
    return out;
}

// Builds one outlined header button. An action without a callback gives a disabled button, and a
// destructive one gets its text colour from a style sheet that follows the look.
QPushButton *headerButton(const AppAction &action)
{
    auto *button = kitButton(action.label, KitButtonVariant::outlined);
    button->setIcon(action.icon);
    button->setIconSize(QSize(18, 18));
    button->setEnabled(bool(action.onPressed));
    if (action.destructive)
        followLookSheet(button, [button] {
            return QStringLiteral("QPushButton { color: %1; }")
                .arg(cssColor(AppThemeContext::colors(button).destructive));
        });
    QObject::connect(button, &QPushButton::clicked, button, [callback = action.onPressed] {
        if (callback)
            callback();
    });
    return button;
}

} // namespace

// No frame is built here, because the window and its width are not settled yet; the first show or
// resize does it. Until then the page's widgets are adopted and hidden, so none of them appears as
// a stray window.
AppScaffold::AppScaffold(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    keepPageWidgets();
}

AppScaffold::~AppScaffold() = default;

int AppScaffold::gutter(const QWidget *context)
{
    return AppThemeContext::isCompact(context) ? 16 : 24;
}

// A scaffold outside any navigator counts as not pushed.
bool AppScaffold::pushedPage() const
{
    const AppNavigator *navigator = AppNavigator::of(this);
    return navigator && navigator->isPushed(this);
}

// Makes the scaffold itself the parent of the page's widgets. Changing the parent also takes them
// out of the old frame's layout, and whoever places them next has to show them again.
void AppScaffold::keepPageWidgets()
{
    for (QWidget *widget :
         {m_inputs.body, m_inputs.toolbar, m_inputs.footer, m_inputs.floatingButton}) {
        if (widget) {
            widget->setParent(this);
            widget->hide();
        }
    }
}

void AppScaffold::clearForm()
{
    // This must come before the old frame is dropped: widgets still inside m_root would be deleted
    // with it.
    keepPageWidgets();
    // These are raw pointers, which do not turn null when their buttons are deleted, so the list
    // is emptied by hand.
    m_topBarButtons.clear();
    m_breadcrumb.clear();
    if (m_root) {
        layout()->removeWidget(m_root);
        // Out of sight at once: the old frame must not be drawn over the new one until it goes.
        m_root->hide();
        // Deletion waits for the event loop, since a rebuild can start from a click on a button
        // inside this very frame.
        m_root->deleteLater();
        m_root = nullptr;
    }
    // The compact form's own button goes with it; a page's floating button is kept above.
    if (m_fab && m_fab != m_inputs.floatingButton)
        m_fab->deleteLater();
    m_fab = nullptr;
    if (m_fabController) {
        m_fabController->deleteLater();
        m_fabController = nullptr;
    }
}

// Compares the wanted form with the standing one and replaces the frame if they differ. It is
// cheap to call on each resize, because within one width range it returns early.
void AppScaffold::rebuild()
{
    // The window's width decides, not the scaffold's own: 599 gives compact, 800 gives wide with
    // the narrow side navigation, and 1024 gives wide with the expanded one.
    const QWidget *window = this->window();
    const int width = window ? window->width() : this->width();
    const Form form = width < kCompactBelow ? Form::compact : Form::wide;
    const bool expanded = width >= kExpandedFrom;
    if (m_built && form == m_form && expanded == m_expanded)
        return;
    // The new state is recorded before anything is built, so a nested call from a resize during
    // the build finds it current and returns.
    m_built = true;
    m_form = form;
    m_expanded = expanded;
    // Rendering a hidden page (a grab, a dialog's backdrop) hands it its pending resize with
    // updates switched off on this widget alone and then on again on it alone: the widgets
    // placed meanwhile would keep updates off and never paint again (a page left showing
    // whatever was drawn there before). They are placed as the scaffold really is.
    const bool renderPause = !updatesEnabled() && !testAttribute(Qt::WA_ForceUpdatesDisabled) &&
                             (!parentWidget() || parentWidget()->updatesEnabled());
    // The bare attribute is flipped because setUpdatesEnabled() would also pass the state on to
    // the children. A freeze requested through that function sets WA_ForceUpdatesDisabled as well,
    // so it is not mistaken for the render pause and stays in force.
    if (renderPause)
        setAttribute(Qt::WA_UpdatesDisabled, false);
    clearForm();
    const AppNavigator *navigator = AppNavigator::of(this);
    // Without a navigator the page is built as an unpushed one with an empty route.
    const bool pushed = navigator && navigator->isPushed(this);
    const QString route = navigator ? navigator->currentRoute(this) : QString();
    if (form == Form::wide)
        buildWide(pushed, route);
    else
        buildCompact(pushed, route);
    if (renderPause)
        setAttribute(Qt::WA_UpdatesDisabled, true);
}

namespace {

// Two actions look the same on screen: label, enabled state and tone.
bool sameLook(const AppAction &a, const AppAction &b)
{
    // Callbacks cannot be compared with each other, so only their presence counts, which is what
    // decides the enabled state.
    return a.label == b.label && bool(a.onPressed) == bool(b.onPressed) &&
           a.destructive == b.destructive;
}

} // namespace

// Stores the new header inputs and does the least work that shows them: nothing, a subtitle change
// in place, or a full rebuild.
void AppScaffold::setHeader(const QString &title, const QString &subtitle,
                            const std::optional<AppAction> &primaryAction,
                            const std::optional<QList<AppAction>> &actions)
{
    // Both comparisons have to run before m_inputs is overwritten, or the new values would be
    // compared with themselves. The equal has_value() test comes first, so the stored action is
    // dereferenced only when it exists.
    const bool sameAction = primaryAction.has_value() == m_inputs.primaryAction.has_value() &&
                            (!primaryAction || sameLook(*primaryAction, *m_inputs.primaryAction));
    const bool sameActions =
        !actions || std::equal(actions->cbegin(), actions->cend(), m_inputs.actions.cbegin(),
                               m_inputs.actions.cend(), sameLook);
    // Callbacks are taken even when the buttons look the same: they hold the page's state as it
    // is now, and the built buttons call through to them.
    m_inputs.primaryAction = primaryAction;
    if (actions)
        m_inputs.actions = *actions;
    if (title == m_inputs.title && sameAction && sameActions) {
        if (subtitle == m_inputs.subtitle)
            return;
        // A new count in the subtitle goes into the built header as it stands.
        auto *header = qobject_cast<PageHeader *>(m_pageHeader.data());
        if (m_built && (m_form == Form::compact || (header && header->setSubtitle(subtitle)))) {
            m_inputs.subtitle = subtitle;
            return;
        }
    }
    m_inputs.title = title;
    m_inputs.subtitle = subtitle;
    // Before the first build the inputs are just kept; that build will read them.
    if (!m_built)
        return;
    // Clearing the flag gets past the early return in rebuild(), which would otherwise see the
    // same form and width range and keep the old frame.
    m_built = false;
    rebuild();
}

// Replaces the header actions alone. As in setHeader(), the new callbacks are stored even if the
// look is unchanged, since the built buttons fetch them from m_inputs.
void AppScaffold::setActions(const QList<AppAction> &actions)
{
    const bool same = std::equal(actions.cbegin(), actions.cend(), m_inputs.actions.cbegin(),
                                 m_inputs.actions.cend(), sameLook);
    m_inputs.actions = actions;
    if (same || !m_built)
        return;
    m_built = false;
    rebuild();
}

// Makes the 56 px bar over the wide page: a back button on a pushed page, otherwise the
// breadcrumb, with the global actions at the right in both cases. The bar has no parent until the
// caller adds it to a layout.
QWidget *AppScaffold::topBarWide(const bool pushed, const QString &route)
{
    auto *bar = new QWidget;
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(pushed ? 8 : 12, 0, 8, 0);
    row->setSpacing(8);
    if (pushed) {
        auto *back = kitButton(QStringLiteral("Volver"), KitButtonVariant::text, bar);
        back->setIcon(AppIcons::icon(AppIconName::arrowBack));
        back->setIconSize(QSize(18, 18));
        connect(back, &QPushButton::clicked, this, [this] {
            // The page's own handler goes first and true from it ends the matter. With false, or
            // no handler, the navigator pops the page.
            if (m_inputs.onBack && m_inputs.onBack())
                return;
            if (AppNavigator *navigator = AppNavigator::of(this))
                navigator->pop(this);
        });
        m_back = back;
        row->addWidget(back);
        row->addStretch(1);
    } else {
        const AppNavigator *navigator = AppNavigator::of(this);
        const QString group = navigator ? navigator->groupOf(route) : QString();
        // "Inventario > Inventario" says nothing twice: a group named like the page is left out.
        m_breadcrumb.clear();
        if (!group.isEmpty() && group != m_inputs.title) {
            m_breadcrumb << group;
            row->addWidget(
                new KitLabel(group, &AppTextTheme::bodyMedium, &AppColors::mutedForeground, bar));
            row->addWidget(
                new KitIconView(AppIconName::chevronRight, 16, &AppColors::mutedForeground, bar));
        }
        auto *title = new KitLabel(m_inputs.title, &AppTextTheme::bodyMedium, nullptr, bar);
        // An ignored width hint keeps a long title from forcing a minimum width on the window; the
        // stretch then gives it whatever room is left.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(title, 1);
        m_breadcrumb << m_inputs.title;
    }
    auto *actions = new GlobalHeaderActions(bar);
    m_headerActions = actions;
    row->addWidget(actions);
    return bar;
}

// Fills one column from top bar to footer, then either uses it as the whole frame or sets it in a
// card beside the side navigation. The page's widgets are reparented into the column and shown
// again, as clearForm() has hidden them.
void AppScaffold::buildWide(const bool pushed, const QString &route)
{
    auto *column = new QWidget;
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(topBarWide(pushed, route));
    stack->addWidget(new Line(column));
    if (m_inputs.showHeader) {
        QList<QWidget *> buttons;
        for (const AppAction &action : calledThrough(this))
            buttons.append(headerButton(action));
        if (m_inputs.primaryAction) {
            // The primary action is drawn as an icon alone, so its label goes into the tooltip and
            // the accessible name. It is appended last, after the other actions.
            auto *primary = new QToolButton;
            primary->setIcon(
                AppIcons::tinted(m_inputs.primaryAction->icon, &AppColors::primaryForeground));
            primary->setIconSize(QSize(18, 18));
            primary->setToolTip(m_inputs.primaryAction->label);
            primary->setAccessibleName(m_inputs.primaryAction->label);
            primary->setFixedSize(44, 44);
            primary->setEnabled(bool(m_inputs.primaryAction->onPressed));
            followLookSheet(primary, [primary] {
                return QStringLiteral("QToolButton { background: %1; border: none;"
                                      " border-radius: 10px; }")
                    .arg(cssColor(AppThemeContext::colors(primary).primary));
            });
            connect(primary, &QToolButton::clicked, this, [callback = callThrough(this, -1)] {
                if (callback)
                    callback();
            });
            buttons.append(primary);
        }
        auto *header = new PageHeader(m_inputs.title, m_inputs.subtitle, buttons, column);
        m_pageHeader = header;
        auto *inset = new QVBoxLayout;
        inset->setContentsMargins(24, 24, 24, 0);
        inset->addWidget(header);
        stack->addLayout(inset);
    }
    // The gaps depend on what stands above the body: header and toolbar give 16 px on both sides
    // of the toolbar, a header alone gives 24 px below it, and without either the body starts
    // right under the line.
    if (m_inputs.toolbar) {
        stack->addSpacing(m_inputs.showHeader ? 16 : 0);
        m_inputs.toolbar->setParent(column);
        m_inputs.toolbar->show();
        stack->addWidget(m_inputs.toolbar);
        stack->addSpacing(16);
    } else if (m_inputs.showHeader) {
        stack->addSpacing(24);
    }
    if (m_inputs.body) {
        m_inputs.body->setParent(column);
        m_inputs.body->show();
        stack->addWidget(m_inputs.body, 1);
    } else {
        // With no body, the stretch takes the spare height and keeps the footer at the bottom.
        stack->addStretch(1);
    }
    if (m_inputs.footer) {
        m_inputs.footer->setParent(column);
        m_inputs.footer->show();
        stack->addWidget(m_inputs.footer);
    }

    // A pushed page has no side navigation, so the column itself becomes the root; adding it to
    // the scaffold's layout below gives it its parent.
    if (pushed) {
        m_root = column;
    } else {
        auto *page = new Fill(&AppColors::sidebar, this);
        auto *row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *side = new AppSideNav(route, m_expanded, [this](const QString &target) {
            if (AppNavigator *navigator = AppNavigator::of(this))
                navigator->go(this, target);
        });
        side->setFixedWidth(m_expanded ? 256 : 80);
        m_sideNav = side;
        row->addWidget(side);
        auto *card = new KitSurface(KitSurface::Look{&AppColors::background, &AppColors::foreground,
                                                     0.08, 14, false, false},
                                    page);
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(1, 1, 1, 1);
        cardLayout->addWidget(column);
        auto *margin = new QVBoxLayout;
        margin->setContentsMargins(0, 8, 8, 8);
        margin->addWidget(card);
        row->addLayout(margin, 1);
        m_root = page;
    }
    layout()->addWidget(m_root);
    // The button becomes a child of the scaffold, not of the frame, and joins no layout, so it can
    // float over the content.
    if (m_inputs.floatingButton) {
        m_inputs.floatingButton->setParent(this);
        m_inputs.floatingButton->show();
        m_fab = m_inputs.floatingButton;
    }
    placeFab();
}

// Makes the 56 px bar of the compact form: back or menu button, title, then the header actions
// that the split assigned to the bar.
QWidget *AppScaffold::topBarCompact(const bool pushed, const CompactActionSplit &split)
{
    auto *bar = new Fill(&AppColors::background, nullptr);
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);
    if (pushed) {
        auto *back = kitIconButton(AppIconName::arrowBack, 20, QStringLiteral("Volver"),
                                   &AppColors::foreground, bar);
        connect(back, &QToolButton::clicked, this, [this] {
            if (m_inputs.onBack && m_inputs.onBack())
                return;
            if (AppNavigator *navigator = AppNavigator::of(this))
                navigator->pop(this);
        });
        m_back = back;
        row->addWidget(back);
    } else {
        auto *menu = kitIconButton(AppIconName::menu, 20, QStringLiteral("Menú"),
                                   &AppColors::foreground, bar);
        connect(menu, &QToolButton::clicked, this, [this] { showAppNavDrawer(this); });
        m_menu = menu;
        row->addWidget(menu);
    }
    auto *title = new KitLabel(m_inputs.title, &AppTextTheme::titleLarge, nullptr, bar);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title, 1);
    switch (split.topBarForm()) {
    case CompactActionSplit::TopBarForm::none:
        break;
    case CompactActionSplit::TopBarForm::iconButton: {
        // A reference is enough while building, but the click handler copies the callback, because
        // the split is a local of buildCompact() and is gone by the time of a press.
        const AppAction &action = split.topBarActions.first();
        auto *button = new QToolButton(bar);
        button->setIcon(action.icon);
        button->setIconSize(QSize(20, 20));
        button->setToolTip(action.label);
        button->setAccessibleName(action.label);
        button->setAutoRaise(true);
        button->setEnabled(bool(action.onPressed));
        connect(button, &QToolButton::clicked, this, [callback = action.onPressed] {
            if (callback)
                callback();
        });
        m_topBarButtons.append(button);
        row->addWidget(button);
        break;
    }
    case CompactActionSplit::TopBarForm::overflowMenu: {
        auto *more = kitIconButton(AppIconName::moreVert, 20, QStringLiteral("Más acciones"),
                                   &AppColors::foreground, bar);
        // The menu is a child of its button, so it goes away with the frame on the next rebuild.
        auto *menu = new QMenu(more);
        for (const AppAction &action : split.topBarActions) {
            QAction *entry =
                menu->addAction(action.icon, action.label, menu, [callback = action.onPressed] {
                    if (callback)
                        callback();
                });
            entry->setEnabled(bool(action.onPressed));
        }
        // Opened inside the window, and without a nested event loop (a tool button's own menu
        // runs one and opens past the window's edge).
        connect(more, &QToolButton::clicked, menu, [more, menu] { popUpUnder(menu, more); });
        m_overflow = more;
        row->addWidget(more);
        break;
    }
    }
    // Unlike the wide bar, this one leaves the global actions out on a pushed page.
    if (!pushed) {
        auto *actions = new GlobalHeaderActions(bar);
        m_headerActions = actions;
        row->addWidget(actions);
    }
    return bar;
}

// Stacks top bar, toolbar, body, footer and, unless pushed, the bottom bar. Header actions are
// divided between the top bar and the floating button, and the subtitle is not shown in this form.
void AppScaffold::buildCompact(const bool pushed, const QString &route)
{
    // The split receives actions that already call through, so both the bar's buttons and the
    // floating ones run the callbacks current at the press.
    const CompactActionSplit split =
        CompactActionSplit::split(calledThrough(this), m_inputs.primaryAction.has_value());
    // Created before the body is placed, since the body is handed to it and the floating button
    // built at the end takes the same controller.
    m_fabController = new ScrollHideFabController(this);
    auto *page = new Fill(&AppColors::background, this);
    auto *stack = new QVBoxLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(topBarCompact(pushed, split));
    if (m_inputs.toolbar) {
        m_inputs.toolbar->setParent(page);
        m_inputs.toolbar->show();
        stack->addWidget(m_inputs.toolbar);
    }
    if (m_inputs.body) {
        m_inputs.body->setParent(page);
        m_inputs.body->show();
        m_fabController->escuchar(m_inputs.body);
        stack->addWidget(m_inputs.body, 1);
    } else {
        stack->addStretch(1);
    }
    if (m_inputs.footer) {
        m_inputs.footer->setParent(page);
        m_inputs.footer->show();
        stack->addWidget(m_inputs.footer);
    }
    if (!pushed) {
        auto *bottom = new AppBottomNavBar(route, page);
        m_bottomNav = bottom;
        stack->addWidget(bottom);
    }
    m_root = page;
    layout()->addWidget(page);
    // A floating button supplied by the page takes precedence over the one made from the primary
    // action.
    if (m_inputs.floatingButton) {
        m_inputs.floatingButton->setParent(this);
        m_inputs.floatingButton->show();
        m_fab = m_inputs.floatingButton;
    } else if (m_inputs.primaryAction) {
        // A copy gets the wrapper; the stored action must keep the page's own callback, which the
        // wrapper reads.
        AppAction primary = *m_inputs.primaryAction;
        primary.onPressed = callThrough(this, -1);
        m_fab =
            new ScrollHideFab(m_fabController, new AppActionsFab(primary, split.fabActions), this);
        m_fab->show();
    }
    placeFab();
}

// Pins the floating button 16 px from the right edge and 16 px above the bottom edge or the bottom
// bar. In a 400 x 800 scaffold without a bar, a 56 x 56 button lands at 328, 728.
void AppScaffold::placeFab()
{
    if (!m_fab)
        return;
    m_fab->adjustSize();
    // The bar may not be laid out yet: its hint is its height.
    const int bottom = m_bottomNav ? m_bottomNav->sizeHint().height() + 16 : 16;
    m_fab->move(width() - m_fab->width() - 16, height() - m_fab->height() - bottom);
    // The frame is a sibling covering the same area, so the button has to be raised above it.
    m_fab->raise();
}

// Watches the window the scaffold is now in. It may have moved to another one since the last show,
// so the filter is taken off the old window first. A scaffold that is its own window needs no
// filter, as its resizeEvent() covers that.
void AppScaffold::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (QWidget *window = this->window(); window != m_watchedWindow && window != this) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window;
        window->installEventFilter(this);
    }
    rebuild();
}

void AppScaffold::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rebuild();
    // Needed even when rebuild() returned early, because no layout moves the button along with the
    // corner.
    placeFab();
}

bool AppScaffold::eventFilter(QObject *watched, QEvent *event)
{
    // The window can cross a breakpoint without the scaffold's own size changing, for example
    // inside a fixed-width parent. The window already has its new width when this event arrives,
    // and the event is passed on.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        rebuild();
    return QWidget::eventFilter(watched, event);
}
