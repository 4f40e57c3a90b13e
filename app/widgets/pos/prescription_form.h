#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/models/doctor.h"

class AppField;
class AppSelect;
class CartProvider;
class KitLabel;
class QButtonGroup;
class QLineEdit;
class QPushButton;

// "Receta médica": captures the doctor and the folio of the ticket's prescription (and, when a
// product asks for it, what was done with the paper) and writes them onto the ticket. The
// business's state is found from `context`. Completes when the sheet has closed.
QCoro::Task<void> showPrescriptionSheet(QWidget *context);

// The active doctors of the business, by lower-cased name.
std::vector<Doctor> activeDoctorsByName(const std::vector<Doctor> &doctors);

// The prescription's action: "Retenida" ("retenida") or "Sellada" ("sellada"), at most one,
// and it may be emptied.
class RecetaAccionField final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecetaAccionField)

public:
    RecetaAccionField(const QString &initialValue, std::function<void(const QString &)> onChanged,
                      QWidget *parent = nullptr);

    QString value() const { return m_value; }
    QPushButton *retainedButton() const { return m_retained; }
    QPushButton *stampedButton() const { return m_stamped; }
    // Shows and answers the message of an empty value.
    QString validate();
    QString error() const;

private:
    void choose(const QString &value);

    QString m_value;
    std::function<void(const QString &)> m_onChanged;
    QPushButton *m_retained;
    QPushButton *m_stamped;
    AppField *m_field;
};

// The prescription form (`_PrescriptionForm`): reads the ticket once, when it is made.
class PrescriptionForm final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PrescriptionForm)

public:
    PrescriptionForm(CartProvider &cart, std::vector<Doctor> doctors, bool requiereAccion,
                     QWidget *parent = nullptr);

    // Validates and writes to the ticket; true when written.
    QCoro::Task<bool> submit();

    QLineEdit *doctorField() const { return m_doctor; }
    QLineEdit *folioField() const { return m_folio; }
    // Null when the business has no active doctor.
    AppSelect *doctorSelect() const { return m_select; }
    // Null when the business has an active doctor.
    KitLabel *noDoctorsNote() const { return m_note; }
    // Null unless the action is required.
    RecetaAccionField *accionField() const { return m_accion; }
    const std::optional<QString> &doctorId() const { return m_doctorId; }
    QString doctorError() const;
    QString folioError() const;

private:
    bool validate();

    QPointer<CartProvider> m_cart;
    std::vector<Doctor> m_doctors;
    bool m_requiereAccion;
    std::optional<QString> m_doctorId;
    QString m_recetaAccion;
    QLineEdit *m_doctor;
    QLineEdit *m_folio;
    AppField *m_doctorField = nullptr;
    AppField *m_folioField = nullptr;
    AppSelect *m_select = nullptr;
    KitLabel *m_note = nullptr;
    RecetaAccionField *m_accion = nullptr;
};
