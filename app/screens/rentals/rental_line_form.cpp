/*
 * Edits one contract line in one of two forms, article or charge, chosen once from the type given
 * at construction. The constructor creates the three inputs in both cases and hides the one that
 * form does not use. submit() validates the visible fields, marks the wrong ones, and only when
 * all pass parses the numbers and calls the save callback.
 */
#include "app/screens/rentals/rental_line_form.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/providers/rentals/rental_form_rules.h"
#include "app/screens/rentals/rental_ui.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/money_input.h"
#include "platform/core/fixed_decimal.h"

using namespace Qt::StringLiterals;

// The body reads m_linea and not `linea`, which has been moved from by then.
RentalLineaForm::RentalLineaForm(const QString &tipo, std::optional<RentalLine> linea,
                                 OnGuardar onGuardar, std::function<void()> onQuitar,
                                 QWidget *parent)
    : QWidget(parent), m_tipo(tipo), m_linea(std::move(linea)), m_onGuardar(std::move(onGuardar))
{
    setObjectName(u"RentalLineaForm"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    // Without a line the inputs start with an empty name, a quantity of 1 and a price of 0.00.
    m_nombre = rentalui::lineEdit(m_linea ? m_linea->nombre : QString());
    m_cantidad = rentalui::lineEdit(rentalform::_numero(m_linea ? m_linea->cantidad : 1));
    m_precio = rentalui::lineEdit(toStringAsFixed(m_linea ? m_linea->precioUnitario : 0.0, 2));
    m_precio->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    moneyInputFormatters(m_precio);
    // An article's name is fixed, so it appears as a label and m_nombreField stays null. A charge
    // has no quantity to ask for, so there m_cantidadField stays null.
    if (_articulo()) {
        m_nombre->hide();
        column->addWidget(new KitLabel(m_linea ? m_linea->nombre : QString(),
                                       &AppTextTheme::titleSmall, &AppColors::foreground));
        m_cantidad->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        m_cantidadField = new AppField(u"Cantidad"_s, m_cantidad);
        column->addWidget(m_cantidadField);
        m_precioField = new AppField(u"Precio por día"_s, m_precio);
        column->addWidget(m_precioField);
        setFocusProxy(m_cantidad);
    } else {
        m_cantidad->hide();
        m_nombre->setPlaceholderText(u"Ej. Flete, montaje, lavado"_s);
        m_nombreField = new AppField(u"Concepto"_s, m_nombre);
        column->addWidget(m_nombreField);
        m_precioField = new AppField(u"Monto"_s, m_precio);
        column->addWidget(m_precioField);
        setFocusProxy(m_nombre);
    }
    // The remove button appears only if the caller passes an action for it; otherwise m_quitar
    // stays null.
    if (onQuitar) {
        m_quitar = rentalui::button(u"Quitar del contrato"_s, KitButtonVariant::outlined,
                                    u"delete_outline"_s);
        m_quitar->setIcon(MaterialIcons::icon(u"delete_outline"_s, &AppColors::destructive));
        connect(m_quitar, &QPushButton::clicked, this, [onQuitar] { onQuitar(); });
        column->addWidget(m_quitar, 0, Qt::AlignLeft);
    }
    column->addStretch(1);
    // Enter saves, as the sheet's primary button does.
    for (QLineEdit *edit : {m_nombre, m_cantidad, m_precio})
        connect(edit, &QLineEdit::returnPressed, this, [this] { rentalui::pressPrimary(this); });
}

// Runs every check that applies before deciding, so all the wrong fields show their messages at
// once and not one per attempt.
bool RentalLineaForm::submit()
{
    bool valid = true;
    const auto check = [&valid](AppField *field, const std::optional<QString> &error) {
        if (!field)
            return;
        // A field that passes gets an empty message, which replaces one left by an earlier
        // attempt.
        field->setError(error.value_or(QString()));
        valid = valid && !error;
    };
    if (_articulo()) {
        check(m_cantidadField, rentalform::_validarPositivo(m_cantidad->text()));
    } else {
        check(m_nombreField, rentalform::_validarConcepto(m_nombre->text()));
    }
    check(m_precioField, rentalform::_validarMonto(m_precio->text()));
    if (!valid)
        return false;
    // Parsing waits until the texts have passed validation, so the callback is not reached with a
    // rejected number.
    const double precio = rentalform::_parse(m_precio->text());
    // An article hands back its line's own name. A charge always has quantity 1, so its amount is
    // its price: a "Flete" of 350 goes out as ("Flete", 1, 350).
    if (_articulo())
        m_onGuardar(m_linea ? m_linea->nombre : QString(), rentalform::_parse(m_cantidad->text()),
                    precio);
    else
        m_onGuardar(m_nombre->text().trimmed(), 1, precio);
    return true;
}
