#include "app/screens/adjustments/adjustment_item_card.h"

#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/models/product.h"
#include "app/screens/adjustments/adjustment_product_chooser.h"
#include "app/utils/quantity_format.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/money_input.h"

using namespace Qt::StringLiterals;
using namespace adjustments;

namespace {

// A fling shows another item when it is faster than this, in pixels per second.
constexpr double kFlingSpeed = 300;
// Shorter drags are taps.
constexpr double kFlingMinimum = 24;

} // namespace

AdjustmentItemCard::AdjustmentItemCard(AdjustmentItemData &item, AppState &state,
                                       const ProductLookup &lookup, Hooks hooks, QWidget *parent)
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

    m_quantity = new QLineEdit(formatQuantity(m_item.quantityChange));
    m_quantity->setPlaceholderText(u"Ej. 5 o -3"_s);
    m_quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    selectsZeroOnFocus(m_quantity);
    m_quantityField = new AppField(u"Cantidad (+ o -)"_s, m_quantity);
    connect(m_quantity, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_item.quantityChange = parseQuantity(text).value_or(0);
        m_quantityField->setError({});
        if (m_hooks.onEdited)
            m_hooks.onEdited();
    });
    column->addWidget(m_quantityField);

    const Product *product = m_item.productId && lookup ? lookup(*m_item.productId) : nullptr;
    if (product && product->trackLots) {
        m_lot = new QLineEdit(m_item.lotCode.value_or(QString()));
        m_lotField = new AppField(u"Lote"_s, m_lot);
        connect(m_lot, &QLineEdit::textEdited, this, [this](const QString &text) {
            m_item.lotCode = text.trimmed();
            m_lotField->setError({});
            if (m_hooks.onEdited)
                m_hooks.onEdited();
        });
        column->addWidget(m_lotField);
    }
    if (product && product->trackExpiry) {
        m_expiry = new QLineEdit(m_item.expirationDate
                                     ? m_item.expirationDate->toString(u"yyyy-MM-dd"_s)
                                     : QString());
        m_expiry->setPlaceholderText(u"aaaa-mm-dd"_s);
        m_expiry->setInputMethodHints(Qt::ImhDate);
        m_expiryField = new AppField(u"Caducidad"_s, m_expiry);
        connect(m_expiry, &QLineEdit::textEdited, this, [this](const QString &text) {
            m_item.expirationDate = parseExpiry(text);
            m_expiryField->setError({});
            if (m_hooks.onEdited)
                m_hooks.onEdited();
        });
        column->addWidget(m_expiryField);
    }
}

bool AdjustmentItemCard::validate()
{
    bool valid = m_item.productId.has_value();
    m_product->field()->setError(valid ? QString() : u"Selecciona un producto"_s);
    const std::optional<double> quantity = parseQuantity(m_quantity->text());
    if (!quantity || *quantity == 0) {
        m_quantityField->setError(u"Escribe una cantidad distinta de 0"_s);
        valid = false;
    } else {
        m_quantityField->setError({});
    }
    if (m_lot) {
        const bool blank = m_lot->text().trimmed().isEmpty();
        m_lotField->setError(blank ? u"Escribe el lote"_s : QString());
        valid = valid && !blank;
    }
    if (m_expiry) {
        const QString text = m_expiry->text().trimmed();
        QString error;
        if (text.isEmpty())
            error = u"Escribe la fecha de caducidad"_s;
        else if (!parseExpiry(text))
            error = u"Usa el formato aaaa-mm-dd"_s;
        m_expiryField->setError(error);
        valid = valid && error.isEmpty();
    }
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
        const double seconds = std::max<qint64>(1, qint64(release->timestamp()) - m_pressMs) / 1000.0;
        if (std::abs(dx) >= kFlingMinimum && std::abs(dx) / seconds > kFlingSpeed)
            m_hooks.onFling(dx < 0 ? 1 : -1);
    }
    return QWidget::eventFilter(watched, event);
}
