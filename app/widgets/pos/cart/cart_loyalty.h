#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class CartModal;
class CartProvider;
class LoyaltyProvider;
class QWidget;
struct Customer;

// The lowest unit price above 0 among the ticket's lines, gifts included; 0 when none.
double _resolveCheapestUnitPrice(const CartProvider &cart);
// The exclusive discount applies to this customer.
bool loyaltyExclusiveRule(const LoyaltyProvider &loyalty, const Customer &customer);
// The loyalty block has something to offer to the ticket's customer.
bool loyaltyOffersRewards(const LoyaltyProvider &loyalty, const Customer &customer,
                          const CartProvider &cart);

// The loyalty block of the ticket's customer.
QWidget *buildLoyaltySection(CartModal &modal, QWidget *parent);
// The rewards sheet ("Canjear fidelización"); opens nothing when no reward applies.
QCoro::Task<void> _openLoyaltyRewards(CartModal &modal);
