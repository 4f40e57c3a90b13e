#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/models/customer.h"

class AppField;
class QLineEdit;

// What the form hands over on save: name, e-mail and phone trimmed, credit limit and balance.
using CustomerFormSave = std::function<QCoro::Task<void>(QString name, QString email, QString phone,
                                                         double creditLimit, double creditBalance)>;

// The customer form in an entity sheet: "Nuevo cliente" without `customer`, "Editar cliente"
// with it. True when saved (after `onSave` completed), false when dismissed. A failing `onSave`
// leaves the sheet open.
QCoro::Task<bool> showCustomerForm(QWidget *context, CustomerFormSave onSave,
                                   std::optional<Customer> customer = std::nullopt,
                                   QString initialPhone = {});

// The form's fields.
class CustomerForm final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomerForm)

public:
    CustomerForm(const std::optional<Customer> &customer, const QString &initialPhone,
                 QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *phoneField() const { return m_phone; }
    QLineEdit *emailField() const { return m_email; }
    QLineEdit *creditLimitField() const { return m_creditLimit; }
    QLineEdit *creditBalanceField() const { return m_creditBalance; }
    // Shows each field's message; true when every field passes.
    bool validate();

private:
    QLineEdit *m_name;
    QLineEdit *m_phone;
    QLineEdit *m_email;
    QLineEdit *m_creditLimit;
    QLineEdit *m_creditBalance;
    AppField *m_nameField;
    AppField *m_phoneField;
    AppField *m_emailField;
};
