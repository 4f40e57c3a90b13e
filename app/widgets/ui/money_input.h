#pragma once

#include <QString>
#include <QValidator>

class QLineEdit;

// Keeps, of any text typed into an amount input, its longest beginning made of digits, at most
// one decimal separator (point or comma) and at most two digits after it.
QString moneyInputFilter(const QString &text);

// The input filter of an amount input, as a validator that rewrites the text instead of
// refusing it (so a paste keeps its usable beginning).
class MoneyInputValidator final : public QValidator
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MoneyInputValidator)

public:
    explicit MoneyInputValidator(QObject *parent = nullptr) : QValidator(parent) {}

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};

// A zero in the field ("0", "0.00") is selected when the field takes the focus, so typing
// replaces it. The amount inputs below have it; a number field prefilled with 0 calls it.
void selectsZeroOnFocus(QLineEdit *edit);
// The same for a prefilled quantity ("1"): whatever the field holds is selected on focus, so
// the first key typed replaces it.
void selectsAllOnFocus(QLineEdit *edit);

// Installs the filter of an amount input on `edit` (the validator is owned by the edit).
void moneyInputFormatters(QLineEdit *edit);

// The decoration of an amount input: the business currency's symbol as a muted prefix inside
// the box and the hint "0.00". Reads the symbol at each call.
void moneyInputDecoration(QLineEdit *edit);
