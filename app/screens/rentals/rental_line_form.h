#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include "app/models/rental.h"

class AppField;
class QLineEdit;
class QPushButton;

// Edits one line of a contract in a sheet: an article's quantity and price per day, or a
// charge's concept and amount. It only reads and checks its fields; the screen applies what
// it hands over.
class RentalLineaForm final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalLineaForm)

public:
    // Name, quantity, price.
    using OnGuardar = std::function<void(const QString &, double, double)>;

    // `tipo` "articulo" edits an article (then `linea` is given); any other, a charge (a new
    // one without `linea`).
    RentalLineaForm(const QString &tipo, std::optional<RentalLine> linea, OnGuardar onGuardar,
                    std::function<void()> onQuitar, QWidget *parent = nullptr);

    bool _articulo() const { return m_tipo == QStringLiteral("articulo"); }
    // Checks the fields (their messages show under them); when they pass, hands the values
    // over and answers true.
    bool submit();

    QLineEdit *nombreEdit() const { return m_nombre; }
    QLineEdit *cantidadEdit() const { return m_cantidad; }
    QLineEdit *precioEdit() const { return m_precio; }
    AppField *nombreField() const { return m_nombreField; }
    AppField *cantidadField() const { return m_cantidadField; }
    AppField *precioField() const { return m_precioField; }
    QPushButton *quitarButton() const { return m_quitar; }

private:
    QString m_tipo;
    std::optional<RentalLine> m_linea;
    OnGuardar m_onGuardar;
    QLineEdit *m_nombre = nullptr;
    QLineEdit *m_cantidad = nullptr;
    QLineEdit *m_precio = nullptr;
    AppField *m_nombreField = nullptr;
    AppField *m_cantidadField = nullptr;
    AppField *m_precioField = nullptr;
    QPushButton *m_quitar = nullptr;
};
