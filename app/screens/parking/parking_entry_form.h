#pragma once

#include <functional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/models/product.h"

class AppField;
class AppSelect;
class QLineEdit;
class QPlainTextEdit;

// The entry sheet's form: the plate (upper case as typed), the base tariff and optional notes.
class ParkingEntryForm final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ParkingEntryForm)

public:
    using RateOf = std::function<double(const Product &)>;
    // (plate trimmed and upper-cased, tariff, notes trimmed): true when the entry was registered.
    using Submit = std::function<QCoro::Task<bool>(QString, Product, QString)>;

    ParkingEntryForm(std::vector<Product> tarifas, const Product &inicial, RateOf rateOf,
                     Submit onSubmit, QWidget *parent = nullptr);

    // Validates and hands the form to the callback; false keeps the sheet open.
    QCoro::Task<bool> submit();

    QLineEdit *plateEdit() const { return m_plate; }
    AppSelect *tariffSelect() const { return m_select; }
    QPlainTextEdit *notesEdit() const { return m_notes; }
    AppField *plateField() const { return m_plateField; }
    const Product &rate() const { return m_rate; }

private:
    std::vector<Product> m_tarifas;
    Product m_rate;
    Submit m_onSubmit;
    QLineEdit *m_plate;
    AppField *m_plateField;
    AppSelect *m_select;
    QPlainTextEdit *m_notes;
};
