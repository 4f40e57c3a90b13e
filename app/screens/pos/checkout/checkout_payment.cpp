// CheckoutModal: the payment methods offered, the one chosen, mixed and credit payment and what
// the inputs hand to the completion.

#include "app/screens/pos/checkout/checkout_modal.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/models/customer.h"
#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/screens/pos/checkout/checkout_parts.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_select.h"
#include "platform/core/fixed_decimal.h"

using namespace Qt::StringLiterals;
namespace rules = CheckoutRules;

// Starts from the enterprise's own methods, takes the built-in ones when there is no state or the
// list is empty, and appends the wallet last, for a selected customer whose balance is above zero.
// Being last, it does not become the default of shownMethod() while another method exists.
std::vector<EnterprisePaymentMethod> CheckoutModal::offeredMethods() const
{
    std::vector<EnterprisePaymentMethod> methods;
    if (m_state)
        methods = m_state->enterprise().paymentMethods();
    if (methods.empty())
        methods = EnterprisePaymentMethod::builtIn();
    const std::optional<Customer> &customer = m_cart.selectedCustomer();
    if (customer && customer->saldoMonedero > 0)
        methods.push_back(EnterprisePaymentMethod::wallet());
    return methods;
}

// Resolves m_selectedMethodKey against what is offered now: a key that is gone, such as the
// wallet's once the customer is removed, shows the first method, and the stored key stays as it
// was. front() needs a non-empty list, which rests on the builtIn() fallback.
EnterprisePaymentMethod CheckoutModal::shownMethod() const
{
    const std::vector<EnterprisePaymentMethod> methods = offeredMethods();
    for (const EnterprisePaymentMethod &method : methods) {
        if (method.key == m_selectedMethodKey)
            return method;
    }
    return methods.front();
}

// Searches the same list as offeredMethods() but without adding the wallet; a key that is not in
// it gives the first method's.
QString CheckoutModal::shownDownPaymentKey() const
{
    std::vector<EnterprisePaymentMethod> methods;
    if (m_state)
        methods = m_state->enterprise().paymentMethods();
    if (methods.empty())
        methods = EnterprisePaymentMethod::builtIn();
    for (const EnterprisePaymentMethod &method : methods) {
        if (method.key == m_downPaymentMethodKey)
            return method.key;
    }
    return methods.front().key;
}

CheckoutInputs CheckoutModal::inputs() const
{
    CheckoutInputs in;
    // Mixed is tested first, though the two setters keep both flags from being on together.
    in.mode = m_mixedPayment ? CheckoutMode::mixed
                             : (m_creditSale ? CheckoutMode::credit : CheckoutMode::single);
    // The key of the tile the cashier sees highlighted, also when a draft named another.
    in.methodKey = shownMethod().key;
    in.received = m_received->text();
    for (const auto &[key, field] : m_amountFields)
        in.amounts.emplace_back(key, field->text());
    in.downPayment = m_downPayment->text();
    in.downPaymentMethodKey = shownDownPaymentKey();
    in.months = m_months->text();
    in.interest = m_interest->text();
    return in;
}

QLineEdit *CheckoutModal::amountField(const QString &key) const
{
    for (const auto &[fieldKey, field] : m_amountFields) {
        if (fieldKey == key)
            return field;
    }
    return nullptr;
}

QList<PaymentMethodButton *> CheckoutModal::tiles() const
{
    return m_tileGrid->findChildren<PaymentMethodButton *>(QString(), Qt::FindDirectChildrenOnly);
}

QList<double> CheckoutModal::quickAmounts() const
{
    QList<double> amounts;
    // The cast is unchecked, so m_chips must hold nothing but QuickAmountChip items.
    for (QWidget *item : m_chips->items())
        amounts.append(static_cast<QuickAmountChip *>(item)->amount());
    return amounts;
}

void CheckoutModal::_selectPaymentMethod(const QString &key, const double total)
{
    // A refusal judged the payment as it was; another method makes it stale.
    if (key != m_selectedMethodKey)
        setError(std::nullopt);
    m_selectedMethodKey = key;
    // Cash starts out as the exact total with two decimals, 85.5 as "85.50", but an amount already
    // typed is kept.
    if (key == rules::kCashKey && m_received->text().isEmpty())
        m_received->setText(toStringAsFixed(total, 2));
    render();
}

void CheckoutModal::_applySuggestedAmount(const double amount)
{
    // The refusal judged the amount this one replaces.
    setError(std::nullopt);
    m_received->setText(toStringAsFixed(amount, 2));
}

// The error is cleared only when the flag really changes. Turning mixed on turns credit off, and
// setCreditSale() does the reverse; turning either off leaves the other as it was.
void CheckoutModal::setMixedPayment(const bool on)
{
    if (on != m_mixedPayment)
        setError(std::nullopt);
    m_mixedPayment = on;
    if (on)
        m_creditSale = false;
    render();
}

void CheckoutModal::setCreditSale(const bool on)
{
    if (on != m_creditSale)
        setError(std::nullopt);
    m_creditSale = on;
    if (on)
        m_mixedPayment = false;
    render();
}

// Interest is one flat percentage of the cart's total, whatever the months: 1000 at 10 gives 1000
// + 1000 * 10 / 100 = 1100. Outside credit mode the interest field is not read.
double CheckoutModal::shownTotal() const
{
    const double total = m_cart.total();
    if (!creditMode())
        return total;
    return total + total * rules::readNumber(m_interest->text()) / 100;
}

void CheckoutModal::buildTiles(const std::vector<EnterprisePaymentMethod> &methods)
{
    // While keys, names, icons and their order are unchanged the tiles stay, so a click that leads
    // back here through render() would not delete the tile still emitting it.
    QStringList signature;
    for (const EnterprisePaymentMethod &method : methods)
        signature << method.key + u'|' + method.name + u'|' + method.iconKey;
    if (signature == m_tileSignature)
        return;
    m_tileSignature = signature;
    qDeleteAll(tiles());
    int index = 0;
    for (const EnterprisePaymentMethod &method : methods) {
        auto *tile = new PaymentMethodButton(method.key, method.name, method.iconKey, m_tileGrid);
        // The key is captured by value because the methods list may not outlive this call; the
        // total is read at the click, not when the tile is made.
        connect(tile, &QAbstractButton::clicked, this, [this, key = method.key] {
            _selectPaymentMethod(key, m_cart.total());
            focusWhereEnterCharges();
        });
        // Two columns filled row by row: index 3 lands in row 1, column 1.
        m_tileLayout->addWidget(tile, index / 2, index % 2);
        tile->show();
        ++index;
    }
}

void CheckoutModal::buildMixedFields(const std::vector<EnterprisePaymentMethod> &methods)
{
    for (const EnterprisePaymentMethod &method : methods) {
        // One field per key, made the first time its method appears and found again by
        // amountField() afterwards.
        if (!amountField(method.key))
            m_amountFields.emplace_back(method.key, moneyField(u"monto-"_s + method.key));
    }
    QStringList signature;
    for (const EnterprisePaymentMethod &method : methods)
        signature << method.key + u'|' + method.name;
    if (signature == m_mixedSignature)
        return;
    m_mixedSignature = signature;
    // The fields outlive their rows: a method that comes back keeps what was typed.
    for (const auto &[key, field] : m_amountFields) {
        // Moved out of the rows before these go, because a deleted row takes its child widgets
        // with it. A field whose method is gone stays hidden under the section.
        field->hide();
        field->setParent(m_mixedSection);
    }
    for (AppField *row :
         m_mixedSection->findChildren<AppField *>(QString(), Qt::FindDirectChildrenOnly))
        delete row;
    for (const EnterprisePaymentMethod &method : methods) {
        QLineEdit *field = amountField(method.key);
        auto *row = new AppField(method.name, field, {}, false, m_mixedSection);
        m_mixedLayout->addWidget(row);
        // setParent() hides a widget, so the field needs its own show() once it has a row again.
        field->show();
        row->show();
    }
}

void CheckoutModal::buildDownPaymentSelect()
{
    std::vector<EnterprisePaymentMethod> methods;
    if (m_state)
        methods = m_state->enterprise().paymentMethods();
    if (methods.empty())
        methods = EnterprisePaymentMethod::builtIn();
    QStringList signature;
    QList<AppSelect::Option> options;
    for (const EnterprisePaymentMethod &method : methods) {
        signature << method.key + u'|' + method.name;
        options.append({method.key, method.name});
    }
    // With the same options the select is kept and only told which key to show, so a render()
    // started by its own callback has no cause to delete it here.
    if (signature == m_downPaymentSignature && m_downPaymentSelect) {
        m_downPaymentSelect->setValue(shownDownPaymentKey());
        return;
    }
    m_downPaymentSignature = signature;
    delete m_downPaymentSelect;
    m_downPaymentSelect = new AppSelect(
        u"Método del enganche"_s, shownDownPaymentKey(), options,
        [this](const QVariant &value) {
            m_downPaymentMethodKey = value.toString();
            render();
        },
        {}, {}, m_downPaymentSlot);
    m_downPaymentSlot->layout()->addWidget(m_downPaymentSelect);
    m_downPaymentSelect->show();
}
