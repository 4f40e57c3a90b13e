/*
 * Filters module groups by the typed text and lets the user pick a module. Each change of the
 * field rebuilds the rows from visibles(), and Enter runs the same filter to take the first item;
 * both a row click and Enter report a route through one callback. showAppSearchSheet() hosts the
 * sheet in an overlay, makes that callback finish the overlay with the route, and navigates once
 * the result arrives.
 */
#include "app/widgets/navigation/app_search_sheet.h"

#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/utils/normalizar.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"

namespace {

class ResultRow final : public QPushButton
{
public:
    ResultRow(const NavItem &item, bool selected, QWidget *parent)
        : QPushButton(item.label, parent), m_item(item), m_selected(selected)
    {
        setFixedHeight(44);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors &k = AppThemeContext::colors(this);
        // Hovered and selected rows share the same background; the icon's colour is what tells
        // them apart.
        if (m_selected || underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(k.accent);
            painter.drawRoundedRect(rect(), 8, 8);
        }
        // The icon sits 12 from the left and top of the 44-pixel row, and the label starts at 12 +
        // 20 + 12 = 44.
        AppIcons::paint(painter, m_item.icon, QRect(12, 12, 20, 20),
                        m_selected ? k.foreground : k.mutedForeground);
        painter.setFont(AppThemeContext::text(this).bodyMedium.font());
        painter.setPen(k.foreground);
        painter.drawText(rect().adjusted(44, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         m_item.label);
    }

private:
    NavItem m_item;
    bool m_selected;
};

} // namespace

QList<NavGroup> AppSearchSheet::visibles(const QList<NavGroup> &groups, const QString &query)
{
    // The query goes through the same normalisation as the titles and labels, so both sides of
    // each comparison have the same form. A query of spaces alone counts as empty.
    const QString wanted = normalizar(query.trimmed());
    if (wanted.isEmpty())
        return groups;
    QList<NavGroup> result;
    for (const NavGroup &group : groups) {
        // With a group "Ventas" holding "Clientes" and "Pedidos", "vent" matches the title and
        // keeps both items, while "ped" keeps the group with "Pedidos" alone.
        if (normalizar(group.title).contains(wanted)) {
            result.append(group);
            continue;
        }
        NavGroup kept{group.title, {}};
        for (const NavItem &item : group.items) {
            if (normalizar(item.label).contains(wanted))
                kept.items.append(item);
        }
        if (!kept.items.isEmpty())
            result.append(kept);
    }
    return result;
}

AppSearchSheet::AppSearchSheet(QList<NavGroup> groups, QString currentRoute,
                               std::function<void(const QString &)> onChosen, QWidget *parent)
    : QWidget(parent), m_groups(std::move(groups)), m_route(std::move(currentRoute)),
      m_onChosen(std::move(onChosen)), m_field(new QLineEdit(this)), m_results(new QWidget)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(8);
    m_field->setPlaceholderText(QStringLiteral("Buscar sección o módulo... (Ej. Productos)"));
    m_field->addAction(AppIcons::icon(AppIconName::search, &AppColors::mutedForeground),
                       QLineEdit::LeadingPosition);
    column->addWidget(m_field);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    m_results->setAutoFillBackground(false);
    m_resultsLayout = new QVBoxLayout(m_results);
    m_resultsLayout->setContentsMargins(0, 8, 0, 8);
    m_resultsLayout->setSpacing(2);
    // m_results was created without a parent; the scroll area takes ownership of it here, once its
    // layout is in place.
    scroll->setWidget(m_results);
    column->addWidget(scroll, 1);
    connect(m_field, &QLineEdit::textChanged, this, &AppSearchSheet::showResults);
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        const QList<NavGroup> shown = visibles(m_groups, m_field->text());
        // The first group can be empty when its title matched or the query is blank, hence the
        // check on its items as well.
        if (!shown.isEmpty() && !shown.first().items.isEmpty() && m_onChosen)
            m_onChosen(shown.first().items.first().route);
    });
    // The signal fires only on later edits, so the first list is filled by hand.
    showResults();
}

QSize AppSearchSheet::sizeHint() const
{
    const QWidget *window = this->window();
    // A window 1000 high gives a hint of 800.
    return QSize(400, window ? int(window->height() * 0.8) : 480);
}

void AppSearchSheet::showResults()
{
    // takeAt() hands over the layout item, which is deleted here. The widget still belongs to
    // m_results and goes when control returns to the event loop. The closing stretch has no
    // widget.
    while (QLayoutItem *item = m_resultsLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    m_shown.clear();
    const QList<NavGroup> shown = visibles(m_groups, m_field->text());
    if (shown.isEmpty()) {
        auto *none =
            new KitLabel(QStringLiteral("No se encontraron resultados"), &AppTextTheme::bodyMedium,
                         &AppColors::mutedForeground, m_results);
        none->setObjectName(QStringLiteral("noResults"));
        none->setAlignment(Qt::AlignCenter);
        m_resultsLayout->addWidget(none);
    }
    for (const NavGroup &group : shown) {
        auto *title = new KitLabel(group.title, &AppTextTheme::labelSmall,
                                   &AppColors::mutedForeground, m_results);
        title->setContentsMargins(12, 8, 0, 4);
        m_resultsLayout->addWidget(title);
        for (const NavItem &item : group.items) {
            auto *row = new ResultRow(item, item.route == m_route, m_results);
            // The route is copied into the handler because `item` belongs to the local list, which
            // is gone by the time of a click.
            connect(row, &QPushButton::clicked, this, [this, route = item.route] {
                if (m_onChosen)
                    m_onChosen(route);
            });
            m_resultsLayout->addWidget(row);
            m_shown.append(item.label);
        }
    }
    // Takes up the spare height, so a short list stays at the top.
    m_resultsLayout->addStretch();
}

QStringList AppSearchSheet::shownLabels() const
{
    return m_shown;
}

bool AppSearchSheet::showsNoResults() const
{
    // Counts items, not groups: a group shown by its title alone also gives true, although the
    // message label appears only when no group is left.
    return m_shown.isEmpty();
}

QCoro::Task<void> showAppSearchSheet(QWidget *page)
{
    AppNavigator *navigator = AppNavigator::of(page);
    if (!navigator)
        co_return;
    // The page may be destroyed while the sheet is open; the guard then reads as null.
    QPointer<QWidget> guard(page);
    auto *overlay = new AppOverlay(page, AppOverlay::Placement::bottomSheet, 250);
    auto *surface =
        new KitSurface(KitSurface::Look{&AppColors::card, nullptr, 1.0, 14, true, false}, nullptr);
    auto *layout = new QVBoxLayout(surface);
    layout->setContentsMargins(0, 0, 0, 0);
    // The sheet gets its own copy of the groups and the route, so it keeps showing the modules as
    // they were when it opened.
    auto *sheet = new AppSearchSheet(
        navigator->groups(), navigator->currentRoute(page),
        [overlay](const QString &route) { overlay->finish(route); }, surface);
    layout->addWidget(sheet);
    surface->setMinimumHeight(int(page->window()->height() * 0.8));
    overlay->setPanel(surface);
    // The task is kept instead of awaited at once, which leaves room to move the focus while the
    // sheet is open.
    QCoro::Task<QVariant> opened = overlay->open();
    // Opening gives the overlay the focus; the field takes it from there, so typing searches
    // at once.
    sheet->field()->setFocus(Qt::PopupFocusReason);
    // Suspends until the overlay finishes. An invalid value means that no route was chosen. The
    // navigator is looked up again afterwards instead of trusting the pointer from before the
    // wait.
    const QVariant chosen = co_await std::move(opened);
    // The sheet is closed before the switch.
    if (guard && chosen.isValid())
        if (AppNavigator *nav = AppNavigator::of(guard))
            nav->go(guard, chosen.toString());
}
