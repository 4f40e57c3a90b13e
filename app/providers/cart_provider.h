#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include "app/models/cart_item.h"
#include "app/models/customer.h"
#include "platform/core/date_time.h"
#include "platform/core/json.h"

struct Product;
struct ProductPresentation;

enum class CartDiscountType { percent, fixed };

// "percent" / "fixed": the names a snapshot stores.
QString name(CartDiscountType type);
// The type whose name equals `name` exactly; percent otherwise.
CartDiscountType cartDiscountTypeFromName(const QString &name);

// The inputs of a checkout that was closed without paying; the ticket only keeps them.
struct CartCheckoutDraft
{
    QString methodKey;
    std::map<QString, QString> amounts; // payment method key -> amount text as typed
    bool creditSale = false;
    QString downPayment;
    qint64 months = 0;
    double interestRate = 0; // a percent

    bool operator==(const CartCheckoutDraft &) const = default;
};

// The online order the ticket is charging.
struct OnlineOrderLink
{
    QString customerName;
    qint64 folio = 0;
    QString uid;

    bool operator==(const OnlineOrderLink &) const = default;
};

// The parking exit the ticket charges: the sale made from it pays that ticket.
struct ParkingExitLink
{
    QString ticketUid;
    QString placa;

    bool operator==(const ParkingExitLink &) const = default;
};

// The last addition to the ticket, for the sale screen's added badge.
struct LastAddedNotice
{
    double cantidad = 0;
    DateTime en;
    qint64 n = 0; // 1 at the first addition in the life of the ticket, then one more each time
    QString productId;

    bool operator==(const LastAddedNotice &) const = default;
};

// The named values of CartProvider::addItem.
struct CartAddItemOptions
{
    bool prescriptionRequired = false;
    double quantityToAdd = 1;
    double taxAmount = 0;
    // A line of its own even when the ticket holds the presentation: the lines of a contract's
    // charge keep each concept and price.
    bool ownLine = false;
    // A rental's deposit line: held money, kept apart from the sales in the turn's cut.
    bool deposit = false;
};

// The map form of a ticket: held tickets and quotes keep it.
using CartSnapshot = Json;

// Holds the last-added notice and tells its own listeners when it is set.
class LastAddedNotifier final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LastAddedNotifier)

public:
    explicit LastAddedNotifier(QObject *parent = nullptr) : QObject(parent) {}

    const std::optional<LastAddedNotice> &value() const { return m_value; }

signals:
    void changed();

private:
    friend class CartProvider;
    void set(LastAddedNotice notice);

    std::optional<LastAddedNotice> m_value;
    bool m_disposed = false;
};

// The open ticket of the device: its lines and the settings of the ticket as a whole. Lives in
// memory only (one per company epoch); a hold or a quote keeps it as a snapshot. Every operation
// runs at once and notifies `changed` once when it changed something.
class CartProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CartProvider)

public:
    using AddItemOptions = CartAddItemOptions;

    // Tax per unit of a restored line; none keeps the line's 0.
    using LineTax = std::function<std::optional<double>(const CartItem &line)>;

    explicit CartProvider(QObject *parent = nullptr);

    // A line's key: its presentation id, else its product id, else the empty text.
    static QString keyOf(const CartItem &line);
    // The key that the pair names: the presentation id, else the product id, else "".
    static QString keyOf(const std::optional<QString> &productId,
                         const std::optional<QString> &presentationId);
    // The first line that is not a gift and whose key equals `key`; null when none.
    const CartItem *lineFor(const QString &key) const;

    // Reading.
    const std::vector<CartItem> &items() const { return m_items; }
    // The sum of the quantities of the lines that are not promotion gifts.
    double itemCount() const;
    double subtotal() const;
    double discount() const;
    double loyaltyDiscount() const;
    // The tax added to the lines, on the part of their value the discounts leave charged.
    double tax() const;
    // What the discounts leave of the lines' value, as a share of it (1 without discounts).
    double chargedShare() const;
    double total() const;
    // The quantities of the non-gift lines whose key equals the presentation id.
    double quantityOf(const std::optional<QString> &productId,
                      const std::optional<QString> &presentationId) const;
    CartSnapshot toSnapshot() const;

    const std::optional<Customer> &selectedCustomer() const { return m_selectedCustomer; }
    const std::optional<QString> &selectedPriceListId() const { return m_selectedPriceListId; }
    const std::optional<QString> &selectedRegisterId() const { return m_selectedRegisterId; }
    CartDiscountType discountType() const { return m_discountType; }
    double discountValue() const { return m_discountValue; }
    double loyaltyDiscountValue() const { return m_loyaltyDiscountValue; }
    qint64 redeemedLoyaltyPoints() const { return m_redeemedLoyaltyPoints; }
    const QString &loyaltyRewardLabel() const { return m_loyaltyRewardLabel; }
    const std::optional<CartCheckoutDraft> &checkoutDraft() const { return m_checkoutDraft; }
    const std::optional<QString> &rentaUid() const { return m_rentaUid; }
    const std::optional<QString> &rentaFolio() const { return m_rentaFolio; }
    const QString &recetaAccion() const { return m_recetaAccion; }
    const std::optional<OnlineOrderLink> &onlineOrderLink() const { return m_onlineOrderLink; }
    const std::optional<ParkingExitLink> &parkingExit() const { return m_parkingExit; }
    // The ticket charges a contract or a parking exit: its lines are charged as they came, so
    // the till neither edits them nor adds to them.
    bool chargesFixedLines() const { return m_rentaUid.has_value() || m_parkingExit.has_value(); }
    // What the ticket charges ("la renta REN-…", "la salida de ABC-123"); empty when it charges
    // no contract or exit.
    QString fixedChargeName() const;
    // Why a product cannot be added to a ticket of fixed lines; none when it can.
    std::optional<QString> addRefusal() const;
    LastAddedNotifier &lastAdded() { return *m_lastAdded; }
    const LastAddedNotifier &lastAdded() const { return *m_lastAdded; }

    // Prescriptions: the prescription lines are the non-gift lines that require one.
    std::vector<CartItem> prescriptionItems() const;
    bool hasPrescriptionItems() const;
    std::optional<QString> selectedDoctorId() const;
    std::optional<QString> selectedDoctorName() const;
    std::optional<QString> prescriptionNumber() const;
    bool requiereRecetaAccion(const std::vector<Product> &products) const;
    bool isPrescriptionComplete(const std::vector<Product> &products) const;

    // Lines.
    // Merges into the line of the presentation (its price and tax stay) or appends a line;
    // publishes a last-added notice.
    void addItem(const Product &product, const ProductPresentation &presentation, double unitPrice,
                 AddItemOptions options = {});
    void updateItemPricing(const std::optional<QString> &productId,
                           const std::optional<QString> &presentationId, double taxAmount,
                           double productPrice);
    // 0 or less removes the line.
    void updateQuantity(const std::optional<QString> &productId,
                        const std::optional<QString> &presentationId, double quantity);
    // Removes every non-gift line of the key; notifies also when none was removed.
    void removeItem(const std::optional<QString> &productId,
                    const std::optional<QString> &presentationId);
    void replacePromoGifts(std::vector<CartItem> gifts);
    void cargarPedidoEnLinea(const QString &customerName, std::optional<Customer> customer,
                             qint64 folio, std::vector<CartItem> lines, const QString &orderUid);
    // Lines keep the snapshot's prices; `lineTax` (when given) sets each restored line's tax per
    // unit, which a snapshot does not carry. Never throws and never half-restores: a value of
    // another kind than expected reads as its key's default.
    void restoreFromSnapshot(const CartSnapshot &snapshot, std::optional<Customer> customer,
                             const LineTax &lineTax = {});
    void clear();

    // Ticket settings.
    void setCustomer(std::optional<Customer> customer);
    void setSelectedRegister(std::optional<QString> uid);
    void setRental(std::optional<QString> uid, std::optional<QString> folio);
    void setParkingExit(std::optional<ParkingExitLink> link);
    void saveCheckoutDraft(std::optional<CartCheckoutDraft> draft);
    void setDiscount(CartDiscountType type, double value);
    void clearDiscount();
    void applyLoyaltyReward(const QString &label, qint64 points, double value);
    void clearLoyaltyReward();
    void setRecetaAccion(const QString &text);
    void setPrescriptionData(const QString &doctorId, const QString &doctorName,
                             const QString &prescriptionNumber);
    void clearPrescriptionData();

    // Nothing is notified afterwards.
    void dispose();

signals:
    void changed();

private:
    void notify();
    CartItem *mutableLineFor(const QString &key);
    void clearState();

    std::vector<CartItem> m_items;
    std::optional<Customer> m_selectedCustomer;
    std::optional<QString> m_selectedPriceListId;
    std::optional<QString> m_selectedRegisterId;
    CartDiscountType m_discountType = CartDiscountType::percent;
    double m_discountValue = 0;
    double m_loyaltyDiscountValue = 0;
    qint64 m_redeemedLoyaltyPoints = 0;
    QString m_loyaltyRewardLabel;
    std::optional<CartCheckoutDraft> m_checkoutDraft;
    std::optional<QString> m_rentaUid;
    std::optional<QString> m_rentaFolio;
    QString m_recetaAccion;
    std::optional<OnlineOrderLink> m_onlineOrderLink;
    std::optional<ParkingExitLink> m_parkingExit;
    LastAddedNotifier *m_lastAdded = nullptr;
    bool m_disposed = false;
};
