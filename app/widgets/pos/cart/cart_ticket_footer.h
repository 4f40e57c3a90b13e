#pragma once

#include <functional>
#include <utility>

#include <QString>
#include <QWidget>

class CartProvider;
class KitLabel;
class QPushButton;
class QVariantAnimation;
class QVBoxLayout;

// 10 -> "10", 12.5 -> "12.50": no decimals for a whole number, else two.
QString formatPercent(double value);

// The totals under the ticket: subtotal, the ticket discount with its link, the loyalty reward,
// taxes, the total (moving to each new value) and the "Cotizar" and "Cobrar" buttons.
class CartTicketFooter final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CartTicketFooter)

public:
    CartTicketFooter(CartProvider &cart, std::function<void()> onDiscount,
                     std::function<void()> onQuote, std::function<void()> onCharge,
                     QWidget *parent = nullptr);

    // The taxes row as the receipt will print it: its label and amount. Without one the row
    // shows the tax the ticket adds.
    using TaxLine = std::function<std::pair<QString, double>()>;
    void setTaxLine(TaxLine taxLine);

    // Reads the ticket again.
    void refresh();
    // "Cobrar" needs somewhere to go; without it the button stays disabled.
    void setChargeAvailable(bool available);

    QPushButton *quoteButton() const { return m_quote; }
    QPushButton *chargeButton() const { return m_charge; }
    // The total as shown at the end of its movement.
    double totalShown() const { return m_totalTarget; }
    KitLabel *totalLabel() const { return m_total; }

private:
    void setTotal(double total);
    void paintTotal(double value);

    CartProvider &m_cart;
    std::function<void()> m_onDiscount;
    TaxLine m_taxLine;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    KitLabel *m_total = nullptr;
    QPushButton *m_quote = nullptr;
    QPushButton *m_charge = nullptr;
    QVariantAnimation *m_totalAnimation = nullptr;
    double m_totalShown = 0;
    double m_totalTarget = 0;
    bool m_chargeAvailable = false;
};
