/*
 * Holds the ticket being built: its lines, customer, discounts, loyalty reward, prescription data
 * and links to a rental, parking exit or online order. Amounts are not stored but computed from
 * the lines at each call, in the order subtotal, discount, loyalty discount, tax, total. Changes
 * go through methods that update the state first and then call notify(), in most cases after
 * checking that something really differs. Promotional gifts share the line list with paid lines
 * but are skipped by key lookups, and are replaced as a group. A snapshot carries the ticket out
 * as JSON and back in.
 */
#include "app/providers/cart_provider.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/models/record_json.h"
#include "app/models/sale.h"
#include "app/providers/pos/snapshot_reading.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace {

// Money entered by hand: negative or not a number counts as nothing.
double cartNonNegative(const double value)
{
    // The comparison is also false for NaN, which therefore becomes 0 without a separate test.
    return value > 0 ? value : 0.0;
}

// None stays none, while blank text becomes a present but empty string.
std::optional<QString> cartTrimmedOrEmpty(const std::optional<QString> &value)
{
    return value ? std::optional(value->trimmed()) : std::nullopt;
}

} // namespace

QString name(const CartDiscountType type)
{
    return type == CartDiscountType::fixed ? u"fixed"_s : u"percent"_s;
}

// Any name other than "fixed", the empty one included, reads as percent.
CartDiscountType cartDiscountTypeFromName(const QString &name)
{
    return name == u"fixed"_s ? CartDiscountType::fixed : CartDiscountType::percent;
}

// The value is stored even after disposal; only the signal is held back.
void LastAddedNotifier::set(LastAddedNotice notice)
{
    m_value = std::move(notice);
    if (!m_disposed)
        emit changed();
}

CartProvider::CartProvider(QObject *parent)
    : QObject(parent), m_lastAdded(new LastAddedNotifier(this))
{}

QString CartProvider::keyOf(const CartItem &line)
{
    return keyOf(line.productId, line.presentationId);
}

// The presentation identifies a line and the product id is used only without one, so two
// presentations of one product are separate lines. With neither id the key is empty.
QString CartProvider::keyOf(const std::optional<QString> &productId,
                            const std::optional<QString> &presentationId)
{
    if (presentationId)
        return *presentationId;
    return productId.value_or(QString());
}

// Gifts are never found, so a gift of a presentation also being sold cannot be edited in place of
// the paid line. When several lines share a key the first wins. The pointer leads into m_items and
// is void once lines are added or removed.
const CartItem *CartProvider::lineFor(const QString &key) const
{
    for (const CartItem &item : m_items) {
        if (!item.isPromoGift && keyOf(item) == key)
            return &item;
    }
    return nullptr;
}

CartItem *CartProvider::mutableLineFor(const QString &key)
{
    // Casting const away is allowed here because this method is not const, so the line belongs to
    // a modifiable list.
    return const_cast<CartItem *>(std::as_const(*this).lineFor(key));
}

double CartProvider::itemCount() const
{
    double count = 0;
    for (const CartItem &item : m_items) {
        if (!item.isPromoGift)
            count += item.quantity;
    }
    return count;
}

double CartProvider::subtotal() const
{
    double sum = 0;
    for (const CartItem &item : m_items)
        sum += item.productPrice.value_or(0) * item.quantity;
    return sum;
}

// Never more than the subtotal when that is positive. On a subtotal of 200, 10 percent gives 20
// and 150 percent is held to 200; a fixed 250 also gives 200. The negated test makes NaN count as
// no discount.
double CartProvider::discount() const
{
    const double v = m_discountValue;
    if (!(v > 0))
        return 0;
    const double sub = subtotal();
    if (m_discountType == CartDiscountType::percent)
        return sub * std::clamp(v, 0.0, 100.0) / 100;
    // std::clamp needs an upper bound not below the lower one, hence the floor of 0 for a negative
    // subtotal.
    return std::clamp(v, 0.0, std::max(sub, 0.0));
}

// Limited to what the ticket discount leaves: with a subtotal of 200 and a discount of 20, a
// reward worth 300 takes off 180. Together the two cannot push a positive subtotal below zero.
double CartProvider::loyaltyDiscount() const
{
    const double w = m_loyaltyDiscountValue;
    if (!(w > 0))
        return 0;
    return std::clamp(w, 0.0, std::max(subtotal() - discount(), 0.0));
}

// taxAmount is the tax of one unit at the undiscounted price, so it is multiplied by the quantity
// and then scaled for the ticket's discounts.
double CartProvider::tax() const
{
    double sum = 0;
    for (const CartItem &item : m_items)
        sum += item.taxAmount.value_or(0) * item.quantity;
    // Tax is owed on what is charged: the ticket's discounts lower its base by their share.
    return sum * chargedShare();
}

double CartProvider::chargedShare() const
{
    return chargedShareOf(subtotal(), discount() + loyaltyDiscount());
}

// Tax is added on top, so productPrice has to be the price before tax.
double CartProvider::total() const
{
    return subtotal() - discount() - loyaltyDiscount() + tax();
}

double CartProvider::quantityOf(const std::optional<QString> &,
                                const std::optional<QString> &presentationId) const
{
    const QString key = presentationId.value_or(QString());
    double sum = 0;
    // Adds up all matching paid lines, since addItem with ownLine can leave several with the same
    // key.
    for (const CartItem &item : m_items) {
        if (!item.isPromoGift && keyOf(item) == key)
            sum += item.quantity;
    }
    return sum;
}

// The customer is written as a uid only, so whoever restores the snapshot must look the customer
// up and pass it in. The parking exit is not written, and restoring clears it.
CartSnapshot CartProvider::toSnapshot() const
{
    using recordjson::textOrNull;
    Json lines = Json::array();
    for (const CartItem &item : m_items)
        lines.push_back(item.toJson());
    CartSnapshot out = Json::object();
    out["items"] = std::move(lines);
    out["selectedCustomerId"] =
        m_selectedCustomer ? json::fromQString(m_selectedCustomer->uid) : Json(nullptr);
    out["selectedPriceListId"] = textOrNull(m_selectedPriceListId);
    out["selectedRegisterId"] = textOrNull(m_selectedRegisterId);
    out["discountType"] = json::fromQString(name(m_discountType));
    out["discountValue"] = m_discountValue;
    out["loyaltyDiscountValue"] = m_loyaltyDiscountValue;
    out["redeemedLoyaltyPoints"] = m_redeemedLoyaltyPoints;
    out["loyaltyRewardLabel"] = json::fromQString(m_loyaltyRewardLabel);
    out["rentaUid"] = textOrNull(m_rentaUid);
    out["rentaFolio"] = textOrNull(m_rentaFolio);
    return out;
}

std::vector<CartItem> CartProvider::prescriptionItems() const
{
    std::vector<CartItem> out;
    for (const CartItem &item : m_items) {
        if (!item.isPromoGift && item.prescriptionRequired)
            out.push_back(item);
    }
    return out;
}

bool CartProvider::hasPrescriptionItems() const
{
    return std::any_of(m_items.begin(), m_items.end(), [](const CartItem &item) {
        return !item.isPromoGift && item.prescriptionRequired;
    });
}

// The first prescription line answers for the ticket, because setPrescriptionData writes the same
// doctor and number to every such line.
std::optional<QString> CartProvider::selectedDoctorId() const
{
    for (const CartItem &item : m_items) {
        if (!item.isPromoGift && item.prescriptionRequired)
            return item.doctorId;
    }
    return std::nullopt;
}

std::optional<QString> CartProvider::selectedDoctorName() const
{
    for (const CartItem &item : m_items) {
        if (!item.isPromoGift && item.prescriptionRequired)
            return item.doctorName;
    }
    return std::nullopt;
}

std::optional<QString> CartProvider::prescriptionNumber() const
{
    for (const CartItem &item : m_items) {
        if (!item.isPromoGift && item.prescriptionRequired)
            return item.prescriptionNumber;
    }
    return std::nullopt;
}

// Looks at the health classification of the given products, not at the lines' own
// prescriptionRequired flag; a product absent from `products` counts as unclassified.
bool CartProvider::requiereRecetaAccion(const std::vector<Product> &products) const
{
    std::set<QString> classified;
    for (const Product &product : products) {
        if (!product.detail->clasificacionSanitaria.isEmpty())
            classified.insert(product.uid);
    }
    if (classified.empty())
        return false;
    return std::any_of(m_items.begin(), m_items.end(), [&](const CartItem &item) {
        return !item.isPromoGift && item.productId && classified.count(*item.productId) > 0;
    });
}

bool CartProvider::isPrescriptionComplete(const std::vector<Product> &products) const
{
    const auto first = std::find_if(m_items.begin(), m_items.end(), [](const CartItem &item) {
        return !item.isPromoGift && item.prescriptionRequired;
    });
    // With no prescription line there is nothing to fill in, and `products` is not consulted.
    if (first == m_items.end())
        return true;
    // setPrescriptionData can store empty strings, so a present value is not enough; it must hold
    // visible text.
    if (first->doctorName.value_or(QString()).trimmed().isEmpty() ||
        first->prescriptionNumber.value_or(QString()).trimmed().isEmpty())
        return false;
    return !requiereRecetaAccion(products) || !m_recetaAccion.isEmpty();
}

void CartProvider::addItem(const Product &product, const ProductPresentation &presentation,
                           const double unitPrice, const AddItemOptions options)
{
    // A merged line keeps the price, tax and deposit mark it already had; `unitPrice` and
    // `options.taxAmount` are used only for a new line. With ownLine the search is skipped and a
    // separate line is always appended.
    if (CartItem *line = options.ownLine ? nullptr : mutableLineFor(presentation.uid)) {
        // The callers reprice the line for its new quantity right after.
        line->quantity += options.quantityToAdd;
        // Once a line needs a prescription, later additions cannot lift that.
        line->prescriptionRequired = line->prescriptionRequired || options.prescriptionRequired;
    } else {
        CartItem item;
        item.productId = product.uid;
        item.presentationId = presentation.uid;
        item.productName = product.name;
        item.productPrice = unitPrice;
        item.productImage = product.image;
        item.taxAmount = options.taxAmount;
        item.isPromoGift = false;
        item.prescriptionRequired = options.prescriptionRequired;
        item.quantity = options.quantityToAdd;
        item.factorConversion = presentation.factorConversion;
        item.unitSymbol = presentation.unitSymbol;
        item.isBulk = presentation.isBulk;
        item.isDeposit = options.deposit;
        m_items.push_back(std::move(item));
    }
    // The count rises with each addition, so adding the same product and quantity twice still
    // gives two distinct notices. `previous` refers to the value that set() replaces, and it is
    // read while the new notice is being built, before the replacement.
    const auto &previous = m_lastAdded->value();
    m_lastAdded->set(LastAddedNotice{options.quantityToAdd, DateTime::now(),
                                     previous ? previous->n + 1 : 1, product.uid});
    notify();
}

void CartProvider::updateItemPricing(const std::optional<QString> &productId,
                                     const std::optional<QString> &presentationId,
                                     const double taxAmount, const double productPrice)
{
    CartItem *line = mutableLineFor(keyOf(productId, presentationId));
    if (!line)
        return;
    // An unchanged price and tax send no signal, so listeners that reprice on changed() do not set
    // off an endless round.
    if (line->taxAmount == taxAmount && line->productPrice == productPrice)
        return;
    line->taxAmount = taxAmount;
    line->productPrice = productPrice;
    notify();
}

void CartProvider::updateQuantity(const std::optional<QString> &productId,
                                  const std::optional<QString> &presentationId,
                                  const double quantity)
{
    CartItem *line = mutableLineFor(keyOf(productId, presentationId));
    if (!line)
        return;
    if (quantity <= 0) {
        // The lines are contiguous, so the distance from data() is the line's index. `line` must
        // not be used after the erase.
        m_items.erase(m_items.begin() + (line - m_items.data()));
    } else {
        if (line->quantity == quantity)
            return;
        line->quantity = quantity;
    }
    notify();
}

void CartProvider::removeItem(const std::optional<QString> &productId,
                              const std::optional<QString> &presentationId)
{
    const QString key = keyOf(productId, presentationId);
    // Removes every paid line with the key, whereas updateQuantity with zero removes only the
    // first.
    std::erase_if(m_items,
                  [&](const CartItem &item) { return !item.isPromoGift && keyOf(item) == key; });
    notify();
}

// Paid lines keep their order and the gifts go after them. Each gift must arrive with isPromoGift
// set, or the next call would keep it as a paid line.
void CartProvider::replacePromoGifts(std::vector<CartItem> gifts)
{
    std::vector<CartItem> next;
    next.reserve(m_items.size() + gifts.size());
    for (const CartItem &item : m_items) {
        if (!item.isPromoGift)
            next.push_back(item);
    }
    for (CartItem &gift : gifts)
        next.push_back(std::move(gift));
    // Gifts are rebuilt after every addition; an unchanged rebuild repaints nothing.
    if (next == m_items)
        return;
    m_items = std::move(next);
    notify();
}

void CartProvider::cargarPedidoEnLinea(const QString &customerName,
                                       std::optional<Customer> customer, const qint64 folio,
                                       std::vector<CartItem> lines, const QString &orderUid)
{
    // clearState rather than clear(), so that listeners get one signal with the order loaded and
    // not an earlier one for an empty cart.
    clearState();
    m_items = std::move(lines);
    m_selectedCustomer = std::move(customer);
    m_onlineOrderLink = OnlineOrderLink{customerName, folio, orderUid};
    notify();
}

void CartProvider::restoreFromSnapshot(const CartSnapshot &snapshot,
                                       std::optional<Customer> customer, const LineTax &lineTax)
{
    namespace read = snapshotread;
    // Lines are built apart and moved in below, so `lineTax` runs while the cart still holds its
    // former content. Entries that are not objects are skipped, and a missing list gives an empty
    // cart.
    std::vector<CartItem> lines;
    if (const Json *list = read::at(snapshot, "items"); list && list->is_array()) {
        for (const Json &element : *list) {
            if (!element.is_object())
                continue;
            CartItem item = read::line(element);
            // A deposit is money held, never taxed.
            if (lineTax && !item.isDeposit) {
                if (const auto tax = lineTax(item))
                    item.taxAmount = *tax;
            }
            lines.push_back(std::move(item));
        }
    }
    auto trimmed = [](std::optional<QString> value) { return cartTrimmedOrEmpty(value); };
    const Json *type = read::at(snapshot, "discountType");
    const Json *label = read::at(snapshot, "loyaltyRewardLabel");

    m_items = std::move(lines);
    m_selectedCustomer = std::move(customer);
    m_selectedPriceListId = trimmed(read::id(read::at(snapshot, "selectedPriceListId")));
    m_selectedRegisterId = trimmed(read::id(read::at(snapshot, "selectedRegisterId")));
    // A missing type becomes an empty name, which reads as percent.
    m_discountType = cartDiscountTypeFromName(type ? json::textForm(*type) : QString());
    // Numbers are taken as saved, without the check setDiscount makes; discount() and
    // loyaltyDiscount() treat anything not above zero as no discount.
    m_discountValue = read::number(read::at(snapshot, "discountValue")).value_or(0.0);
    m_loyaltyDiscountValue = read::number(read::at(snapshot, "loyaltyDiscountValue")).value_or(0.0);
    m_redeemedLoyaltyPoints =
        read::integer(read::at(snapshot, "redeemedLoyaltyPoints")).value_or(0);
    m_loyaltyRewardLabel = label ? shownText(json::textForm(*label).trimmed()) : QString();
    m_rentaUid = read::id(read::at(snapshot, "rentaUid"));
    m_rentaFolio = shownText(read::text(read::at(snapshot, "rentaFolio")));
    m_parkingExit.reset();
    notify();
}

// Sends no signal, so callers can go on filling the cart before they notify. The selected register
// and the discount type survive; the type has no effect while the value is 0.
void CartProvider::clearState()
{
    m_items.clear();
    m_selectedCustomer.reset();
    m_selectedPriceListId.reset();
    m_discountValue = 0;
    m_loyaltyDiscountValue = 0;
    m_redeemedLoyaltyPoints = 0;
    m_loyaltyRewardLabel.clear();
    m_checkoutDraft.reset();
    m_rentaUid.reset();
    m_rentaFolio.reset();
    m_recetaAccion.clear();
    m_onlineOrderLink.reset();
    m_parkingExit.reset();
}

void CartProvider::clear()
{
    clearState();
    notify();
}

void CartProvider::setCustomer(std::optional<Customer> customer)
{
    const auto uidOf = [](const std::optional<Customer> &c) {
        return c ? std::optional(c->uid) : std::nullopt;
    };
    if (customer == m_selectedCustomer)
        return;
    // A reward belongs to one customer, so changing, adding or removing the customer drops it. New
    // data under the same uid, such as an edited name, keeps the reward.
    if (uidOf(customer) != uidOf(m_selectedCustomer)) {
        m_loyaltyDiscountValue = 0;
        m_redeemedLoyaltyPoints = 0;
        m_loyaltyRewardLabel.clear();
    }
    m_selectedCustomer = std::move(customer);
    notify();
}

void CartProvider::setSelectedRegister(std::optional<QString> uid)
{
    if (uid == m_selectedRegisterId)
        return;
    m_selectedRegisterId = std::move(uid);
    notify();
}

void CartProvider::setRental(std::optional<QString> uid, std::optional<QString> folio)
{
    if (uid == m_rentaUid && folio == m_rentaFolio)
        return;
    m_rentaUid = std::move(uid);
    m_rentaFolio = std::move(folio);
    notify();
}

// A rental takes precedence over a parking exit, and is named by its uid when it has no folio:
// folio "R-7" gives "la renta R-7". Empty when neither is set.
QString CartProvider::fixedChargeName() const
{
    if (m_rentaUid)
        return u"la renta "_s + m_rentaFolio.value_or(*m_rentaUid);
    if (m_parkingExit)
        return u"la salida de "_s + m_parkingExit->placa;
    return {};
}

// None means that products may be added. addItem does not ask this itself, so its callers have to
// check first.
std::optional<QString> CartProvider::addRefusal() const
{
    if (!chargesFixedLines())
        return std::nullopt;
    return u"Este ticket cobra "_s + fixedChargeName() +
           u". Cóbralo o vacíalo antes de agregar productos."_s;
}

void CartProvider::setParkingExit(std::optional<ParkingExitLink> link)
{
    if (link == m_parkingExit)
        return;
    m_parkingExit = std::move(link);
    notify();
}

void CartProvider::saveCheckoutDraft(std::optional<CartCheckoutDraft> draft)
{
    if (draft == m_checkoutDraft)
        return;
    m_checkoutDraft = std::move(draft);
    notify();
}

void CartProvider::setDiscount(const CartDiscountType type, const double value)
{
    // Cleaned before the comparison, so entering -5 where the discount is already 0 with the same
    // type changes nothing.
    const double stored = cartNonNegative(value);
    if (type == m_discountType && stored == m_discountValue)
        return;
    m_discountType = type;
    m_discountValue = stored;
    notify();
}

void CartProvider::clearDiscount()
{
    if (m_discountValue == 0)
        return;
    // The type stays as chosen, since a value of 0 already means no discount.
    m_discountValue = 0;
    notify();
}

void CartProvider::applyLoyaltyReward(const QString &label, const qint64 points, const double value)
{
    // Both figures are floored at zero before the comparison, so what is stored is never negative.
    const qint64 storedPoints = std::max<qint64>(points, 0);
    const double storedValue = cartNonNegative(value);
    if (label == m_loyaltyRewardLabel && storedPoints == m_redeemedLoyaltyPoints &&
        storedValue == m_loyaltyDiscountValue)
        return;
    m_loyaltyRewardLabel = label;
    m_redeemedLoyaltyPoints = storedPoints;
    m_loyaltyDiscountValue = storedValue;
    notify();
}

void CartProvider::clearLoyaltyReward()
{
    // Goes through the same comparison, so clearing when there is no reward sends no signal.
    applyLoyaltyReward(QString(), 0, 0);
}

void CartProvider::setRecetaAccion(const QString &text)
{
    if (text == m_recetaAccion)
        return;
    m_recetaAccion = text;
    notify();
}

void CartProvider::setPrescriptionData(const QString &doctorId, const QString &doctorName,
                                       const QString &prescriptionNumber)
{
    // Blank input is stored as an empty string, not as none; clearPrescriptionData is what returns
    // the fields to none.
    const std::optional<QString> id = doctorId.trimmed();
    const std::optional<QString> doctor = doctorName.trimmed();
    const std::optional<QString> number = prescriptionNumber.trimmed();
    bool changedAny = false;
    for (CartItem &item : m_items) {
        if (item.isPromoGift || !item.prescriptionRequired)
            continue;
        if (item.doctorId == id && item.doctorName == doctor && item.prescriptionNumber == number)
            continue;
        item.doctorId = id;
        item.doctorName = doctor;
        item.prescriptionNumber = number;
        changedAny = true;
    }
    // One signal for the whole pass, however many lines were filled, and none if they already held
    // this data.
    if (changedAny)
        notify();
}

void CartProvider::clearPrescriptionData()
{
    bool changedAny = false;
    for (CartItem &item : m_items) {
        if (item.isPromoGift || !item.prescriptionRequired)
            continue;
        if (!item.doctorId && !item.doctorName && !item.prescriptionNumber)
            continue;
        item.doctorId.reset();
        item.doctorName.reset();
        item.prescriptionNumber.reset();
        changedAny = true;
    }
    if (changedAny)
        notify();
}

// Silences the cart and its last-added notifier for good. The state can still be read and changed
// afterwards, but no signal follows.
void CartProvider::dispose()
{
    m_lastAdded->m_disposed = true;
    m_disposed = true;
}

// The cart's own changed() is sent only from here, which is what lets dispose() silence it with
// one flag. Call it after the state is complete, since directly connected listeners read the cart
// during the call.
void CartProvider::notify()
{
    if (!m_disposed)
        emit changed();
}
