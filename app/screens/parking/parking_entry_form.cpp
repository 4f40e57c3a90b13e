/*
 * Collects what a parking entry needs: the plate, a tariff picked from a list, and notes. The
 * constructor builds the fields and their handlers; edits to the plate are upper-cased at once and
 * a tariff choice is stored in m_rate. submit() then checks the plate and awaits the callback with
 * the three values. rateOf is used just while the options are built, so their prices stay as they
 * were then.
 */
#include "app/screens/parking/parking_entry_form.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "app/screens/rentals/rental_ui.h"
#include "app/utils/app_format.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_select.h"

using namespace Qt::StringLiterals;

ParkingEntryForm::ParkingEntryForm(std::vector<Product> tarifas, const Product &inicial,
                                   RateOf rateOf, Submit onSubmit, QWidget *parent)
    : QWidget(parent), m_tarifas(std::move(tarifas)), m_rate(inicial),
      m_onSubmit(std::move(onSubmit))
{
    setObjectName(u"ParkingEntryForm"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_plate = rentalui::lineEdit();
    m_plate->setPlaceholderText(u"Ej. ABC-123-D"_s);
    // setText() emits textChanged but not textEdited, so this handler does not call itself. It
    // also moves the cursor to the end, hence the saved position: typing in the middle of a plate
    // goes on where it was.
    connect(m_plate, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        const int cursor = m_plate->cursorPosition();
        m_plate->setText(upper);
        m_plate->setCursorPosition(cursor);
    });
    connect(m_plate, &QLineEdit::returnPressed, this, [this] { rentalui::pressPrimary(this); });
    m_plateField = new AppField(u"Placa o referencia"_s, m_plate);
    column->addWidget(m_plateField);

    QList<AppSelect::Option> options;
    for (const Product &t : m_tarifas)
        options.append({t.uid, t.name + u" · "_s + AppFormat::currency().format(rateOf(t))});
    m_select = new AppSelect(u"Tarifa base"_s, m_rate.uid, options, [this](const QVariant &v) {
        const QString uid = v.toString();
        auto found = std::find_if(m_tarifas.begin(), m_tarifas.end(),
                                  [&](const Product &p) { return p.uid == uid; });
        // front() needs a list with at least one tariff; it stands in when the chosen uid is not
        // found.
        m_rate = found != m_tarifas.end() ? *found : m_tarifas.front();
    });
    column->addWidget(m_select);

    m_notes = rentalui::textArea();
    column->addWidget(new AppField(u"Notas"_s, m_notes, QString(), true));
    rentalui::focusSoon(m_plate);
}

QCoro::Task<bool> ParkingEntryForm::submit()
{
    QPointer<ParkingEntryForm> self(this);
    const QString placa = m_plate->text().trimmed().toUpper();
    if (placa.isEmpty()) {
        m_plateField->setError(u"Ingresa la placa o referencia del vehículo."_s);
        co_return false;
    }
    m_plateField->setError(QString());
    QCoro::Task<bool> sending = m_onSubmit(placa, m_rate, m_notes->toPlainText().trimmed());
    const bool done = co_await std::move(sending);
    // Also false when the form was destroyed during the await, even if the callback succeeded.
    co_return done &&self;
}
