// The purchase wizard's capture step and the server's reading of a supplier's ticket.

#include "app/screens/purchase_scanner_wizard.h"

#include <QPointer>

#include "app/models/supplier.h"
#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/screens/purchase_scanner/purchase_order_rules.h"
#include "app/screens/purchase_scanner/purchase_scan_reading.h"
#include "app/services/ai_product_service.h"
#include "app/services/api_exception.h"
#include "app/services/app_log.h"
#include "app/widgets/ia/ia_capture_step.h"
#include "app/widgets/ia/ia_pickers.h"

using namespace Qt::StringLiterals;

namespace {

// The sentence a failed reading leaves on the capture step.
QString readingFailureText(const std::exception &failure)
{
    // The order of these tests matters: an ApiException or a JsonTypeError has its own sentence,
    // and only what is left falls back to what(). A 503 gets the same sentence as a missing
    // connection.
    if (const auto *api = dynamic_cast<const ApiException *>(&failure)) {
        if (api->tipo() == TipoError::sinConexion || api->statusCode() == 503)
            return u"La lectura con IA necesita internet."_s;
        return api->mensaje();
    }
    if (dynamic_cast<const JsonTypeError *>(&failure))
        return u"La respuesta del servidor no se pudo leer. Intenta de nuevo."_s;
    QString text = QString::fromUtf8(failure.what());
    // The prefix is 11 characters long, so "Exception: sin tinta" becomes "sin tinta". A text
    // holding only the prefix ends up empty and takes the general sentence below.
    if (text.startsWith(u"Exception: "_s))
        text = text.mid(11);
    return text.isEmpty() ? u"No se pudo leer el ticket."_s : text;
}

} // namespace

void PurchaseScannerWizard::refreshCapture()
{
    m_capture->setState(m_file, m_error);
}

// Clearing the error here keeps an earlier failed reading from showing again when the user comes
// back to the capture step.
void PurchaseScannerWizard::_captureManually()
{
    m_error.reset();
    setStep(stepItems);
    refresh();
}

QCoro::Task<void> PurchaseScannerWizard::_pickImage(const bool camera)
{
    QCoro::Task<void> picking =
        _pick(camera ? IaSource::camera : IaSource::gallery, u"Error al capturar imagen: "_s);
    co_await std::move(picking);
}

QCoro::Task<void> PurchaseScannerWizard::_pickFile()
{
    QCoro::Task<void> picking = _pick(IaSource::file, u"No se pudo abrir el archivo: "_s);
    co_await std::move(picking);
}

// The prefix is taken by value because it is used after the co_await, when a reference to the
// caller's temporary could be dangling.
QCoro::Task<void> PurchaseScannerWizard::_pick(const IaSource source, const QString failurePrefix)
{
    QPointer<PurchaseScannerWizard> self(this);
    QCoro::Task<IaPicked> picking = iaPick(this, source);
    const IaPicked picked = co_await std::move(picking);
    // The wizard can be destroyed while the picker is open, so `self` has to be tested before
    // shown(), which is a call on the wizard itself.
    if (!self || !shown())
        co_return;
    if (picked.failure) {
        // The wizard stays where it was; the capture says why.
        m_error = failurePrefix + *picked.failure;
        refresh();
        co_return;
    }
    // Neither a failure nor a path means that nothing was chosen; the wizard keeps its file, step
    // and rows.
    if (!picked.path)
        co_return;
    m_photo.keep(picked);
    QCoro::Task<void> reading = _readChosen(*picked.path);
    co_await std::move(reading);
}

QCoro::Task<void> PurchaseScannerWizard::_readChosen(const QString path)
{
    // The file has to be set before _processImage(), which returns at once without one. The step
    // is assigned directly because the refresh() in _processImage() does the redraw.
    m_file = path;
    m_error.reset();
    m_step = stepAnalysis;
    QCoro::Task<void> reading = _processImage();
    co_await std::move(reading);
}

QCoro::Task<void> PurchaseScannerWizard::_processImage()
{
    // m_reading keeps a second call from sending another request while the first one is awaited.
    if (!m_file || m_reading)
        co_return;
    QPointer<PurchaseScannerWizard> self(this);
    m_reading = true;
    m_error.reset();
    refresh();
    try {
        ApiService *api = m_state.services().api;
        // Thrown inside the try so that a missing service ends in the same handler as a failed
        // request and shows the sentence about needing internet.
        if (!api)
            throw ApiException(u"Sin conexión a internet"_s, TipoError::sinConexion);
        QCoro::Task<Json> request = AiProductService::leerTicket(*api, *m_file);
        const Json compra = co_await std::move(request);
        if (!self || !shown())
            co_return;
        // The catalogue is walked once for the whole reading.
        purchasescan::TicketReading reading =
            purchasescan::readTicket(compra, purchasescan::catalogueWalk(m_state.products()));
        m_ticketSupplierName = reading.supplierName;
        if (reading.supplierUid) {
            // The ticket's supplier is selected only when it is among the loaded suppliers;
            // otherwise the current selection stays.
            for (const Supplier &supplier : m_state.enterprise().suppliers()) {
                if (supplier.uid == *reading.supplierUid) {
                    m_supplierUid = supplier.uid;
                    break;
                }
            }
        }
        // With an order loaded the reading joins its lines instead of replacing them.
        m_items = m_orderUid ? purchaseorders::mergeReading(m_items, reading.rows)
                             : std::move(reading.rows);
        // The list was just replaced, so the old index could point past its end.
        m_currentIndex = 0;
        m_showAll = false;
        m_reading = false;
        m_step = stepItems;
        refresh();
    } catch (const std::exception &e) {
        if (!self || !shown())
            co_return;
        // The rows stay as they were.
        m_reading = false;
        m_error = readingFailureText(e);
        m_step = stepCapture;
        refresh();
    } catch (...) {
        // Reached by exceptions that do not derive from std::exception. They are logged, then the
        // wizard returns to the capture step as after any other failure.
        AppLog::noAtrapadoActual();
        if (self && shown()) {
            m_reading = false;
            m_error = u"No se pudo leer el ticket."_s;
            m_step = stepCapture;
            refresh();
        }
    }
}
