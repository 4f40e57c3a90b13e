// The line editor of the transfer form: one line as a card with a row to move between lines, or
// every line as a list.

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/models/product.h"
#include "app/providers/app_state.h"
#include "app/providers/product_provider.h"
#include "app/screens/transfers/transfer_form_page.h"
#include "app/screens/transfers/transfer_helpers.h"
#include "app/utils/quantity_format.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_icon_view.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/field_row.h"
#include "app/widgets/ui/form_page.h"
#include "app/widgets/products/lot_picker.h"
#include "app/widgets/ui/item_chips_strip.h"
#include "app/widgets/ui/money_input.h"
#include "app/widgets/ui/quantity_input.h"

using namespace Qt::StringLiterals;

// Rebuilds the items area from m_items: the navigation row when there are several lines, then
// either the list of all lines or the card of the current one.
void TransferFormPage::redrawItems()
{
    // Cards are made again for the line shown; their inputs write into the line itself.
    m_card = nullptr;
    // These point into the content about to be dropped. Only buildItemLine() sets them again in
    // this redraw, so they stay null while the list is shown.
    m_productField = nullptr;
    m_quantityField = nullptr;
    m_quantityEdit = nullptr;
    m_lots = nullptr;
    // Asked before the old content is hidden and detached, because it loses the focus then. With
    // no focus widget the answer is false.
    const bool hadFocus = m_itemsContent && m_itemsContent->isAncestorOf(focusWidget());
    if (m_itemsContent) {
        // Gone from the page at once; deleted later, since a button of it may be running.
        m_itemsContent->hide();
        // Once detached, the content is no longer freed with the page; deleteLater() is what frees
        // it.
        m_itemsContent->setParent(nullptr);
        m_itemsContent->deleteLater();
    }
    m_itemsContent = new QWidget;
    auto *column = new QVBoxLayout(m_itemsContent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const int count = int(m_items.size());
    // An index past the end is pulled back: with 2 lines and index 2 it becomes 1. With no lines
    // the upper bound is max(-1, 0) = 0, which keeps the range valid for std::clamp.
    m_currentIndex = std::clamp(m_currentIndex, 0, std::max(count - 1, 0));
    if (count > 1)
        column->addWidget(itemsNav());
    // A single line gets its card even if m_showAll is still set, and without lines the content
    // stays empty.
    if (count > 1 && m_showAll)
        column->addWidget(itemsSummary());
    else if (count > 0)
        column->addWidget(buildItemLine(m_currentIndex));
    m_itemsLayout->insertWidget(0, m_itemsContent);
    // The focus returns only if it was inside the old content, so a redraw does not pull it from
    // another field. It goes to the quantity whichever input had it before.
    if (hadFocus && m_quantityEdit)
        m_quantityEdit->setFocus();
}

// Builds the card that edits one line; `index` must be a valid position in m_items. The button
// handlers capture the index, so the card has to be redrawn after lines are added, removed or
// moved. The quantity and lot handlers capture the line itself.
QWidget *TransferFormPage::buildItemLine(const int index)
{
    // Shared ownership: the input handlers that copy this pointer keep the line alive and write to
    // the same object wherever it stands in m_items.
    const std::shared_ptr<Line> line = m_items[std::size_t(index)];
    const Product *product =
        line->productId ? m_state.products().productByUid(*line->productId) : nullptr;

    auto *card = new KitSurface;
    card->setObjectName(u"TransferLineCard"_s);
    // Tells which line the card shows, as a plain number that does not own the line.
    card->setProperty("line", QVariant::fromValue(quintptr(line.get())));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    auto *choose = kitButton(product ? product->name : u"Seleccionar producto"_s,
                             KitButtonVariant::outlined);
    choose->setObjectName(u"TransferLineProduct"_s);
    choose->setIcon(AppIcons::icon(AppIconName::search));
    choose->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(choose, &QPushButton::clicked, this, [this, index] { pickProduct(index); });
    m_productField = new AppField(u"Producto"_s, choose);
    first->addWidget(m_productField, 1);
    // With a single line there is no remove button, so this card offers no way to empty the form.
    if (m_items.size() > 1) {
        QToolButton *remove = kitIconButton(AppIconName::close, 20, u"Quitar artículo"_s);
        remove->setObjectName(u"TransferLineRemove"_s);
        connect(remove, &QToolButton::clicked, this, [this, index] { removeLine(index); });
        first->addWidget(remove, 0, Qt::AlignBottom);
    }
    column->addLayout(first);

    m_quantityEdit = new QLineEdit(transferrules::quantityText(line->quantity));
    m_quantityEdit->setObjectName(u"TransferLineQuantity"_s);
    m_quantityEdit->setPlaceholderText(u"Ej. 2"_s);
    m_quantityEdit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The prefilled quantity is replaced by what is typed, not added to.
    selectsAllOnFocus(m_quantityEdit);
    m_quantityField = new AppField(u"Cantidad"_s, m_quantityEdit);
    // The handler's context is the page, not the field, so the field is guarded and tested before
    // use.
    QPointer<AppField> quantityField(m_quantityField);
    // Fixed for the life of this card; without a product it is false.
    const bool whole = product && takesWholeQuantities(m_state.products(), product->uid);
    connect(m_quantityEdit, &QLineEdit::textChanged, this,
            [this, line, quantityField, whole](const QString &text) {
                const std::optional<double> typed = transferrules::parseQuantity(text);
                // Text that cannot be parsed stores 1 and shows no error. A number that breaks the
                // whole-unit rule is stored all the same: 1.5 of a product counted in pieces stays
                // 1.5 in the line, with the message on the field.
                line->quantity = typed.value_or(1);
                // A fraction of a product counted in pieces is told at once.
                if (quantityField)
                    quantityField->setError(
                        typed && !fitsUnit(*typed, whole) ? wholeQuantityMessage() : QString());
                markDirty();
            });
    column->addWidget(m_quantityField);

    // The goods leave the origin from one of its lots: picked from the list, never guessed.
    if (product && (product->trackLots || product->trackExpiry)) {
        // The picker works with QDate and the line with another date type, so the parts are copied
        // over; a missing expiry stays missing.
        const std::optional<QDate> expiry =
            line->expirationDate ? std::optional<QDate>(QDate(line->expirationDate->year(),
                                                              line->expirationDate->month(),
                                                              line->expirationDate->day()))
                                 : std::nullopt;
        // The picker starts from the line's present lot and expiry. While no origin is set it gets
        // an empty uid.
        m_lots = new LotPicker(*product, m_from.value_or(QString()), {line->lotCode, expiry},
                               [this, line](const LotPicker::Choice &choice) {
                                   transferrules::setLot(*line, choice.lotCode, choice.expiry);
                                   markDirty();
                               });
        // The picker may settle on a choice other than the one passed in, so it is read back once
        // into the line. This step does not call markDirty(); only the callback does.
        transferrules::setLot(*line, m_lots->choice().lotCode, m_lots->choice().expiry);
        column->addWidget(m_lots);
    }
    m_card = card;
    return card;
}

// Builds the row above the lines: arrows, chips and the view toggle for cards, or the toggle
// alone, pushed to the right, for the list. It reads m_currentIndex while building, so the index
// must already be clamped, as redrawItems() does.
QWidget *TransferFormPage::itemsNav()
{
    auto *row = new QWidget;
    row->setObjectName(u"TransferItemsNav"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const int count = int(m_items.size());
    if (m_showAll) {
        layout->addStretch(1);
    } else {
        QToolButton *previous =
            kitIconButton(AppIconName::arrowBack, 20, u"Artículo anterior"_s);
        previous->setObjectName(u"TransferPrevious"_s);
        // The arrows stop at the ends, so showLine() is not asked for -1 or for count. With 3
        // lines and index 2 this one is enabled, and the next one is not, since 2 < 2 is false.
        previous->setEnabled(m_currentIndex > 0);
        connect(previous, &QToolButton::clicked, this, [this] { showLine(m_currentIndex - 1); });
        layout->addWidget(previous);
        // The label and missing-product functions look the line up in m_items when called, so the
        // strip only fits the set of lines it was built for.
        auto *chips = new ItemChipsStrip(
            count, m_currentIndex,
            [this](const int i) { return itemLabel(*m_items[std::size_t(i)]); },
            [this](const int i) {
                // Queued, so the strip's own handler has returned before showLine() runs and the
                // strip can then be replaced.
                QMetaObject::invokeMethod(this, [this, i] { showLine(i); }, Qt::QueuedConnection);
            },
            [this](const int i) { return !m_items[std::size_t(i)]->productId.has_value(); });
        chips->setObjectName(u"TransferChips"_s);
        layout->addWidget(chips, 1);
        QToolButton *next = kitIconButton(AppIconName::arrowForward, 20, u"Siguiente artículo"_s);
        next->setObjectName(u"TransferNext"_s);
        next->setEnabled(m_currentIndex < count - 1);
        connect(next, &QToolButton::clicked, this, [this] { showLine(m_currentIndex + 1); });
        layout->addWidget(next);
    }
    QPushButton *toggle = kitButton(
        m_showAll ? u"Ver en tarjetas"_s : u"Ver todos ("_s + QString::number(count) + u")"_s,
        KitButtonVariant::text);
    toggle->setObjectName(u"TransferToggleAll"_s);
    toggle->setIcon(AppIcons::icon(m_showAll ? AppIconName::label : AppIconName::checklist));
    connect(toggle, &QPushButton::clicked, this, [this] {
        // The toggle sits in the content that a redraw replaces, so the switch of view waits until
        // the press has been handled.
        QMetaObject::invokeMethod(this, [this] { toggleShowAll(); }, Qt::QueuedConnection);
    });
    layout->addWidget(toggle);
    return row;
}

// Builds one button per line, in the order of m_items, that leads to the line's card. Labels, lots
// and quantities are read once here, so a later change to a line needs a redraw to show.
QWidget *TransferFormPage::itemsSummary()
{
    auto *list = new QWidget;
    list->setObjectName(u"TransferItemsSummary"_s);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const Line &line = *m_items[i];
        auto *row = new QPushButton;
        row->setObjectName(u"TransferSummaryRow"_s);
        // A row of the list, not a filled button: the look paints it as a text button, so its
        // labels read on the page's own background in both looks.
        row->setProperty("variant", u"text"_s);
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 6, 8, 6);
        // Only tells that a product uid is set; the product itself is not looked up here.
        const bool chosen = line.productId.has_value();
        layout->addWidget(new KitIconView(chosen ? AppIconName::checkCircle : AppIconName::warning,
                                          20, chosen ? &AppColors::success
                                                     : &AppColors::destructive));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *title = new KitLabel(itemLabel(line), &AppTextTheme::bodyLarge);
        // Ignored leaves the title's own width out of the layout's sums, so a long name does not
        // force the row wider.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(title);
        // A missing lot and an empty one are both skipped, so lotCode surely holds a value where
        // it is dereferenced.
        if (!line.lotCode.value_or(QString()).isEmpty())
            texts->addWidget(new KitLabel(u"Lote "_s + *line.lotCode, &AppTextTheme::bodySmall,
                                          &AppColors::mutedForeground));
        layout->addLayout(texts, 1);
        auto *quantity = new KitLabel(formatQuantity(line.quantity), &AppTextTheme::bodyLarge);
        quantity->setTabular(true);
        layout->addWidget(quantity);
        // A QPushButton takes its size hint from its own text and icon, not from a layout placed
        // inside it. The height comes from the layout instead, after the labels have been added.
        row->setMinimumHeight(layout->sizeHint().height());
        const int index = int(i);
        connect(row, &QPushButton::clicked, this, [this, index] {
            QMetaObject::invokeMethod(this, [this, index] { showLine(index); },
                                      Qt::QueuedConnection);
        });
        column->addWidget(row);
    }
    return list;
}

// Lets the user choose a product for one line and applies the choice when the chooser ends. The
// page goes on working during the wait, so the line is held by pointer and not by its index.
QCoro::Task<void> TransferFormPage::pickProduct(const int index)
{
    QPointer<TransferFormPage> self(this);
    const std::shared_ptr<Line> line = m_items[std::size_t(index)];
    QCoro::Task<std::optional<QString>> choosing =
        transferui::chooseProduct(this, m_state, u"Producto"_s);
    const std::optional<QString> uid = co_await std::move(choosing);
    // No uid means that nothing was chosen. The page may have been destroyed during the wait, so
    // `self` is tested before any member is used.
    if (!uid || !self)
        co_return;
    // The line may have moved while the sheet was open.
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i] == line) {
            setProduct(int(i), *uid);
            break;
        }
    }
}
