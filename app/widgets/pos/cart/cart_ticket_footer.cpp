/*
 * Draws the foot of the ticket: the rows of amounts, the total, and the buttons to quote and
 * charge. The refresh method is the centre: it reads the cart, throws away the old rows, builds
 * new ones, sets which buttons are enabled and hands the total on. The tax line and the charge
 * setting are stored first and then go through that same refresh. The total moves to its new value
 * by an animation that starts from the figure on screen.
 */
#include "app/widgets/pos/cart/cart_ticket_footer.h"

#include <cmath>

#include <QHBoxLayout>
#include <QPushButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "app/providers/cart_provider.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_icon_view.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/pos/cart/cart_widgets.h"
#include "platform/core/fixed_decimal.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kTotalMoveMs = 220;
const QString kMinusSign = QStringLiteral("\u2212");

// One row: what stands on the left (an optional icon, the label, an optional link) and the
// amount on the right.
QWidget *footerRow(const QString &label, const QString &amount, QWidget *parent,
                   std::optional<AppIconName> icon = std::nullopt, QWidget *link = nullptr)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(6);
    if (icon)
        layout->addWidget(new KitIconView(*icon, 16, &AppColors::mutedForeground, row));
    auto *text = new KitLabel(label, &AppTextTheme::bodyMedium, &AppColors::mutedForeground, row);
    text->setObjectName(u"footerLabel"_s);
    layout->addWidget(text);
    if (link) {
        layout->addSpacing(4);
        // The link is created without a parent; from here the row owns it and deletes it along
        // with itself.
        link->setParent(row);
        layout->addWidget(link);
    }
    layout->addStretch(1);
    // An empty amount leaves the right side bare, as in the discount row while there is no
    // discount.
    if (!amount.isEmpty()) {
        auto *value = new KitLabel(amount, &AppTextTheme::bodyMedium, nullptr, row);
        value->setObjectName(u"footerAmount"_s);
        value->setTabular(true);
        layout->addWidget(value);
    }
    return row;
}

} // namespace

// Whole values lose their decimals and others show two: 10 gives "10", 12.5 gives "12.50".
QString formatPercent(const double value)
{
    return toStringAsFixed(value, value == std::trunc(value) ? 0 : 2);
}

// The cart is kept by reference and must outlive the footer. The discount action is stored because
// its link is rebuilt on each refresh, while the quote and charge buttons are made and connected
// only here.
CartTicketFooter::CartTicketFooter(CartProvider &cart, std::function<void()> onDiscount,
                                   std::function<void()> onQuote, std::function<void()> onCharge,
                                   QWidget *parent)
    : QWidget(parent), m_cart(cart), m_onDiscount(std::move(onDiscount)),
      m_totalAnimation(new QVariantAnimation(this))
{
    setObjectName(u"CartTicketFooter"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(4);
    m_rows = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(2);
    column->addWidget(m_rows);
    column->addSpacing(6);
    column->addWidget(cartDivider(this));
    column->addSpacing(6);

    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(new KitLabel(u"Total"_s, &AppTextTheme::titleMedium, nullptr, this));
    totalRow->addStretch(1);
    m_total = new KitLabel(AppFormat::money(0), &AppTextTheme::headlineMedium, nullptr, this);
    m_total->setTabular(true);
    m_total->setObjectName(u"cartTotal"_s);
    totalRow->addWidget(m_total);
    column->addLayout(totalRow);
    column->addSpacing(10);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_quote = kitButton(u"Cotizar"_s, KitButtonVariant::outlined, this);
    m_quote->setIcon(AppIcons::icon(AppIconName::requestQuote));
    m_charge = kitButton(u"Cobrar"_s, KitButtonVariant::filled, this);
    m_charge->setIcon(AppIcons::icon(AppIconName::creditCard, &AppColors::primaryForeground));
    for (QPushButton *button : {m_quote, m_charge}) {
        button->setFixedHeight(56);
        button->setIconSize(QSize(20, 20));
    }
    buttons->addWidget(m_quote);
    buttons->addWidget(m_charge, 1);
    column->addLayout(buttons);
    connect(m_quote, &QPushButton::clicked, this, [onQuote] { onQuote(); });
    connect(m_charge, &QPushButton::clicked, this, [onCharge] { onCharge(); });

    m_totalAnimation->setDuration(kTotalMoveMs);
    // Each animation step goes through paintTotal, which also records the figure reached.
    connect(m_totalAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { paintTotal(value.toDouble()); });
    refresh();
}

// An empty function brings back the default row with the cart's own tax.
void CartTicketFooter::setTaxLine(TaxLine taxLine)
{
    m_taxLine = std::move(taxLine);
    refresh();
}

// An unchanged value returns early, so the rows are not rebuilt for nothing.
void CartTicketFooter::setChargeAvailable(const bool available)
{
    if (m_chargeAvailable == available)
        return;
    m_chargeAvailable = available;
    refresh();
}

void CartTicketFooter::refresh()
{
    // Taking an item from the layout does not delete its widget. The row is hidden at once so that
    // it does not show beside the new ones, and deleted later because the click that led here may
    // come from a link inside it.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const bool hasItems = m_cart.itemCount() != 0;
    m_rowsLayout->addWidget(footerRow(u"Subtotal"_s, AppFormat::money(m_cart.subtotal()), m_rows));

    const double discount = m_cart.discount();
    if (discount > 0) {
        // The label shows what was entered and the right side the money it takes off: a 10 percent
        // discount reads "Descuento 10 %" next to the amount worked out by the cart.
        const QString entered = m_cart.discountType() == CartDiscountType::percent
                                    ? formatPercent(m_cart.discountValue()) + u" %"_s
                                    : AppFormat::money(m_cart.discountValue());
        CartProvider *cart = &m_cart;
        // Acts on the cart alone and does not touch the rows, one of which holds this link.
        auto *remove = new CartLink(u"Quitar"_s, std::nullopt, [cart] { cart->clearDiscount(); });
        remove->setObjectName(u"removeDiscount"_s);
        m_rowsLayout->addWidget(footerRow(u"Descuento "_s + entered,
                                          kMinusSign + AppFormat::money(discount), m_rows,
                                          AppIconName::tag, remove));
    } else {
        // Stays empty on a ticket without items or with a contract, so the link then gets no
        // action.
        std::function<void()> action;
        // A contract is charged line by line at its own prices: a discount would leave some of
        // its lines unpaid, to be charged again in full.
        if (hasItems && !m_cart.rentaUid())
            action = m_onDiscount;
        auto *apply = new CartLink(u"Aplicar"_s, AppIconName::tag, std::move(action));
        apply->setObjectName(u"applyDiscount"_s);
        m_rowsLayout->addWidget(footerRow(u"Descuento"_s, QString(), m_rows, std::nullopt, apply));
    }

    const double loyalty = m_cart.loyaltyDiscount();
    if (loyalty > 0) {
        const QString label = m_cart.loyaltyRewardLabel().isEmpty() ? u"Beneficio de fidelización"_s
                                                                    : m_cart.loyaltyRewardLabel();
        m_rowsLayout->addWidget(
            footerRow(label, kMinusSign + AppFormat::money(loyalty), m_rows, AppIconName::loyalty));
    }
    // A supplied tax line replaces label and amount together, so the two come from the same
    // source.
    const auto [taxLabel, tax] =
        m_taxLine ? m_taxLine() : std::pair<QString, double>(u"Impuestos"_s, m_cart.tax());
    m_rowsLayout->addWidget(footerRow(taxLabel, AppFormat::money(tax), m_rows));

    m_quote->setEnabled(hasItems);
    // Charging needs both items and the owner's permission; quoting needs only items.
    m_charge->setEnabled(hasItems && m_chargeAvailable);
    setTotal(m_cart.total());
}

// A new total during a move starts again from the figure on screen. Going from 100 to 150 and
// changed to 200 when 130 is showing, it runs from 130 to 200 without jumping.
void CartTicketFooter::setTotal(const double total)
{
    if (total == m_totalTarget && m_totalAnimation->state() != QAbstractAnimation::Running) {
        paintTotal(total);
        return;
    }
    m_totalTarget = total;
    // Stopped before the direct paint below, or a running animation would go on and overwrite the
    // new figure.
    m_totalAnimation->stop();
    // A footer that is not on screen, as during construction, gets its figure at once.
    if (AppTransitions::animationsDisabled() || !isVisible()) {
        paintTotal(total);
        return;
    }
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // Fast at first and slow towards the end, so the figure is close to its final value early.
    curve.addCubicBezierSegment(QPointF(0.16, 1.0), QPointF(0.3, 1.0), QPointF(1, 1));
    m_totalAnimation->setEasingCurve(curve);
    m_totalAnimation->setStartValue(m_totalShown);
    m_totalAnimation->setEndValue(total);
    m_totalAnimation->start();
}

void CartTicketFooter::paintTotal(const double value)
{
    // Kept for intermediate figures too, since the next animation takes its start from here.
    m_totalShown = value;
    m_total->setText(AppFormat::money(value));
}
