/*
 * Draws the small building blocks of a payment form: selectable method tiles, pill-shaped amount
 * chips, label and value rows, and a container that wraps its children onto lines. Tiles and chips
 * are buttons that paint themselves from the theme looked up on each paint, so a theme change
 * needs only a repaint. They hold no payment logic: the owner sets the highlight, fills the rows
 * and hands over the items to wrap. The wrapping container uses one routine both to measure and to
 * position, so the height it reports matches the layout it applies.
 */
#include "app/screens/pos/checkout/checkout_parts.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/material_icons.h"

namespace {

constexpr int kTileRadius = 12;
constexpr int kTileIcon = 22;

} // namespace

// Matching is exact and case-sensitive; an unknown or empty key gets the general "paid" glyph, so
// a tile has an icon name in every case.
QString paymentMethodGlyph(const QString &iconKey)
{
    if (iconKey == QLatin1String("efectivo"))
        return QStringLiteral("payments");
    if (iconKey == QLatin1String("tarjeta"))
        return QStringLiteral("credit_card");
    if (iconKey == QLatin1String("transferencia"))
        return QStringLiteral("phonelink_ring");
    if (iconKey == QLatin1String("wallet"))
        return QStringLiteral("account_balance_wallet");
    if (iconKey == QLatin1String("qr"))
        return QStringLiteral("qr_code");
    if (iconKey == QLatin1String("store"))
        return QStringLiteral("storefront");
    return QStringLiteral("paid");
}

PaymentMethodButton::PaymentMethodButton(const QString &key, const QString &name,
                                         const QString &iconKey, QWidget *parent)
    : QAbstractButton(parent), m_key(key), m_glyph(paymentMethodGlyph(iconKey))
{
    setText(name);
    setAccessibleName(name);
    // The painted name is elided when the tile is narrow, so the tooltip carries it in full.
    setToolTip(name);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab; a tap leaves the keyboard where the checkout puts it.
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PaymentMethodButton::setHighlighted(const bool highlighted)
{
    // Setting the same state again costs no repaint, so callers may pass it on every refresh.
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

QSize PaymentMethodButton::sizeHint() const
{
    return QSize(160, kHeight);
}

void PaymentMethodButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &k = AppThemeContext::colors(this);
    const AppTextTheme &t = AppThemeContext::text(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = m_highlighted ? AppColors::withOpacity(k.primary, k.tintAlpha) : k.card;
    // Hover and press change the fill of unselected tiles only; a highlighted one keeps its tint.
    if (!m_highlighted && (underMouse() || isDown()))
        fill = k.muted;
    painter.setPen(QPen(m_highlighted ? k.primary : k.border, m_highlighted ? 2 : 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kTileRadius, kTileRadius);
    if (hasFocus()) {
        painter.setPen(QPen(k.ring, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        // The radius shrinks by the same 3 px as the inset, 12 to 9, which keeps the ring's
        // corners parallel to the tile's.
        painter.drawRoundedRect(box.adjusted(3, 3, -3, -3), kTileRadius - 3, kTileRadius - 3);
    }

    const QColor ink = m_highlighted ? k.primary : k.foreground;
    const QRectF icon(14, (height() - kTileIcon) / 2.0, kTileIcon, kTileIcon);
    MaterialIcons::paint(painter, m_glyph, icon, ink);
    const AppTextStyle style = m_highlighted ? t.labelLarge.withWeight(600) : t.labelLarge;
    painter.setFont(style.font());
    painter.setPen(ink);
    // The icon spans 14 to 36, so the text starts at 46 and ends 14 px before the right edge: a
    // 160 px tile leaves 100 px for the name.
    const QRect textBox(int(icon.right()) + 10, 0, width() - int(icon.right()) - 24, height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
}

QuickAmountChip::QuickAmountChip(const double amount, QWidget *parent)
    : QAbstractButton(parent), m_amount(amount)
{
    setText(AppFormat::money(amount));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    // A tap keeps the focus in the amount, where Enter charges.
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(34);
}

QSize QuickAmountChip::sizeHint() const
{
    const QFontMetrics metrics(AppThemeContext::text(this).labelLarge.font());
    // Mirrors paintEvent: 12 margin, 18 icon and 6 gap put the text at 36, with 14 after it.
    // Change both together, or the text gets clipped.
    return QSize(12 + 18 + 6 + metrics.horizontalAdvance(text()) + 14, 34);
}

void QuickAmountChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &k = AppThemeContext::colors(this);
    const AppTextTheme &t = AppThemeContext::text(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(hasFocus() ? k.ring : k.border, 1));
    painter.setBrush(underMouse() || isDown() ? k.muted : k.secondary);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    MaterialIcons::paint(painter, QStringLiteral("payments"), QRectF(12, 8, 18, 18),
                         k.mutedForeground);
    painter.setFont(t.labelLarge.tabular().font());
    painter.setPen(k.secondaryForeground);
    // Ends 10 px before the edge, not the 14 of sizeHint, so the tabular figures get 4 px more
    // than the measured width.
    painter.drawText(QRect(36, 0, width() - 46, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}

CheckoutSummaryRow::CheckoutSummaryRow(QWidget *parent)
    : QWidget(parent), m_label(new KitLabel(QString(), &AppTextTheme::bodyMedium,
                                           &AppColors::mutedForeground, this)),
      m_value(new KitLabel(QString(), &AppTextTheme::titleSmall, nullptr, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(12);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_value->setTabular(true);
    row->addWidget(m_label, 1);
    row->addWidget(m_value, 0);
}

void CheckoutSummaryRow::set(const QString &label, const QString &value, const Token valueColor,
                             const Style valueStyle)
{
    m_label->setText(label);
    m_value->setText(value);
    m_value->setStyleRole(valueStyle, valueColor);
    // Repeated after the style role changes, so the digits stay tabular whatever role was just
    // set.
    m_value->setTabular(true);
}

QString CheckoutSummaryRow::label() const
{
    return m_label->text();
}

QString CheckoutSummaryRow::value() const
{
    return m_value->text();
}

CheckoutFlow::CheckoutFlow(const int spacing, QWidget *parent)
    : QWidget(parent), m_spacing(spacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask heightForWidth, and wrapped lines would get
    // no room.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CheckoutFlow::setItems(const QList<QWidget *> &items)
{
    // The flow owns its items and deletes the old ones at once. Pointers to them dangle
    // afterwards, the new list must not reuse any, and an item's own signal handler must not
    // trigger this call.
    qDeleteAll(m_items);
    m_items = items;
    for (QWidget *item : m_items) {
        item->setParent(this);
        // setParent hides a widget, so each item has to be shown again.
        item->show();
    }
    // Positioned here because no resize event comes when the flow keeps its size; updateGeometry
    // then tells the parent that the needed height may differ.
    place(width(), true);
    updateGeometry();
}

// Returns the height used at the given width and moves the items only when apply is true. With
// width 320, spacing 8 and four 100x34 items, three fit (the third ends at 316), the fourth wraps
// to y 42, and the result is 76.
int CheckoutFlow::place(const int width, const bool apply) const
{
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    for (QWidget *item : m_items) {
        const QSize size = item->sizeHint();
        // The x > 0 test keeps an item wider than the flow on the line it starts, where it
        // overflows to the right, instead of leaving an empty line above it.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += lineHeight + m_spacing;
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + m_spacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    return m_items.isEmpty() ? 0 : y + lineHeight;
}

int CheckoutFlow::heightForWidth(const int width) const
{
    return place(width, false);
}

QSize CheckoutFlow::sizeHint() const
{
    // Height depends on width, so the hint is worked out for the current width, or for 320 while
    // there is none.
    return QSize(width() > 0 ? width() : 320, heightForWidth(width() > 0 ? width() : 320));
}

QSize CheckoutFlow::minimumSizeHint() const
{
    // A minimum width of 0 lets the parent narrow the flow freely; the items then wrap onto more
    // lines.
    return QSize(0, heightForWidth(width() > 0 ? width() : 320));
}

void CheckoutFlow::resizeEvent(QResizeEvent *)
{
    place(width(), true);
}
