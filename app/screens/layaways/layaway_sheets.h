#pragma once

#include <optional>
#include <vector>

#include <QList>
#include <QString>
#include <QWidget>

#include "app/widgets/ui/app_badge_variant.h"
#include "platform/core/json.h"

class AppSelect;
class QLineEdit;
struct EnterprisePaymentMethod;

// What the layaways screen reads of the server's layaway maps, and the contents of its sheets.
namespace layaways {

struct Option
{
    QString key;
    QString label;
};

// The state filters, in their order ("vigente" first).
const QList<Option> &stateFilters();
QString stateFilterLabel(const QString &key);
// The refund destinations of a cancellation ("efectivo" first).
const QList<Option> &refundDestinations();

struct Badge
{
    QString text;
    AppBadgeVariant variant;
};
// "Por vencer" whenever the layaway says so, else by its state.
Badge badge(const Json &layaway);
// The value's text as an ISO-8601 date, in the short date format; empty when it is not one.
QString fecha(const Json *value);
// The text under `key` (a number as its text form); empty when absent.
QString text(const Json &map, const char *key);
// The "nombre" of its "cliente"; empty when none.
QString customerName(const Json &layaway);
// "vigente" and "vencido" are open: they take payments and can be cancelled.
bool isOpen(const Json &layaway);

// What is given back of `paid` when `pct` percent is retained, rounded to whole cents.
double refund(double paid, double pct);
// The cancellation sheet's description of that refund.
QString refundDescription(double paid, double pct);
// A payment of `amount` fits a balance of `balance`: above 0 and not above it (half a cent of
// slack for the balance's own rounding).
bool paymentInRange(double amount, double balance);
// "El abono va de $0.01 a <balance>.", in the business currency.
QString paymentRangeText(double balance);

// The body of a layaway's detail sheet.
QWidget *detailContent(const Json &layaway);

// The payment sheet's fields.
class PaymentForm final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaymentForm)

public:
    PaymentForm(double balance, const std::vector<EnterprisePaymentMethod> &methods,
                QWidget *parent = nullptr);

    QLineEdit *amountField() const { return m_amount; }
    AppSelect *methodSelect() const { return m_method; }
    // The field's text, trimmed, as a number; 0 when it is not one.
    double amount() const;
    const QString &methodKey() const { return m_methodKey; }

private:
    QLineEdit *m_amount;
    AppSelect *m_method;
    QString m_methodKey;
};

// The refund sheet's field.
class RefundForm final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RefundForm)

public:
    explicit RefundForm(QWidget *parent = nullptr);

    AppSelect *destinationSelect() const { return m_destination; }
    const QString &destination() const { return m_key; }

private:
    AppSelect *m_destination;
    QString m_key = QStringLiteral("efectivo");
};

} // namespace layaways
