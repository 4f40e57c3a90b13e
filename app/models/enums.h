#pragma once

#include <optional>

#include <QString>
#include <QStringList>

// The kind of a payment; stored by index in one byte.
enum class PaymentMethod { cash, card, transfer };

// The state of a sale or a stock document; stored by index in one byte.
enum class TransactionStatus { active, cancelled, returned };

// A user's role; stored by index in one byte.
enum class UserRole { admin, supervisor, cashier };

// Bare names ("cash", "cancelled", "supervisor"), as the JSON forms and the store use them.
QString name(PaymentMethod value);
QString name(TransactionStatus value);
QString name(UserRole value);

// The names by index, for the stored schemas.
QStringList paymentMethodNames();
QStringList transactionStatusNames();
QStringList userRoleNames();

// The value whose bare name equals `name` exactly; std::nullopt when none does.
std::optional<PaymentMethod> paymentMethodFromName(const QString &name);
std::optional<TransactionStatus> transactionStatusFromName(const QString &name);
std::optional<UserRole> userRoleFromName(const QString &name);

// The value at a stored index; `fallback` when the index is no value of the enumeration.
PaymentMethod paymentMethodFromIndex(int index, PaymentMethod fallback);
TransactionStatus transactionStatusFromIndex(int index, TransactionStatus fallback);
UserRole userRoleFromIndex(int index, UserRole fallback);

// The role's label for the screens: "Administrador", "Supervisor", "Cajero".
QString displayName(UserRole role);

// Trims a payment key and maps the English keys to the business's Spanish ones; other keys come
// back trimmed. Null stays null.
std::optional<QString> normalizePaymentKey(const std::optional<QString> &key);

// "efectivo" is cash, "tarjeta" is card, every other key (null included) is transfer.
PaymentMethod paymentMethodFromKey(const std::optional<QString> &key);
