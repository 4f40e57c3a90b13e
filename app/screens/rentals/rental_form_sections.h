#pragma once

#include <functional>
#include <vector>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "app/providers/rentals/rental_form_state.h"
#include "app/widgets/common/kit_label.h"
#include "platform/core/date_time.h"

class AppField;
class QHBoxLayout;
class QPlainTextEdit;
class QVBoxLayout;
class RentalFormScreen;
namespace rentalui {
class Glyph;
}

// A part of the contract screen's views that follows the screen's state: refresh() is called
// after every change and brings what it shows up to date, rebuilding its contents only when
// their shape changed, so a field being typed keeps its focus.
class RentalPart : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalPart)

public:
    explicit RentalPart(RentalFormScreen &screen, QWidget *parent = nullptr);
    virtual void refresh() = 0;

protected:
    RentalFormScreen &screen() const { return m_screen; }
    RentalFormState &form() const;

private:
    RentalFormScreen &m_screen;
};

// A titled group: the title, 12 below the views at full width, 24 below the group.
QWidget *rentalSeccion(const QString &title, const QList<QWidget *> &views);

// A date and time shown in a box that opens the pickers when tapped (none: read-only).
class RentalDateField final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalDateField)

public:
    RentalDateField(const QString &etiqueta, QWidget *parent = nullptr);
    void set(const DateTime &valor, std::function<void()> onTap);
    QString text() const;
    bool tappable() const { return bool(m_onTap); }
    QWidget *box() const { return m_box; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_box;
    KitLabel *m_value;
    rentalui::Glyph *m_icon;
    std::function<void()> m_onTap;
};

// The dates, the charged days and the customer.
class RentalFechasClienteSection final : public RentalPart
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalFechasClienteSection)

public:
    explicit RentalFechasClienteSection(RentalFormScreen &screen, QWidget *parent = nullptr);
    void refresh() override;

    RentalDateField *inicioField() const { return m_inicio; }
    RentalDateField *finField() const { return m_fin; }
    // The typed-days input while the editor shows; null otherwise.
    QLineEdit *diasEdit() const { return m_diasEdit; }
    QPushButton *cambiarDiasButton() const { return m_cambiarDias; }
    QPushButton *calcularDiasButton() const { return m_calcularDias; }
    KitLabel *diasText() const { return m_diasText; }
    QLineEdit *nombreEdit() const { return m_nombre; }
    QLineEdit *telefonoEdit() const { return m_telefono; }
    QPushButton *buscarClienteButton() const { return m_buscar; }
    QWidget *quitarClienteButton() const { return m_quitar; }
    KitLabel *clienteNombreLabel() const { return m_clienteNombre; }

private:
    void buildDias(bool editor);
    void buildCliente(bool linked);

    RentalDateField *m_inicio;
    RentalDateField *m_fin;
    QVBoxLayout *m_diasBox;
    QVBoxLayout *m_clienteBox;
    int m_diasShape = -1;
    int m_clienteShape = -1;
    QPointer<QLineEdit> m_diasEdit;
    QPointer<QPushButton> m_cambiarDias;
    QPointer<QPushButton> m_calcularDias;
    QPointer<KitLabel> m_diasText;
    QPointer<KitLabel> m_diasNote;
    QPointer<QLineEdit> m_nombre;
    QPointer<QLineEdit> m_telefono;
    QPointer<QPushButton> m_buscar;
    QPointer<QWidget> m_quitar;
    QPointer<KitLabel> m_clienteNombre;
};

// The deposit, the delivery address and the notes.
class RentalEntregaSection final : public RentalPart
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalEntregaSection)

public:
    explicit RentalEntregaSection(RentalFormScreen &screen, QWidget *parent = nullptr);
    void refresh() override;

    QLineEdit *depositoEdit() const { return m_deposito; }
    AppField *depositoField() const { return m_depositoField; }
    QPlainTextEdit *direccionEdit() const { return m_direccion; }
    QPlainTextEdit *notasEdit() const { return m_notas; }

private:
    QLineEdit *m_deposito;
    AppField *m_depositoField;
    QPlainTextEdit *m_direccion;
    QPlainTextEdit *m_notas;
    bool m_depositoCobrado = false;
};

// The buttons that add lines and the lines.
class RentalLineasSection final : public RentalPart
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalLineasSection)

public:
    RentalLineasSection(RentalFormScreen &screen, bool botonArticulo, QWidget *parent = nullptr);
    void refresh() override;

    QPushButton *agregarArticuloButton() const { return m_articulo; }
    QPushButton *agregarCargoButton() const { return m_cargo; }
    // The rows of the lines, in order.
    QList<QWidget *> rows() const { return m_rows; }

private:
    bool m_botonArticulo;
    QVBoxLayout *m_column;
    QPointer<QPushButton> m_articulo;
    QPointer<QPushButton> m_cargo;
    QList<QWidget *> m_rows;
    QString m_shape;
};

// Subtotal, deposit, total and, for a contract the server has, charged and pending.
class RentalTotalesSection final : public RentalPart
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalTotalesSection)

public:
    explicit RentalTotalesSection(RentalFormScreen &screen, QWidget *parent = nullptr);
    void refresh() override;
    // Label and value of each row, in order.
    QList<std::pair<QString, QString>> rowTexts() const;

private:
    QVBoxLayout *m_column;
    QString m_shape;
};
