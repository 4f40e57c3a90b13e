/*
 * Runs the server actions of a saved rental: delivery, return, deposit refund, cancellation and
 * the contract PDF. A flow first gathers what it needs (a save, an open register, a confirmation),
 * makes its API call through _accion, then gives the returned rental to m_form.aplicar and shows a
 * snack; the PDF goes to a file instead. A return splits this between the sheet it opens and
 * _confirmarDevolucion. The screen may be destroyed during a wait, so self is tested before
 * members are used again.
 */
#include "app/screens/rentals/rental_form_screen.h"

#include <stdexcept>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/cash_provider.h"
#include "app/screens/rentals/rental_form_failure.h"
#include "app/screens/rentals/rental_return_form.h"
#include "app/screens/rentals/rental_ui.h"
#include "app/services/printing/pdf/shared_pdf.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_confirm_dialog.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/share_documents.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/common/entity_sheet.h"

using namespace Qt::StringLiterals;

namespace {

using RentalReturnFormPtr = std::shared_ptr<QPointer<RentalDevolucionForm>>;

// A ready false for the return form's callback, which has to return a task even when the screen is
// gone.
QCoro::Task<bool> actionsNothing()
{
    co_return false;
}

// The sheet's primary button: the form's submit, false when the form is gone.
QCoro::Task<bool> actionsSubmitReturn(RentalReturnFormPtr form)
{
    if (!*form)
        co_return false;
    QCoro::Task<bool> submitting = (*form)->submit();
    co_return co_await std::move(submitting);
}

} // namespace

QCoro::Task<void> RentalFormScreen::_entregar()
{
    QPointer<RentalFormScreen> self(this);
    try {
        QCoro::Task<bool> saving = _guardarSiHaceFalta();
        // The await stands left of the test of self, so the test sees whether the screen outlived
        // the save. When the save answers false nothing is delivered.
        if (!co_await std::move(saving) || !self)
            co_return;
        const QString uid = m_form.uid();
        std::optional<Rental> answer;
        // The lambda fills answer by reference; that holds because this coroutine, suspended on
        // running, keeps its locals alive until the call ends. The other flows rely on the same.
        QCoro::Task<bool> running = _accion([this, &answer, &uid]() -> QCoro::Task<void> {
            QCoro::Task<Rental> request = m_api.deliver(uid);
            answer = co_await std::move(request);
        });
        if (!co_await std::move(running) || !self || !answer)
            co_return;
        m_form.aplicar(*answer);
        showAppSnack(this, u"Renta entregada"_s, AppSnackKind::success);
    } catch (...) {
        // Gets the guarded pointer instead of this, since the exception may come after the screen
        // is gone.
        rentalFormFailed(self, u"Entregar renta"_s);
    }
}

// Opens the sheet and waits for it to close; the request is sent by _confirmarDevolucion, which
// the form receives as its callback.
QCoro::Task<void> RentalFormScreen::_registrarDevolucion()
{
    QPointer<RentalFormScreen> self(this);
    try {
        QCoro::Task<bool> saving = _guardarSiHaceFalta();
        if (!co_await std::move(saving) || !self || !m_form.renta())
            co_return;
        const Rental renta = *m_form.renta();
        // The button's options are made before the form exists, so both lambdas share this slot:
        // the builder fills it and the button reads it when pressed. The shared_ptr keeps the slot
        // for whichever lambda lives longer, and the QPointer inside goes null with the form.
        auto form = std::make_shared<QPointer<RentalDevolucionForm>>();
        EntitySheetOptions options;
        options.description =
            u"Confirma lo que regresó. Los faltantes y el retraso se cobran como cargos."_s;
        options.primaryLabel = u"Registrar devolución"_s;
        options.onPrimary = [form] { return actionsSubmitReturn(form); };
        options.guardFields = true;
        QCoro::Task<QVariant> sheet = showEntitySheet(
            this, u"Registrar devolución"_s,
            [self, renta, form](AppOverlay &) -> QWidget * {
                auto *body = new RentalDevolucionForm(
                    renta, [self](QList<RentalDevolucion> lineas, QList<RentalCargo> cargos) {
                        if (!self)
                            return actionsNothing();
                        return self->_confirmarDevolucion(std::move(lineas), std::move(cargos));
                    });
                *form = body;
                rentalui::focusSoon(body);
                return body;
            },
            options);
        // The sheet's result is ignored because a successful return has already been applied to
        // m_form by then.
        co_await std::move(sheet);
    } catch (...) {
        rentalFormFailed(self, u"Registrar devolución"_s);
    }
}

// Answers true once the server has returned the updated rental, even if the screen is gone by
// then; only the update of the form and the snack need the screen. The lists are taken by value so
// they live in this coroutine's frame, where the lambda refers to them during the request.
QCoro::Task<bool> RentalFormScreen::_confirmarDevolucion(QList<RentalDevolucion> lineas,
                                                         QList<RentalCargo> cargos)
{
    QPointer<RentalFormScreen> self(this);
    try {
        const QString uid = m_form.uid();
        std::optional<Rental> answer;
        QCoro::Task<bool> running =
            _accion([this, &answer, &uid, &lineas, &cargos]() -> QCoro::Task<void> {
                QCoro::Task<Rental> request = m_api.returnRental(uid, cargos, lineas);
                answer = co_await std::move(request);
            });
        if (!co_await std::move(running) || !answer)
            co_return false;
        if (self) {
            m_form.aplicar(*answer);
            showAppSnack(this, u"Devolución registrada"_s, AppSnackKind::success);
        }
        co_return true;
    } catch (...) {
        rentalFormFailed(self, u"Registrar devolución"_s);
    }
    co_return false;
}

QCoro::Task<void> RentalFormScreen::_devolverDeposito()
{
    QPointer<RentalFormScreen> self(this);
    try {
        // The register is looked up before the question and kept as a copy, so the one named in
        // the dialog is the one the refund uses, whatever opens or closes meanwhile.
        const std::optional<CashRegister> caja = cajaAbierta();
        if (!caja) {
            aviso(u"Primero abre un turno en cajas y cortes para devolver el depósito."_s);
            co_return;
        }
        // Only for the sentence in the dialog: the request carries the two uids and no amount.
        const double deposito = m_form.renta() ? m_form.renta()->deposito : 0.0;
        AppConfirmOptions confirm;
        confirm.style = AppConfirmStyle::warning;
        QCoro::Task<bool> asking = showAppConfirmDialog(
            this, u"¿Devolver depósito?"_s,
            u"Se sacarán "_s + AppFormat::money(deposito) + u" de la caja "_s + caja->name + u"."_s,
            u"Devolver depósito"_s, confirm);
        if (!co_await std::move(asking) || !self)
            co_return;
        const QString uid = m_form.uid();
        const QString cajaUid = caja->uid;
        std::optional<Rental> answer;
        QCoro::Task<bool> running = _accion([this, &answer, &uid, &cajaUid]() -> QCoro::Task<void> {
            QCoro::Task<Rental> request = m_api.refundDeposit(uid, cajaUid);
            answer = co_await std::move(request);
        });
        if (!co_await std::move(running) || !self || !answer)
            co_return;
        m_form.aplicar(*answer);
        showAppSnack(this, u"Depósito devuelto"_s, AppSnackKind::success);
    } catch (...) {
        rentalFormFailed(self, u"Devolver depósito"_s);
    }
}

QCoro::Task<void> RentalFormScreen::_cancelar()
{
    QPointer<RentalFormScreen> self(this);
    try {
        QCoro::Task<std::optional<QString>> asking = showCancelReasonDialog(
            this, CancelKind::renta, u"Cancelar renta"_s,
            u"La renta "_s + m_form.folio() + u" se cancelará y dejará de ocupar disponibilidad."_s,
            u"Cancelar renta"_s, u"Volver"_s);
        const std::optional<QString> motivo = co_await std::move(asking);
        // No value means no reason came back, and the rental stays as it is.
        if (!motivo || !self)
            co_return;
        const QString uid = m_form.uid();
        std::optional<Rental> answer;
        QCoro::Task<bool> running = _accion([this, &answer, &uid, &motivo]() -> QCoro::Task<void> {
            QCoro::Task<Rental> request = m_api.cancel(uid, *motivo);
            answer = co_await std::move(request);
        });
        if (!co_await std::move(running) || !self || !answer)
            co_return;
        m_form.aplicar(*answer);
        showAppSnack(this, u"Renta cancelada"_s, AppSnackKind::info);
    } catch (...) {
        rentalFormFailed(self, u"Cancelar renta"_s);
    }
}

QCoro::Task<void> RentalFormScreen::_contratoPdf()
{
    QPointer<RentalFormScreen> self(this);
    try {
        const QString uid = m_form.uid();
        std::optional<QByteArray> bytes;
        QCoro::Task<bool> running = _accion([this, &bytes, &uid]() -> QCoro::Task<void> {
            QCoro::Task<QByteArray> request = m_api.contractPdf(uid);
            bytes = co_await std::move(request);
        });
        if (!co_await std::move(running) || !self || !bytes)
            co_return;
        const QString id = m_form.folio().isEmpty() ? uid : m_form.folio();
        // The request has already succeeded here, so errors in writing or opening the file get
        // their own message; what is not a std::exception goes on to the outer handler.
        try {
            // The user's own documents folder; the name keeps only the folio's letters,
            // digits, "-" and "_".
            const QString path = SharedPdf::write(u"contrato_"_s, id, *bytes, m_hooks.folder);
            // Saved is done: the user is told where it is whether or not a viewer opens it.
            const QString text = u"Contrato de renta "_s + id;
            // The share hook is copied into the lambda, so it needs no live screen; without that
            // hook it answers false.
            openAndReport(this, SharedDocument{path, text, text},
                          [share = m_hooks.share](const SharedDocument &document) {
                              return share && share(document.path, document.text);
                          });
        } catch (const std::exception &e) {
            showAppSnack(this, u"No se pudo generar el contrato: "_s + QString::fromUtf8(e.what()),
                         AppSnackKind::error);
        }
    } catch (...) {
        rentalFormFailed(self, u"Contrato PDF"_s);
    }
}
