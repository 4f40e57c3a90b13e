/*
 * Lets the user edit a rental through sheets and pickers, writing what they choose into the form
 * state; nothing here sends the contract to the server. Each handler is a coroutine that opens an
 * overlay and waits for it, while the callbacks inside a sheet change the form as the user acts.
 * The screen can be destroyed during such a wait, so a guarded pointer is tested before the form
 * is touched again. Exceptions end in rentalFormFailed(), which gets that same pointer.
 */
#include "app/screens/rentals/rental_form_screen.h"

#include <QDate>

#include "app/providers/app_state.h"
#include "app/providers/customer_provider.h"
#include "app/screens/rentals/rental_form_failure.h"
#include "app/screens/rentals/rental_line_form.h"
#include "app/screens/rentals/rental_pickers.h"
#include "app/screens/rentals/rental_time_picker.h"
#include "app/screens/rentals/rental_ui.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/pos/pos_date_picker.h"

using namespace Qt::StringLiterals;

namespace {

using RentalLineFormPtr = std::shared_ptr<QPointer<RentalLineaForm>>;
using RentalSheetPtr = std::shared_ptr<QPointer<AppOverlay>>;

// The outer pointer is shared because the button's callback is made before the form exists; the
// sheet's builder fills it in later. The answer is false while there is no form, or once it has
// been destroyed.
QCoro::Task<bool> editSubmitLine(RentalLineFormPtr form)
{
    co_return *form && (*form)->submit();
}

// A day from the calendar, then its hour and minute: the local date-time picked, seconds zero;
// none when either picker is dismissed.
QCoro::Task<std::optional<DateTime>> editElegirFechaHora(QPointer<QWidget> context,
                                                         DateTime initial)
{
    // The pickers work on local calendar fields, so the conversion comes first: at UTC-6, an
    // instant of 02:00 UTC on the 5th opens the calendar on the 4th and the clock at 20:00.
    const DateTime local = initial.toLocal();
    QCoro::Task<std::optional<QDate>> picking =
        showPosDatePicker(context, QDate(local.year(), local.month(), local.day()),
                          QDate(2020, 1, 1), QDate(2100, 1, 1));
    const std::optional<QDate> day = co_await std::move(picking);
    // The time picker opens over the same widget, which may have gone while the calendar was up.
    // After the second picker the widget is not used again, so the callers check their own screen.
    if (!day || !context)
        co_return std::nullopt;
    QCoro::Task<std::optional<QTime>> timing =
        showRentalTimePicker(context, QTime(local.hour(), local.minute()));
    const std::optional<QTime> time = co_await std::move(timing);
    if (!time)
        co_return std::nullopt;
    co_return DateTime::local(day->year(), day->month(), day->day(), time->hour(), time->minute());
}

} // namespace

QCoro::Task<void> RentalFormScreen::_elegirCliente()
{
    QPointer<RentalFormScreen> self(this);
    try {
        // Holds the overlay for the selection callback, which runs long after the builder has
        // returned. The guarded pointer inside turns null if the overlay is destroyed first.
        auto sheetHost = std::make_shared<QPointer<AppOverlay>>();
        const std::vector<Customer> clientes = m_state.customers().customers();
        // Folded when the customers were read: a keystroke only compares.
        std::vector<QString> nombres;
        nombres.reserve(clientes.size());
        // Customers and folded names are read with no suspension between them, so both lists
        // reflect the same state of the provider. The picker gets copies, which later changes
        // there do not touch.
        for (const CustomerSearchKey &key : m_state.customers().searchKeys())
            nombres.push_back(key.name);
        EntitySheetOptions options;
        options.description = u"Busca por nombre o teléfono."_s;
        QCoro::Task<QVariant> sheet = showEntitySheet(
            this, u"Cliente registrado"_s,
            [self, sheetHost, clientes, nombres](AppOverlay &overlay) -> QWidget * {
                *sheetHost = &overlay;
                auto *picker = new RentalClientePicker(
                    clientes,
                    [self, sheetHost](const Customer &c) {
                        if (self)
                            self->form().elegirCliente(c);
                        // The choice has already reached the form by now; the value passed here
                        // just closes the sheet, as the awaited result is not read.
                        if (*sheetHost)
                            (*sheetHost)->finish(true);
                    },
                    nullptr, nombres);
                rentalui::focusSoon(picker);
                return picker;
            },
            options);
        co_await std::move(sheet);
    } catch (...) {
        rentalFormFailed(self, u"Cliente registrado"_s);
    }
}

QCoro::Task<void> RentalFormScreen::_cambiarInicio()
{
    QPointer<RentalFormScreen> self(this);
    try {
        QCoro::Task<std::optional<DateTime>> picking = editElegirFechaHora(this, m_form.inicio());
        const std::optional<DateTime> picked = co_await std::move(picking);
        // This test has to come before m_form, a member of the screen: after the wait, the screen
        // may no longer exist. A dismissed picker leaves the start as it was.
        if (!picked || !self)
            co_return;
        m_form.cambiarInicio(*picked);
    } catch (...) {
        rentalFormFailed(self, u"Fecha de salida"_s);
    }
}

QCoro::Task<void> RentalFormScreen::_cambiarFin()
{
    QPointer<RentalFormScreen> self(this);
    try {
        QCoro::Task<std::optional<DateTime>> picking = editElegirFechaHora(this, m_form.fin());
        const std::optional<DateTime> picked = co_await std::move(picking);
        if (!picked || !self)
            co_return;
        // The form state decides whether the new end is acceptable; when it answers false, the
        // user gets a warning in place of a silent refusal.
        if (!m_form.cambiarFin(*picked))
            aviso(RentalFormState::kFinAntesDeInicio);
    } catch (...) {
        rentalFormFailed(self, u"Fecha de devolución"_s);
    }
}

// Serves both adding and editing: without a line it adds a "cargo", with one it keeps that line's
// type. New articles come in through _agregarArticulo(), since no path here starts an "articulo"
// from nothing.
QCoro::Task<void> RentalFormScreen::_abrirLinea(std::optional<RentalLine> linea)
{
    QPointer<RentalFormScreen> self(this);
    try {
        const QString tipo = linea ? linea->tipo : u"cargo"_s;
        const bool articulo = tipo == u"articulo"_s;
        const QString title = !linea     ? u"Agregar cargo"_s
                              : articulo ? u"Editar artículo"_s
                                         : u"Editar cargo"_s;
        auto form = std::make_shared<QPointer<RentalLineaForm>>();
        auto sheetHost = std::make_shared<QPointer<AppOverlay>>();
        EntitySheetOptions options;
        options.description = articulo ? u"Cambia la cantidad o el precio por día."_s
                                       : u"Flete, montaje, daños u otro concepto."_s;
        options.primaryLabel = u"Guardar"_s;
        // The save button reaches the form through the shared pointer: editSubmitLine() calls
        // submit(), and its bool goes back to the sheet.
        options.onPrimary = [form] { return editSubmitLine(form); };
        options.guardFields = true;
        QCoro::Task<QVariant> sheet = showEntitySheet(
            this, title,
            [self, tipo, linea, form, sheetHost](AppOverlay &overlay) -> QWidget * {
                *sheetHost = &overlay;
                // Stays empty for a new charge, which has nothing to remove yet. For an existing
                // line it captures the uid by value, so it does not depend on the optional
                // outliving this block.
                std::function<void()> onQuitar;
                if (linea) {
                    const QString uid = linea->uid;
                    onQuitar = [self, uid, sheetHost] {
                        if (self)
                            self->form().quitarLinea(uid);
                        if (*sheetHost)
                            (*sheetHost)->finish();
                    };
                }
                auto *body = new RentalLineaForm(
                    tipo, linea,
                    [self, linea](const QString &nombre, const double cantidad,
                                  const double precio) {
                        // The line as it was when the sheet opened goes along with the new values;
                        // it is empty when a charge is being added.
                        if (self)
                            self->form().guardarLinea(linea, nombre, cantidad, precio);
                    },
                    onQuitar);
                *form = body;
                rentalui::focusSoon(body);
                return body;
            },
            options);
        co_await std::move(sheet);
    } catch (...) {
        rentalFormFailed(self, u"Editar renglón"_s);
    }
}

QCoro::Task<void> RentalFormScreen::_agregarArticulo()
{
    QPointer<RentalFormScreen> self(this);
    try {
        const QString sucursal = sucursalUid();
        if (sucursal.isEmpty()) {
            showAppSnack(this, RentalFormState::kSinSucursal, AppSnackKind::error);
            co_return;
        }
        // Strictly later: a rental from 10:00 to 10:00 is refused as well. Availability is asked
        // for a period, so the picker needs valid dates before it opens.
        if (!m_form.fin().isAfter(m_form.inicio())) {
            aviso(u"Revisa las fechas antes de agregar artículos."_s);
            co_return;
        }
        EntitySheetOptions options;
        options.description = u"Libres del "_s + AppFormat::dateTime(m_form.inicio()) + u" al "_s +
                              AppFormat::dateTime(m_form.fin()) + u". Toca uno para agregar 1."_s;
        QCoro::Task<QVariant> sheet = showEntitySheet(
            this, u"Agregar artículo"_s,
            [self, sucursal](AppOverlay &) -> QWidget * {
                // The builder has to return a widget even when the screen has gone, hence the
                // blank one.
                if (!self)
                    return new QWidget;
                QWidget *picker = self->_picker(sucursal);
                rentalui::focusSoon(picker);
                return picker;
            },
            options);
        co_await std::move(sheet);
    } catch (...) {
        rentalFormFailed(self, u"Agregar artículo"_s);
    }
}

QWidget *RentalFormScreen::_picker(const QString &sucursalUid)
{
    QPointer<RentalFormScreen> self(this);
    RentalArticuloPicker::Inputs inputs;
    inputs.sucursal = sucursalUid;
    inputs.inicio = m_form.inicio();
    inputs.fin = m_form.fin();
    // Leaves this contract out of the availability query, so that units it already holds are not
    // counted against its own edit.
    inputs.excluir = m_form.uid();
    // A callback and not a copy, so the picker can read the current lines after each tap has
    // changed them. Branch and dates, by contrast, are fixed when the picker is made.
    inputs.lineas = [self] { return self ? self->form().lineas() : std::vector<RentalLine>(); };
    // A tap adds one unit (on a desktop there is no haptic click to play).
    inputs.onElegir = [self](const AvailabilityItem &item) {
        if (self)
            self->form().sumarArticulo(item);
    };
    auto *picker = new RentalArticuloPicker(*m_state.services().api, std::move(inputs));
    // Identifies the query behind this picker as branch|start|end, so pickers for another branch
    // or period carry a different key.
    picker->setProperty("rentalPickerKey", sucursalUid + u'|' + m_form.inicio().toIso8601String() +
                                               u'|' + m_form.fin().toIso8601String());
    return picker;
}
