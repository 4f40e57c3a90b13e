// The purchase wizard's analysis and items steps: the rows with their editors, the
// navigation between them, the list of all rows and leaving the items step.

#include "app/screens/purchase_scanner_wizard.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/models/product.h"
#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/screens/purchase_scanner/purchase_row_editor.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_icon_view.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/app_spinner.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/item_chips_strip.h"

using namespace Qt::StringLiterals;

namespace {

// The items step's header band, with a line under it. On a narrow screen the actions go under
// the title instead of squeezing it.
class HeaderBand final : public QWidget
{
public:
    using QWidget::QWidget;
    // Set by buildItemsStep once the layout exists. Until then it is null and a resize leaves the
    // direction alone.
    QBoxLayout *top = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, height() - 1, width(), 1), AppThemeContext::colors(this).border);
    }
    // At 559 pixels the actions stack under the title; from 560 they sit beside it.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (top)
            top->setDirection(width() < 560 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    }
};

// One line of the list of all rows; a tap shows the row.
class SummaryLine final : public QWidget
{
public:
    SummaryLine(const bool mapped, const QString &title, const QString &subtitle,
                const QString &amount, std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(12);
        row->addWidget(new KitIconView(mapped ? AppIconName::checkCircle : AppIconName::warning, 22,
                                       mapped ? &AppColors::success : &AppColors::destructive));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new KitLabel(title, &AppTextTheme::bodyLarge);
        // Ignored lets the layout make the name narrower than its text. With the usual policy a
        // long title would hold the line wide and push the amount out.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The full title is kept apart from the label, whose text is replaced by the shortened
        // one. Shortening the label's own text again would not bring letters back when the window
        // widens.
        m_title = title;
        m_name = name;
        texts->addWidget(name);
        texts->addWidget(new KitLabel(subtitle, &AppTextTheme::bodySmall));
        row->addLayout(texts, 1);
        auto *total = new KitLabel(amount, &AppTextTheme::bodyLarge);
        total->setTabular(true);
        row->addWidget(total);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The floor of 40 pixels leaves something to read while the label has little or no width
        // yet.
        m_name->setText(m_name->fontMetrics().elidedText(m_title, Qt::ElideRight,
                                                         std::max(40, m_name->width())));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press dragged off the line and released outside does nothing. The callback comes last,
        // since it may rebuild the list this line belongs to.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    QString m_title;
    KitLabel *m_name = nullptr;
};

class Divider final : public QWidget
{
public:
    Divider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), AppThemeContext::colors(this).border);
    }
};

} // namespace

// Builds both states of the step, busy and done, into one page. The count label starts empty;
// refreshAnalysis fills it and picks which state is seen.
QWidget *PurchaseScannerWizard::buildAnalysisStep()
{
    m_analysis = new QWidget;
    auto *column = new QVBoxLayout(m_analysis);
    column->addStretch(1);
    m_analysisBusy = new QWidget;
    auto *busy = new QVBoxLayout(m_analysisBusy);
    busy->setSpacing(16);
    busy->addWidget(new AppSpinner(44, 4), 0, Qt::AlignHCenter);
    busy->addWidget(new KitLabel(u"Extrayendo productos con IA…"_s, &AppTextTheme::titleMedium), 0,
                    Qt::AlignHCenter);
    column->addWidget(m_analysisBusy);
    m_analysisDone = new QWidget;
    auto *done = new QVBoxLayout(m_analysisDone);
    done->setSpacing(8);
    done->addWidget(new KitIconView(AppIconName::checkCircleFilled, 72, &AppColors::success), 0,
                    Qt::AlignHCenter);
    done->addWidget(new KitLabel(u"Análisis completado"_s, &AppTextTheme::titleLarge), 0,
                    Qt::AlignHCenter);
    m_analysisCount =
        new KitLabel(QString(), &AppTextTheme::bodyMedium, &AppColors::mutedForeground);
    done->addWidget(m_analysisCount, 0, Qt::AlignHCenter);
    column->addWidget(m_analysisDone);
    column->addStretch(1);
    return m_analysis;
}

void PurchaseScannerWizard::refreshAnalysis()
{
    // m_reading alone decides, so exactly one of the two blocks is switched on. The count is
    // written in both cases, which keeps the label ready for the moment the reading ends.
    m_analysisBusy->setVisible(m_reading);
    m_analysisDone->setVisible(!m_reading);
    m_analysisCount->setText(u"Se encontraron "_s + QString::number(m_items.size()) +
                             u" artículos."_s);
}

// Once the reading is over this repeats the count label, so it is as fresh as the last
// refreshAnalysis. With three rows: "Análisis completado · Se encontraron 3 artículos."
QString PurchaseScannerWizard::analysisText() const
{
    return m_reading ? u"Extrayendo productos con IA…"_s
                     : u"Análisis completado · "_s + m_analysisCount->text();
}

// Builds the fixed parts of the step: the header band at index 0 of the column and the pager under
// it. rebuildItems later inserts the navigation at index 1 and appends the empty state or the list
// at the end, so it depends on this order.
QWidget *PurchaseScannerWizard::buildItemsStep()
{
    m_itemsStep = new QWidget;
    m_itemsColumn = new QVBoxLayout(m_itemsStep);
    m_itemsColumn->setContentsMargins(0, 0, 0, 0);
    m_itemsColumn->setSpacing(0);

    auto *band = new HeaderBand;
    auto *bandColumn = new QVBoxLayout(band);
    const int gutter = AppScaffold::gutter(this);
    bandColumn->setContentsMargins(gutter, 12, gutter, 12);
    bandColumn->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->setSpacing(4);
    // Hands the band its title row, which its resizeEvent then turns between horizontal and
    // vertical.
    band->top = top;
    top->addWidget(new KitLabel(u"Paso 3: artículos"_s, &AppTextTheme::titleMedium), 1);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(4);
    m_orderButton = kitButton(u"Cargar orden"_s, KitButtonVariant::text);
    m_orderButton->setIcon(MaterialIcons::icon(u"assignment"_s, &AppColors::foreground));
    connect(m_orderButton, &QPushButton::clicked, this, [this] { _cargarOrden(); });
    actions->addWidget(m_orderButton);
    m_addItem = kitButton(u"Agregar artículo"_s, KitButtonVariant::text);
    m_addItem->setIcon(AppIcons::icon(AppIconName::add));
    connect(m_addItem, &QPushButton::clicked, this, [this] { _addManualItem(); });
    actions->addWidget(m_addItem);
    actions->addStretch(1);
    top->addLayout(actions);
    bandColumn->addLayout(top);
    auto *hint =
        new KitLabel(u"Revisa cantidades y precios. Mapea los productos marcados en rojo."_s,
                     &AppTextTheme::bodySmall, &AppColors::mutedForeground);
    hint->setWordWrap(true);
    bandColumn->addWidget(hint);
    m_itemsColumn->addWidget(band);

    // Holds one page per row, in the order of m_items. It stays empty until rebuildItems adds the
    // pages.
    m_pager = new QStackedWidget;
    m_itemsColumn->addWidget(m_pager, 1);
    return m_itemsStep;
}

// Looks the editor up by the row's address; null when the row has none yet.
PurchaseRowEditor *PurchaseScannerWizard::editorOf(const ScannedItem *row) const
{
    const auto it = m_editors.find(row);
    return it == m_editors.end() ? nullptr : it->second.data();
}

// Gives back the row's existing editor, or makes one inside a scrolling page of its own. The new
// page is not put in the pager here: rebuildItems finds it from the editor and inserts it at the
// row's position.
PurchaseRowEditor *PurchaseScannerWizard::editorFor(const std::shared_ptr<ScannedItem> &row)
{
    if (PurchaseRowEditor *editor = editorOf(row.get()))
        return editor;
    // The hooks hold the row weakly, so they do not keep a removed row alive, and one that fires
    // after the row is gone does nothing. While a hook runs, its locked pointer keeps the row
    // alive, even when the call takes it out of m_items.
    std::weak_ptr<ScannedItem> weak = row;
    PurchaseRowEditor::Hooks hooks;
    hooks.onMap = [this, weak] {
        if (const auto held = weak.lock())
            _showMappingOptions(held);
    };
    hooks.onRemove = [this, weak] {
        if (const auto held = weak.lock())
            _removeItem(held);
    };
    auto *editor =
        new PurchaseRowEditor(row, lookup(), m_config.modoOrden, hooks, nullptr, wholeLookup());
    // One scrolling page per row.
    auto *page = new QScrollArea;
    page->setFrameShape(QFrame::NoFrame);
    page->setWidgetResizable(true);
    page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page->viewport()->setAutoFillBackground(false);
    auto *inner = new QWidget;
    auto *centre = new QHBoxLayout(inner);
    const int gutter = AppScaffold::gutter(this);
    centre->setContentsMargins(gutter, 16, gutter, 16);
    editor->setMaximumWidth(720);
    // Centred up to its widest; an alignment would shrink it to its hint.
    centre->addStretch(1);
    // Stretch 1000 against 1 on each side gives the editor nearly all the width until its maximum
    // of 720. After that the side stretches share the rest: with 1000 pixels inside the margins,
    // 140 go to each side.
    centre->addWidget(editor, 1000, Qt::AlignTop);
    centre->addStretch(1);
    page->setWidget(inner);
    // Ties the page to its row by address. rebuildItems compares this number to find the page of a
    // row; it is not turned back into a pointer. A page without the property would not be found or
    // removed.
    page->setProperty("scannedRow", QVariant::fromValue(quintptr(row.get())));
    m_editors[row.get()] = editor;
    return editor;
}

// Builds the bar for the rows as they are now. Count, position and mode are fixed at this moment,
// so rebuildItems replaces the whole bar instead of updating it.
QWidget *PurchaseScannerWizard::buildItemsNav()
{
    auto *nav = new QWidget;
    nav->setObjectName(u"PurchaseItemsNav"_s);
    auto *row = new QHBoxLayout(nav);
    const int gutter = AppScaffold::gutter(this);
    row->setContentsMargins(gutter - 8, 8, gutter, 0);
    row->setSpacing(4);
    const int count = int(m_items.size());
    // The list of all rows needs no arrows or chips, so the bar keeps just the button back to the
    // cards, pushed to the right.
    if (m_showAll) {
        row->addStretch(1);
    } else {
        QToolButton *previous = kitIconButton(AppIconName::arrowBack, 20, u"Artículo anterior"_s);
        previous->setIcon(MaterialIcons::icon(u"chevron_left"_s, &AppColors::foreground));
        // The arrows go dead at the ends: with three rows, the previous one at index 0 and the
        // next one at index 2.
        previous->setEnabled(m_currentIndex > 0);
        connect(previous, &QToolButton::clicked, this, [this] { _goToItem(m_currentIndex - 1); });
        row->addWidget(previous);
        // The strip's callbacks get their own copy of the list. The old strip is deleted later,
        // and its indexes must stay valid even when m_items has shrunk by then. The rows
        // themselves are shared, so labels and the unmapped mark read their current values.
        const ScannedRows rows = m_items;
        auto *chips = new ItemChipsStrip(
            count, m_currentIndex,
            [this, rows](const int i) { return _itemLabel(*rows.at(std::size_t(i))); },
            [this](const int i) { _goToItem(i); },
            [rows](const int i) { return !rows.at(std::size_t(i))->mapped(); });
        row->addWidget(chips, 1);
        QToolButton *next = kitIconButton(AppIconName::chevronRight, 20, u"Siguiente artículo"_s);
        next->setEnabled(m_currentIndex < count - 1);
        connect(next, &QToolButton::clicked, this, [this] { _goToItem(m_currentIndex + 1); });
        row->addWidget(next);
    }
    m_showAllButton = kitButton(m_showAll ? u"Ver en tarjetas"_s
                                          : u"Ver todos ("_s + QString::number(count) + u")"_s,
                                KitButtonVariant::text);
    m_showAllButton->setIcon(MaterialIcons::icon(m_showAll ? u"view_carousel"_s : u"view_list"_s,
                                                 &AppColors::foreground));
    // Back to the cards goes through _goToItem, which leaves the list mode and opens the row that
    // was current before the list was shown.
    connect(m_showAllButton, &QPushButton::clicked, this, [this] {
        if (m_showAll)
            _goToItem(m_currentIndex);
        else
            _setShowAll(true);
    });
    row->addWidget(m_showAllButton);
    return nav;
}

// Builds the list from the values the rows have now. Later edits do not reach these labels; the
// list has to be built again to show them.
QWidget *PurchaseScannerWizard::buildItemsSummary()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"PurchaseItemsSummary"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    const int gutter = AppScaffold::gutter(this);
    // Each line and the total have 16 pixels of margin of their own. Taking them off here puts
    // their content on the same gutter as the rest of the step.
    column->setContentsMargins(gutter - 16, 8, gutter - 16, 16);
    column->setSpacing(0);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const ScannedItem &row = *m_items[i];
        // Copied into the tap callback, because the loop variable is gone when the tap comes.
        // _goToItem checks the range again.
        const int index = int(i);
        // A quantity that is not finite is shown as "?" instead of being formatted as a number.
        const QString subtitle =
            (std::isfinite(row.quantity) ? AppFormat::number(row.quantity) : u"?"_s) + u" × "_s +
            AppFormat::currency().format(row.unitCost);
        column->addWidget(
            new SummaryLine(row.mapped(), _itemLabel(row), subtitle,
                            AppFormat::currency().format(purchasescan::rowAmount(row)),
                            [this, index] { _goToItem(index); }));
    }
    column->addWidget(new Divider);
    auto *total = new QHBoxLayout;
    total->setContentsMargins(16, 12, 16, 0);
    total->addWidget(
        new KitLabel(u"Total ("_s +
                         AppFormat::count(qint64(m_items.size()), u"artículo"_s, u"artículos"_s) +
                         u")"_s,
                     &AppTextTheme::titleMedium),
        1);
    // Uses the same sum and format as the summary step, so both steps show the same total for the
    // same rows.
    auto *amount = new KitLabel(AppFormat::money(purchasescan::rowsTotal(m_items)),
                                &AppTextTheme::titleMedium);
    amount->setObjectName(u"PurchaseItemsTotal"_s);
    amount->setTabular(true);
    total->addWidget(amount);
    column->addLayout(total);
    column->addStretch(1);
    scroll->setWidget(inner);
    return scroll;
}

// Brings the step in line with m_items. The order matters: the current index is brought into
// range, pages of removed rows go, pages of the remaining rows are made and sorted, and then the
// current page is chosen. The navigation and the body come last because they depend on the index
// and the count.
void PurchaseScannerWizard::rebuildItems()
{
    // Loading an order is offered when the wizard records a purchase, not an order, and the
    // enterprise works with orders. Once one is loaded, its folio takes the place of the button's
    // text.
    m_orderButton->setVisible(!m_config.modoOrden && m_state.enterprise().comprasConOrden());
    m_orderButton->setText(m_orderFolio.value_or(u"Cargar orden"_s));

    const int count = int(m_items.size());
    // With index 2 and two rows left this gives 1; with no rows it gives 0 rather than -1.
    if (m_currentIndex >= count)
        m_currentIndex = std::max(0, count - 1);

    // The editors of rows that are gone go with their pages.
    for (auto it = m_editors.begin(); it != m_editors.end();) {
        // Rows are told apart by address, not by content, so two equal lines of a ticket keep
        // separate editors.
        const bool kept = std::any_of(m_items.begin(), m_items.end(),
                                      [&](const auto &row) { return row.get() == it->first; });
        if (!kept) {
            for (int i = 0; i < m_pager->count(); ++i) {
                QWidget *page = m_pager->widget(i);
                if (page->property("scannedRow").value<quintptr>() == quintptr(it->first)) {
                    // removeWidget takes the page out of the pager without deleting it. The
                    // deletion waits for the event loop, since the removal may have been asked for
                    // by the editor on this very page.
                    m_pager->removeWidget(page);
                    page->deleteLater();
                    break;
                }
            }
            // erase gives the next valid position; advancing the erased iterator would be
            // undefined.
            it = m_editors.erase(it);
        } else {
            ++it;
        }
    }
    // After pass i, pages 0 to i stand in the order of rows 0 to i. This is what lets
    // m_currentIndex serve as an index into both m_items and the pager. Existing editors are kept
    // and refreshed rather than made again.
    for (int i = 0; i < count; ++i) {
        PurchaseRowEditor *editor = editorFor(m_items[std::size_t(i)]);
        editor->refresh();
        QWidget *page = nullptr;
        for (int p = 0; p < m_pager->count(); ++p) {
            if (m_pager->widget(p)->property("scannedRow").value<quintptr>() ==
                quintptr(m_items[std::size_t(i)].get()))
                page = m_pager->widget(p);
        }
        if (!page) {
            // A new editor's page: the scroll area made with it.
            QWidget *walk = editor;
            // A new page is not in the pager, so the search above misses it. The climb goes from
            // the editor through its parents up to the scroll area that carries the property.
            while (walk && !walk->property("scannedRow").isValid())
                walk = walk->parentWidget();
            page = walk;
        }
        // indexOf gives -1 for a page not yet in the pager, so this one branch both inserts new
        // pages and moves misplaced ones. When A is removed from A, B, C, the pages of B and C are
        // already at 0 and 1 and nothing moves.
        if (page && m_pager->indexOf(page) != i) {
            m_pager->removeWidget(page);
            m_pager->insertWidget(i, page);
        }
    }
    // Chosen after the sorting, because removing and inserting pages can change which one the
    // stack shows.
    if (count > 0)
        m_pager->setCurrentIndex(m_currentIndex);

    if (m_nav) {
        // Hidden at once, as the deletion comes later and the old bar would otherwise stay on
        // screen beside the new one. The show-all button is a child of the bar, so its pointer is
        // cleared along with it.
        m_nav->hide();
        m_itemsColumn->removeWidget(m_nav);
        m_nav->deleteLater();
        m_nav = nullptr;
        m_showAllButton = nullptr;
    }
    // A single row has nothing to move between. Index 1 is the place right under the header band.
    if (count > 1) {
        m_nav = buildItemsNav();
        m_itemsColumn->insertWidget(1, m_nav);
    }

    // The body: the empty state, the pager, or the list of all rows.
    // Later: a tap in the old body may be what is being handled.
    if (m_itemsBody) {
        m_itemsBody->hide();
        m_itemsColumn->removeWidget(m_itemsBody);
        m_itemsBody->deleteLater();
        m_itemsBody = nullptr;
    }
    m_itemsSummary = nullptr;
    // One row is shown as a card even when m_showAll is set: without the navigation bar there
    // would be no button to leave the list. No rows gives false, which hides the pager in favour
    // of the empty state.
    const bool paged = count == 1 || (count > 1 && !m_showAll);
    m_pager->setVisible(paged);
    if (count == 0) {
        m_itemsBody = new EmptyStateWidget(
            AppIconName::inventory, u"Sin artículos"_s,
            u"Agrega los productos que llegaron en esta compra."_s, u"Agregar artículo"_s,
            [this] { _addManualItem(); }, true);
    } else if (!paged) {
        m_itemsBody = buildItemsSummary();
        // A second pointer to the same widget, set just while the list is the body. It is cleared
        // above on each rebuild so that it does not outlive the list.
        m_itemsSummary = m_itemsBody;
    }
    if (m_itemsBody)
        m_itemsColumn->addWidget(m_itemsBody, 1);
}

// Opens a row as a card, leaving the list mode when it is on. An index out of range is ignored, so
// callers may pass the current index plus or minus one without checking.
void PurchaseScannerWizard::_goToItem(const int index)
{
    if (index < 0 || index >= int(m_items.size()))
        return;
    m_showAll = false;
    m_currentIndex = index;
    refresh();
}

// Keeps m_currentIndex, so the way back to the cards leads to the same row. Asking for the mode
// already in use costs no rebuild.
void PurchaseScannerWizard::_setShowAll(const bool all)
{
    if (m_showAll == all)
        return;
    m_showAll = all;
    refresh();
}

// Takes the pointer by value, so the row outlives its removal from m_items until this returns. The
// search is by identity, and a row that has already been removed is ignored.
void PurchaseScannerWizard::_removeItem(const std::shared_ptr<ScannedItem> row)
{
    const auto it = std::find(m_items.begin(), m_items.end(), row);
    if (it == m_items.end())
        return;
    m_items.erase(it);
    // With B shown in A, B, C, removing B leaves index 1, which is now C. Removing C while it is
    // shown moves the index from 2 back to 1, which is B.
    if (m_currentIndex >= int(m_items.size()))
        m_currentIndex = m_items.empty() ? 0 : int(m_items.size()) - 1;
    // In the list mode the user stays in the list; with no rows left there is no card to open.
    // Both cases need a plain refresh.
    if (!m_showAll && !m_items.empty()) {
        _goToItem(m_currentIndex);
        return;
    }
    refresh();
}

QString PurchaseScannerWizard::_itemLabel(const ScannedItem &row) const
{
    return purchasescan::itemLabel(row, lookup());
}

// The way out of the items step: the step advances when verificationRefusal finds nothing against
// the rows.
void PurchaseScannerWizard::_continueFromVerification()
{
    const std::optional<purchasescan::Refusal> refusal =
        purchasescan::verificationRefusal(m_items, m_config.modoOrden, lookup(), wholeLookup());
    if (refusal) {
        showAppSnack(this, refusal->message, AppSnackKind::warning);
        // A refusal about one row opens that row's card, also from the list mode. One without a
        // row leaves the view as it is.
        if (refusal->row)
            _goToItem(*refusal->row);
        return;
    }
    setStep(m_step + 1);
}
