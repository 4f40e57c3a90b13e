#pragma once

#include <functional>
#include <map>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/providers/rentals/rental_return_draft.h"

class QLineEdit;
class QVBoxLayout;

// The return of a delivered contract, in a sheet: the quantity that came back of each rented
// article and the charges, with the shortage and late charges proposed. Submitting checks what
// was typed and hands it to the screen, which answers whether the server took it.
class RentalDevolucionForm final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalDevolucionForm)

public:
    using OnConfirmar =
        std::function<QCoro::Task<bool>(QList<RentalDevolucion>, QList<RentalCargo>)>;

    RentalDevolucionForm(const Rental &renta, OnConfirmar onConfirmar, QWidget *parent = nullptr);

    QCoro::Task<bool> submit();

    const RentalReturnDraft &draft() const { return m_draft; }
    QLineEdit *devueltoEdit(const QString &uid) const;
    // The concept and amount inputs of the charges, in order.
    QList<std::pair<QLineEdit *, QLineEdit *>> cargoEdits() const;
    QWidget *agregarCargoButton() const { return m_agregar; }
    // The remove buttons of the charges, in order.
    QList<QWidget *> quitarButtons() const;

private:
    void rebuildCargos();
    void syncAmounts();

    RentalReturnDraft m_draft;
    OnConfirmar m_onConfirmar;
    std::map<QString, QLineEdit *> m_devueltos;
    QVBoxLayout *m_cargos;
    QWidget *m_agregar;
    struct Row
    {
        int id;
        QLineEdit *nombre;
        QLineEdit *monto;
        QWidget *quitar;
    };
    QList<Row> m_rows;
    int m_estructura = -1;
};
