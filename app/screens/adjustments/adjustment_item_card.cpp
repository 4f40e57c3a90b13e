/*
 * Edits one adjustment item in place: the card keeps a reference to the caller's item, so that
 * item must outlive the card and stay at the same address. The constructor fills the widgets from
 * the item, and their callbacks write back to it first and call the hooks afterwards, so a
 * listener finds the new value already stored. validate() is the separate check before a save and
 * shows its messages in the fields. Mouse presses and releases on the surface are watched as well,
 * to turn a quick sideways drag into a move to the neighbouring item.
 */
#include "app/screens/adjustments/adjustment_item_card.h"

#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/models/product.h"
#include "app/providers/app_state.h"
#include "app/screens/adjustments/adjustment_product_chooser.h"
#include "app/utils/quantity_format.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/products/lot_picker.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/money_input.h"
#include "app/widgets/ui/quantity_input.h"

using namespace Qt::StringLiterals;
using namespace adjustments;

namespace {

// A fling shows another item when it is faster than this, in pixels per second.
constexpr double kFlingSpeed = 300;
// Shorter drags are taps.
constexpr double kFlingMinimum = 24;

} // namespace

// The lookup serves only during construction, to settle whether quantities are whole and whether
// there is a lot picker. Both stay fixed for this card's life, which is why another product needs
// a new card.
AdjustmentItemCard::AdjustmentItemCard(AdjustmentItemData &item, AppState &state,
                                       const ProductLookup &lookup, const QString &warehouseUid,
                                       Hooks hooks, QWidget *parent)
    : QWidget(parent), m_item(item), m_hooks(std::move(hooks))
{
    setObjectName(u"AdjustmentItemCard"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *surface = new KitSurface;
    outer->addWidget(surface);
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(12);
    // The filter sees only the mouse events that reach the surface; a drag begun in the quantity
    // edit stays with that edit and selects text.
    surface->installEventFilter(this);

    if (m_item.fileText) {
        m_fileLabel = new KitLabel(u"Del archivo: "_s + *m_item.fileText, &AppTextTheme::bodySmall,
                                   &AppColors::mutedForeground);
        m_fileLabel->setWordWrap(true);
        column->addWidget(m_fileLabel);
    }

    // "Producto", services included, chosen by searching: the card never lists the catalogue.
    AdjustmentProductChooser::Options options;
    options.label = u"Producto"_s;
    options.placeholder = u"Seleccionar producto"_s;
    m_product = new AdjustmentProductChooser(state, std::move(options), m_item.productId,
                                             [this](const std::optional<QString> &uid) {
                                                 // The item is written before either hook runs.
                                                 // onProduct comes last because its listener may
                                                 // replace this card, and nothing here touches the
                                                 // card after it.
                                                 m_item.productId = uid;
                                                 if (m_hooks.onEdited)
                                                     m_hooks.onEdited();
                                                 if (m_hooks.onProduct)
                                                     m_hooks.onProduct();
                                             });
    auto *productRow = new QHBoxLayout;
    productRow->setSpacing(8);
    productRow->addWidget(m_product, 1);
    if (m_hooks.onRemove) {
        m_remove = kitIconButton(AppIconName::close, 20, u"Quitar artículo"_s);
        m_remove->setToolTip(u"Quitar artículo"_s);
        connect(m_remove, &QToolButton::clicked, this, [this] {
            if (m_hooks.onRemove)
                m_hooks.onRemove();
        });
        productRow->addWidget(m_remove, 0, Qt::AlignBottom);
    }
    column->addLayout(productRow);

    // Null without a product, without a lookup or when the uid is not found; fractions are then
    // accepted and no lot picker is made.
    const Product *product = m_item.productId && lookup ? lookup(*m_item.productId) : nullptr;
    m_whole = product && takesWholeQuantities(state.products(), product->uid);
    // The typed text wins over the number. After "2,5", which does not parse, the number is 0, yet
    // a card drawn anew still shows "2,5".
    m_quantity = new QLineEdit(m_item.quantityText.value_or(formatQuantity(m_item.quantityChange)));
    m_quantity->setPlaceholderText(u"Ej. 5 o -3"_s);
    m_quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    selectsZeroOnFocus(m_quantity);
    m_quantityField = new AppField(u"Cantidad (+ o -)"_s, m_quantity);
    // textEdited fires for the user's typing only, so text set from code neither rewrites the item
    // nor marks the form as changed.
    connect(m_quantity, &QLineEdit::textEdited, this, [this](const QString &text) {
        const std::optional<double> typed = parseQuantity(text);
        // Text that does not parse counts as 0, the one number validate() refuses, so a half-typed
        // "-" cannot pass as a quantity.
        m_item.quantityChange = typed.value_or(0);
        m_item.quantityText = text;
        // A fraction of a product counted in pieces is told at once.
        m_quantityField->setError(typed && !fitsUnit(*typed, m_whole) ? wholeQuantityMessage()
                                                                      : QString());
        if (m_hooks.onEdited)
            m_hooks.onEdited();
    });
    column->addWidget(m_quantityField);

    // A product that keeps lots or expiry dates: one of its lots in the warehouse, or a new one.
    if (product && (product->trackLots || product->trackExpiry)) {
        m_lots = new LotPicker(*product, warehouseUid, {m_item.lotCode, m_item.expirationDate},
                               [this](const LotPicker::Choice &choice) {
                                   m_item.lotCode = choice.lotCode;
                                   m_item.expirationDate = choice.expiry;
                                   if (m_hooks.onEdited)
                                       m_hooks.onEdited();
                               });
        // The picker's starting choice is copied back, so the item agrees with the picker even if
        // it settled on something other than what it was given. onEdited is not called, as drawing
        // a card is no edit.
        m_item.lotCode = m_lots->choice().lotCode;
        m_item.expirationDate = m_lots->choice().expiry;
        column->addWidget(m_lots);
    }
}

bool AdjustmentItemCard::validate()
{
    // No check returns early, so one pass sets or clears the message of every field.
    bool valid = m_item.productId.has_value();
    m_product->field()->setError(valid ? QString() : u"Selecciona un producto"_s);
    const std::optional<double> quantity = parseQuantity(m_quantity->text());
    if (!quantity || *quantity == 0) {
        m_quantityField->setError(u"Escribe una cantidad distinta de 0"_s);
        valid = false;
    } else if (!fitsUnit(*quantity, m_whole)) {
        m_quantityField->setError(wholeQuantityMessage());
        valid = false;
    } else {
        m_quantityField->setError({});
    }
    // The picker stands left of the &&, so it runs and shows its messages even when an earlier
    // field failed. It is told whether goods leave: -3 passes true, while 5 or unreadable text
    // passes false.
    if (m_lots)
        valid = m_lots->validate(quantity && *quantity < 0) && valid;
    return valid;
}

bool AdjustmentItemCard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const auto *press = static_cast<QMouseEvent *>(event);
        m_pressAt = press->globalPosition();
        m_pressMs = qint64(press->timestamp());
    } else if (event->type() == QEvent::MouseButtonRelease && m_hooks.onFling) {
        const auto *release = static_cast<QMouseEvent *>(event);
        const double dx = release->globalPosition().x() - m_pressAt.x();
        // At least one millisecond is assumed, which keeps the division below from dividing by
        // zero when both events carry the same time.
        const double seconds = std::max<qint64>(1, qint64(release->timestamp()) - m_pressMs) / 1000.0;
        // A drag from x 200 to 140 in 100 ms gives dx -60 and 600 pixels per second, so the next
        // item is shown; the same drag in 300 ms reaches only 200 and does nothing.
        if (std::abs(dx) >= kFlingMinimum && std::abs(dx) / seconds > kFlingSpeed)
            m_hooks.onFling(dx < 0 ? 1 : -1);
    }
    // The event is only observed: the base filter lets it through, so the surface still handles
    // it.
    return QWidget::eventFilter(watched, event);
}
