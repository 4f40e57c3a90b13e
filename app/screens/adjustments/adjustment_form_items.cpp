// The items of the adjustment form: one card at a time with a navigation row, or a list of
// all of them; adding and removing items.

#include "app/screens/adjustments/adjustment_form_page.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/models/product.h"
#include "app/providers/app_state.h"
#include "app/providers/product_provider.h"
#include "app/screens/adjustments/adjustment_item_card.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_icon_view.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/ui/form_page.h"
#include "app/widgets/ui/item_chips_strip.h"

using namespace Qt::StringLiterals;
using namespace adjustments;

namespace {

// One row of the list of all items; a tap shows the item's card.
class SummaryRow final : public QWidget
{
public:
    // `mapped` says whether the item has a product: a check mark if it does, a warning if it
    // doesn't.
    SummaryRow(const bool mapped, const QString &label, const QString &quantity,
               std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(12);
        row->addWidget(new KitIconView(mapped ? AppIconName::checkCircle : AppIconName::warning, 20,
                                       mapped ? &AppColors::success : &AppColors::destructive));
        auto *name = new KitLabel(label, &AppTextTheme::bodyLarge);
        // With its width hint ignored, a long name can't widen the row; the label gets what the
        // icon and the quantity leave over.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(name, 1);
        auto *amount = new KitLabel(quantity, &AppTextTheme::bodyLarge);
        amount->setTabular(true);
        amount->setObjectName(u"AdjustmentSummaryQuantity"_s);
        row->addWidget(amount);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press that is dragged out of the row and released there doesn't count as a tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// Lays out only what stays for the life of the form: the column and the add button. rebuildItems()
// later inserts the changing part at index 0, above the button.
QWidget *AdjustmentFormPage::buildItems()
{
    auto *box = new QWidget;
    m_itemsColumn = new QVBoxLayout(box);
    m_itemsColumn->setContentsMargins(0, 0, 0, 0);
    m_itemsColumn->setSpacing(12);
    m_addItem = kitButton(u"Agregar artículo"_s, KitButtonVariant::outlined);
    m_addItem->setIcon(AppIcons::icon(AppIconName::add));
    connect(m_addItem, &QPushButton::clicked, this, &AdjustmentFormPage::_addItem);
    m_itemsColumn->addWidget(m_addItem, 0, Qt::AlignLeft);
    return box;
}

// Draws the part above the add button anew from m_items, m_current and m_showAll, so callers set
// those first. m_items must hold at least one item: with none, the clamp's upper bound would be
// -1, below its lower bound.
void AdjustmentFormPage::rebuildItems()
{
    // A catalogue reload draws the card again while its quantity may be being typed: the keys
    // that follow must land in the new field, where the old one left off.
    const int typingItem = m_card && m_card->quantityEdit()->hasFocus() ? m_current : -1;
    const int typingAt = typingItem >= 0 ? m_card->quantityEdit()->cursorPosition() : 0;
    // The call may come from a click inside the old body, on a summary row or an arrow for
    // instance. Hiding it takes it off the screen now, while deleteLater() keeps it alive until
    // that click has been handled.
    if (m_itemsBody) {
        m_itemsBody->hide();
        m_itemsBody->deleteLater();
    }
    // These point into the old body. Those not set again below stay null, which is how validate()
    // knows that no card is on screen.
    m_card = nullptr;
    m_nav = nullptr;
    m_summary = nullptr;
    m_showAllButton = nullptr;
    m_current = std::clamp(m_current, 0, int(m_items.size()) - 1);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const bool several = m_items.size() > 1;
    if (several) {
        m_nav = buildNav();
        column->addWidget(m_nav);
    }
    // A single item is drawn as a card even if m_showAll is set, because the button that switches
    // back exists only in the navigation row.
    if (several && m_showAll) {
        m_summary = buildSummary();
        column->addWidget(m_summary);
    } else {
        AdjustmentItemCard::Hooks hooks;
        // Typing only marks the form as changed, with no redraw under the user's hands. A change
        // of product does need one, since the chips take their labels from the product.
        hooks.onEdited = [this] { change(); };
        hooks.onProduct = [this] { m_rebuildQueue.schedule(); };
        if (several) {
            // The index is copied, so the card removes the item it was built for whatever
            // m_current is by then. A lone item gets no remove hook, as _removeItem() would refuse
            // it.
            const int index = m_current;
            hooks.onRemove = [this, index] { _removeItem(index); };
        }
        hooks.onFling = [this](const int step) {
            // A fling past either end does nothing: with 3 items and the last one shown, 2 + 1 = 3
            // is out of range.
            const int target = m_current + step;
            if (target >= 0 && target < int(m_items.size()))
                _goToItem(target);
        };
        const QString warehouse =
            (m_warehouseId ? m_warehouseId : defaultWarehouse()).value_or(QString());
        m_card = new AdjustmentItemCard(m_items[std::size_t(m_current)], m_state, lookup(),
                                        warehouse, hooks);
        column->addWidget(m_card);
    }
    m_itemsBody = body;
    m_itemsColumn->insertWidget(0, body);
    // The focus returns only if the same item is drawn again; typingItem is -1 when nobody was
    // typing, which matches no index. Dropping any selection makes the next key add to the text
    // instead of replacing it.
    if (m_card && typingItem == m_current) {
        m_card->quantityEdit()->setFocus(Qt::OtherFocusReason);
        m_card->quantityEdit()->deselect();
        m_card->quantityEdit()->setCursorPosition(typingAt);
    }
}

QWidget *AdjustmentFormPage::buildNav()
{
    auto *nav = new QWidget;
    nav->setObjectName(u"AdjustmentItemsNav"_s);
    auto *row = new QHBoxLayout(nav);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const int count = int(m_items.size());
    if (m_showAll) {
        row->addStretch(1);
    } else {
        QToolButton *previous = kitIconButton(AppIconName::arrowBack, 20, u"Artículo anterior"_s);
        previous->setToolTip(u"Artículo anterior"_s);
        previous->setIcon(MaterialIcons::icon(u"chevron_left"_s, &AppColors::foreground));
        // The arrows stop at the ends: with 3 items this one is off at index 0 and the next one at
        // index 2.
        previous->setEnabled(m_current > 0);
        connect(previous, &QToolButton::clicked, this, [this] { _goToItem(m_current - 1); });
        row->addWidget(previous);
        const ProductLookup find = lookup();
        // The strip's callbacks read this copy, so its indexes stay valid if m_items shrinks
        // before the strip is deleted. The last callback picks out the items that have no product
        // yet.
        const std::vector<AdjustmentItemData> items = m_items;
        auto *chips = new ItemChipsStrip(
            count, m_current,
            [items, find](const int i) { return itemLabel(items.at(std::size_t(i)), find); },
            [this](const int i) { _goToItem(i); },
            [items](const int i) { return !items.at(std::size_t(i)).productId.has_value(); });
        row->addWidget(chips, 1);
        QToolButton *next = kitIconButton(AppIconName::chevronRight, 20, u"Siguiente artículo"_s);
        next->setToolTip(u"Siguiente artículo"_s);
        next->setEnabled(m_current < count - 1);
        connect(next, &QToolButton::clicked, this, [this] { _goToItem(m_current + 1); });
        row->addWidget(next);
    }
    m_showAllButton = kitButton(m_showAll ? u"Ver en tarjetas"_s
                                          : u"Ver todos ("_s + QString::number(count) + u")"_s,
                                KitButtonVariant::text);
    m_showAllButton->setIcon(MaterialIcons::icon(m_showAll ? u"view_carousel"_s : u"view_list"_s,
                                                 &AppColors::foreground));
    connect(m_showAllButton, &QPushButton::clicked, this, [this] { _setShowAll(!m_showAll); });
    row->addWidget(m_showAllButton);
    return nav;
}

QWidget *AdjustmentFormPage::buildSummary()
{
    auto *surface = new KitSurface;
    surface->setObjectName(u"AdjustmentItemsSummary"_s);
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    const ProductLookup find = lookup();
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const AdjustmentItemData &item = m_items[i];
        // Each row keeps its position in m_items, so the list has to be rebuilt after items are
        // added or removed.
        const int index = int(i);
        column->addWidget(new SummaryRow(item.productId.has_value(), itemLabel(item, find),
                                         signedQuantity(item.quantityChange),
                                         [this, index] { _goToItem(index); }));
    }
    return surface;
}

void AdjustmentFormPage::_goToItem(const int index)
{
    if (index < 0 || index >= int(m_items.size()))
        return;
    m_current = index;
    // Going to an item always leaves the list, which is how a tap on a summary row opens its card.
    m_showAll = false;
    rebuildItems();
}

void AdjustmentFormPage::_setShowAll(const bool all)
{
    m_showAll = all;
    rebuildItems();
}

void AdjustmentFormPage::_addItem()
{
    // The blank item goes last and becomes the current one, so its card is what the rebuild shows.
    m_items.emplace_back();
    m_current = int(m_items.size()) - 1;
    m_showAll = false;
    change();
    rebuildItems();
}

void AdjustmentFormPage::_removeItem(const int index)
{
    // The last remaining item can't be removed, which keeps the one item that rebuildItems()
    // relies on.
    if (m_items.size() <= 1 || index < 0 || index >= int(m_items.size()))
        return;
    m_items.erase(m_items.begin() + index);
    // Removing the last of 3 items while it is shown gives min(2, 1) = 1, the new last one.
    // Removing the first while it is shown leaves 0, now the item that followed it.
    m_current = std::min(m_current, int(m_items.size()) - 1);
    change();
    // The card that asked is deleted by the rebuild: run it after its click returns.
    m_rebuildQueue.schedule();
}
