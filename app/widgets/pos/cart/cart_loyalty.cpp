/*
 * Turns the points of the ticket's customer and the loyalty settings into a tappable block and a
 * sheet of rewards to redeem. The block is built from a snapshot: loyaltyOffersRewards decides
 * once whether a tap does anything, and the modal builds a new block when its providers change. A
 * tap starts _openLoyaltyRewards through posguard, which gathers the choices that apply and shows
 * one button per choice. The chosen button hands label, points and value to the cart, which holds
 * the applied reward; nothing is kept here.
 */
#include "app/widgets/pos/cart/cart_loyalty.h"

#include <cmath>
#include <functional>

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/models/customer.h"
#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/providers/loyalty_provider.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_icon_view.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/pos/cart/cart_modal.h"
#include "app/widgets/pos/cart/cart_widgets.h"
#include "app/widgets/pos/pos_guard.h"

using namespace Qt::StringLiterals;

namespace {

// For texts only: 12.5 reads "13", while the discount itself is worked out from the unrounded
// percent.
QString loyaltyWholePercent(const double percent)
{
    return QString::number(std::llround(percent));
}

// One button of the rewards sheet: what the button shows, and what goes to the cart when it is
// clicked. `points` stays 0 for a reward that costs none.
struct LoyaltyRewardChoice
{
    QString buttonText;
    AppIconName icon;
    QString label;
    qint64 points = 0;
    // The value at the moment of applying.
    std::function<double()> value;
};

} // namespace

double _resolveCheapestUnitPrice(const CartProvider &cart)
{
    // 0 also means "none found yet", which works because prices of 0 or less are skipped below.
    // Prices 0, 35, 20 and 50 give 35, then 20, and 20 stays.
    double cheapest = 0;
    for (const CartItem &line : cart.items()) {
        // A line without a price counts as 0 and so never becomes the cheapest.
        const double price = line.productPrice.value_or(0);
        if (price > 0 && (cheapest == 0 || price < cheapest))
            cheapest = price;
    }
    return cheapest;
}

bool loyaltyExclusiveRule(const LoyaltyProvider &loyalty, const Customer &customer)
{
    // Reaching the minimum exactly is enough. The percent must be above 0, or the rule would offer
    // a discount worth nothing.
    return loyalty.enabled() && loyalty.exclusiveDiscountEnabled() &&
           loyalty.exclusiveDiscountPercent() > 0 &&
           customer.totalPurchases >= loyalty.exclusiveMinPurchases();
}

bool loyaltyOffersRewards(const LoyaltyProvider &loyalty, const Customer &customer,
                          const CartProvider &cart)
{
    if (!loyalty.enabled())
        return false;
    // One reward is enough. The exclusive discount looks at past purchases and needs no points;
    // the other two need at least their cost in points, and a free product also needs a line on
    // the ticket.
    return loyaltyExclusiveRule(loyalty, customer) ||
           (loyalty.discountRewardEnabled() &&
            customer.loyaltyPoints >= loyalty.discountRewardPoints()) ||
           (loyalty.freeProductRewardEnabled() &&
            customer.loyaltyPoints >= loyalty.freeProductRewardPoints() && !cart.items().empty());
}

QWidget *buildLoyaltySection(CartModal &modal, QWidget *parent)
{
    CartProvider &cart = modal.state().cart();
    const LoyaltyProvider &loyalty = modal.state().loyalty();
    // A copy. Without a customer a default one stands in, so the block can still be built.
    const Customer customer = cart.selectedCustomer().value_or(Customer());
    const bool offers = loyaltyOffersRewards(loyalty, customer, cart);

    auto *box = new CartTapBox(parent);
    box->setObjectName(u"loyaltyBox"_s);
    box->row()->addWidget(new KitIconView(AppIconName::loyalty, 22, &AppColors::foreground, box));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *points = new KitLabel(u"Puntos disponibles: "_s + QString::number(customer.loyaltyPoints),
                                &AppTextTheme::labelLarge, nullptr, box);
    points->setObjectName(u"loyaltyPoints"_s);
    auto *hint = new KitLabel(offers ? u"Ver beneficios disponibles"_s
                                     : u"Aún no hay beneficios para canjear"_s,
                              &AppTextTheme::bodySmall, &AppColors::mutedForeground, box);
    hint->setObjectName(u"loyaltyHint"_s);
    texts->addWidget(points);
    texts->addWidget(hint);
    box->row()->addLayout(texts, 1);
    // An applied reward puts a remove button where the chevron would be. Its click is separate
    // from the box's own, so removing a reward does not open the sheet.
    if (cart.loyaltyDiscount() > 0) {
        auto *remove = kitIconButton(AppIconName::close, 18, u"Quitar beneficio"_s,
                                     &AppColors::mutedForeground, box);
        remove->setObjectName(u"removeReward"_s);
        QObject::connect(remove, &QToolButton::clicked, box,
                         [target = &cart] { target->clearLoyaltyReward(); });
        box->row()->addWidget(remove);
    } else {
        box->row()->addWidget(
            new KitIconView(AppIconName::chevronRight, 20, &AppColors::mutedForeground, box));
    }
    // Not disabled as a whole: its "Quitar beneficio" must work whatever it offers.
    box->setProperty("offersRewards", offers);
    box->setCursor(offers ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The click may come when the modal is already gone, so it is held weakly and tested before
    // use.
    QPointer<CartModal> shown(&modal);
    QObject::connect(box, &QAbstractButton::clicked, box, [shown, offers] {
        if (shown && offers)
            posguard::guard(shown, _openLoyaltyRewards(*shown), u"Fidelización"_s);
    });
    return box;
}

// Expects loyalty to be switched on: the two points rewards below do not test enabled() again, the
// tap reaches here only when `offers` was true.
QCoro::Task<void> _openLoyaltyRewards(CartModal &modal)
{
    CartProvider &cart = modal.state().cart();
    const LoyaltyProvider &loyalty = modal.state().loyalty();
    const std::optional<Customer> customer = cart.selectedCustomer();
    if (!customer)
        co_return;
    // Fixed when the sheet opens: a free product is worth the lowest unit price, so lines at 80
    // and 35 make it worth 35.
    const double cheapest = _resolveCheapestUnitPrice(cart);
    std::vector<LoyaltyRewardChoice> choices;
    if (loyalty.discountRewardEnabled() &&
        customer->loyaltyPoints >= loyalty.discountRewardPoints() &&
        loyalty.discountRewardAmount() > 0) {
        const double amount = loyalty.discountRewardAmount();
        choices.push_back({u"Canjear "_s + QString::number(loyalty.discountRewardPoints()) +
                               u" pts por "_s + AppFormat::money(amount),
                           AppIconName::tag, u"Descuento por puntos"_s,
                           loyalty.discountRewardPoints(), [amount] { return amount; }});
    }
    // Without a priced line the free product would be worth 0, so it is not offered.
    if (loyalty.freeProductRewardEnabled() &&
        customer->loyaltyPoints >= loyalty.freeProductRewardPoints() && cheapest > 0) {
        choices.push_back({u"Canjear "_s + QString::number(loyalty.freeProductRewardPoints()) +
                               u" pts por producto gratis"_s,
                           AppIconName::gift, u"Producto gratis por puntos"_s,
                           loyalty.freeProductRewardPoints(), [cheapest] { return cheapest; }});
    }
    // Costs no points, and its value is read at the click, not now: 10 percent of a subtotal of
    // 200 gives 20, and a subtotal that has changed by then gives another amount. The cart pointer
    // is used only after the button has found the modal still there.
    if (loyaltyExclusiveRule(loyalty, *customer)) {
        const double percent = loyalty.exclusiveDiscountPercent();
        CartProvider *target = &cart;
        choices.push_back(
            {u"Aplicar descuento exclusivo "_s + loyaltyWholePercent(percent) + u"%"_s,
             AppIconName::loyalty,
             u"Descuento exclusivo "_s + loyaltyWholePercent(percent) + u"%"_s, 0,
             [target, percent] { return target->subtotal() * percent / 100; }});
    }
    // No choice, no sheet: an empty one would only have to be closed again.
    if (choices.empty())
        co_return;

    QPointer<CartModal> shown(&modal);
    EntitySheetOptions options;
    options.description = u"Puntos actuales: "_s + QString::number(customer->loyaltyPoints);
    // The builder keeps its own copy of the choices, and each button below copies its choice in
    // turn, so no button points into a list that may be gone.
    QCoro::Task<QVariant> sheet = showEntitySheet(
        &modal, u"Canjear fidelización"_s,
        [choices, shown](AppOverlay &overlay) -> QWidget * {
            auto *content = new QWidget;
            auto *column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(8);
            for (const LoyaltyRewardChoice &choice : choices) {
                auto *button = kitButton(choice.buttonText, KitButtonVariant::outlined, content);
                button->setObjectName(u"rewardButton"_s);
                button->setIcon(AppIcons::icon(choice.icon));
                QObject::connect(button, &QPushButton::clicked, &overlay,
                                 [choice, shown, host = &overlay] {
                                     if (shown)
                                         shown->state().cart().applyLoyaltyReward(
                                             choice.label, choice.points, choice.value());
                                     // The sheet closes whether or not the reward could be
                                     // applied. The result is not read below; the cart already
                                     // holds the outcome.
                                     host->finish(true);
                                 });
                column->addWidget(button);
            }
            return content;
        },
        options);
    co_await std::move(sheet);
}
