/*
 * Carries one rental contract from creation or loading, through its edits and wizard steps, to the
 * request body that saves it. nueva() or abrir() starts it, aplicar() fills it from a server
 * answer, and the edit operations change texts, dates and lines before changed() is emitted. The
 * days text is the one source of the charged days: the amounts, the step checks and cuerpo() all
 * read it again. cuerpo() repeats the date, days and overflow checks but not the search for an
 * article line, so confirmar() has to pass first.
 */
#include "app/providers/rentals/rental_form_state.h"

#include <algorithm>
#include <cmath>

#include "app/providers/rentals/rental_form_rules.h"
#include "platform/core/finite_total.h"
#include "platform/core/fixed_decimal.h"

using namespace Qt::StringLiterals;

namespace {

// Lines of this type are priced per day; lines of other types are charged once.
const QString kRentalArticulo = u"articulo"_s;
// 24 hours in microseconds: 24 × 3,600 × 1,000,000.
constexpr qint64 kRentalDayMicros = 86'400'000'000;

} // namespace

// m_fin copies m_inicio, which works because m_inicio is declared before it. The two stay equal
// until nueva() or aplicar() sets them, and pasoValido(0) refuses equal dates.
RentalFormState::RentalFormState(QObject *parent)
    : QObject(parent), m_inicio(DateTime::now()), m_fin(m_inicio)
{}

// Expects a newly built object: lines, customer and m_renta are not reset. The contract is not
// marked as edited, so leaving it untouched loses nothing typed.
void RentalFormState::nueva(const DateTime &now)
{
    m_uid = rentalform::_nuevoUid();
    m_folio = newRentalFolio();
    m_inicio = rentalform::siguienteHora(now);
    m_fin = m_inicio.addMicroseconds(kRentalDayMicros);
    // Needs both dates in place, since the days are counted from them.
    m_textos[static_cast<size_t>(Campo::dias)] = QString::number(rentalDays(m_inicio, m_fin));
    m_textos[static_cast<size_t>(Campo::deposito)] = u"0"_s;
    m_cargando = false;
    notify();
}

void RentalFormState::abrir(const QString &uid)
{
    // Only the uid is known at this point. aplicar() does not lower the loading flag, so
    // setCargando(false) must follow.
    m_uid = uid;
    m_cargando = true;
    notify();
}

void RentalFormState::escribir(const Campo campo, const QString &text)
{
    editar([&] {
        m_textos[static_cast<size_t>(campo)] = text;
        // Set inside the change, so the single notification already shows the days as manual.
        if (campo == Campo::dias)
            m_diasManuales = true;
    });
}

void RentalFormState::setCargando(const bool cargando)
{
    // An unchanged flag emits nothing. These setters bypass editar() because the state of the
    // screen is no edit of the contract.
    if (m_cargando == cargando)
        return;
    m_cargando = cargando;
    notify();
}

void RentalFormState::setErrorCarga(const bool error)
{
    if (m_errorCarga == error)
        return;
    m_errorCarga = error;
    notify();
}

void RentalFormState::setOcupado(const bool ocupado)
{
    if (m_ocupado == ocupado)
        return;
    m_ocupado = ocupado;
    notify();
}

void RentalFormState::aplicar(const Rental &renta)
{
    // The whole answer is kept beside the editable copies: the charged amount, the status and the
    // deposit line are read from it later.
    m_renta = renta;
    m_uid = renta.uid;
    m_folio = renta.folio;
    m_clienteUid = renta.clienteUid;
    m_textos[static_cast<size_t>(Campo::nombre)] = renta.clienteNombre;
    m_textos[static_cast<size_t>(Campo::telefono)] = renta.clienteTelefono;
    m_textos[static_cast<size_t>(Campo::dias)] = QString::number(renta.dias);
    m_textos[static_cast<size_t>(Campo::deposito)] = toStringAsFixed(renta.deposito, 2);
    m_textos[static_cast<size_t>(Campo::direccion)] = renta.direccionEntrega;
    m_textos[static_cast<size_t>(Campo::notas)] = renta.notas;
    m_inicio = renta.inicio;
    m_fin = renta.fin;
    m_lineas.clear();
    for (const RentalLine &line : renta.detalles) {
        // The deposit is edited as a text of its own; keeping its line here as well would count it
        // twice in total().
        if (line.tipo != u"deposito"_s)
            m_lineas.push_back(line);
    }
    // Whether the days were typed is worked out from the answer. If the dates count as 3 days but
    // 2 are charged, the 2 was set by hand and later date changes must leave it alone.
    m_diasManuales = renta.dias != rentalDays(renta.inicio, renta.fin);
    m_editandoDias = false;
    m_sucio = false;
    notify();
}

// The change runs before this returns, so callers may capture their arguments by reference. The
// edited mark is set even when the change finds nothing to alter, as when quitarLinea() gets an
// unknown uid.
void RentalFormState::editar(const std::function<void()> &change)
{
    change();
    m_sucio = true;
    notify();
}

qint64 RentalFormState::diasCobrados() const
{
    // An empty or unreadable field counts as 1 day, so amounts still show while the user retypes
    // it. A typed 0 stays 0. pasoValido() and cuerpo() fall back to 0 instead, so they refuse the
    // same empty field.
    return rentalform::enteroDe(texto(Campo::dias)).value_or(1);
}

namespace {

// A line's amount and the contract's sums, each refused once it overflows.
FiniteTotal lineAmount(const RentalLine &line, const qint64 dias)
{
    FiniteTotal amount;
    const std::optional<double> perUnit = finiteProduct(line.cantidad, line.precioUnitario);
    if (!perUnit)
        amount.add(INFINITY);
    else if (line.tipo == kRentalArticulo)
        amount.addProduct(*perUnit, static_cast<double>(dias));
    else
        amount.add(*perUnit);
    return amount;
}

FiniteTotal linesTotal(const std::vector<RentalLine> &lines, const qint64 dias)
{
    FiniteTotal sum;
    for (const RentalLine &line : lines) {
        const FiniteTotal amount = lineAmount(line, dias);
        // An overflowed amount reads as 0, which would vanish in the sum. Passing INFINITY on
        // makes the whole sum fail as well.
        sum.add(amount.ok() ? amount.value() : INFINITY);
    }
    return sum;
}

} // namespace

double RentalFormState::importe(const RentalLine &line) const
{
    return lineAmount(line, diasCobrados()).value();
}

double RentalFormState::subtotal() const
{
    return linesTotal(m_lineas, diasCobrados()).value();
}

bool RentalFormState::cifrasFinitas() const
{
    // Follows the same terms as total() and pendiente(), including the charged amount taken off,
    // so an overflow at any of those steps is caught.
    FiniteTotal sum = linesTotal(m_lineas, diasCobrados());
    sum.add(depositoValor());
    if (m_renta)
        sum.add(-m_renta->cobrado);
    return sum.ok();
}

double RentalFormState::depositoValor() const
{
    // A negative deposit counts as 0, both in the totals and in what cuerpo() sends.
    return std::max(0.0, rentalform::_parse(texto(Campo::deposito)));
}

double RentalFormState::total() const
{
    FiniteTotal sum;
    // A subtotal that overflowed has already become 0 here, so this figure alone cannot reveal it;
    // cifrasFinitas() can.
    sum.add(subtotal());
    sum.add(depositoValor());
    return sum.value();
}

double RentalFormState::pendiente() const
{
    // Nothing is owed on a cancelled contract, whatever was charged before it was cancelled.
    if (m_renta && m_renta->estado == RentalStatus::cancelada)
        return 0.0;
    FiniteTotal rest;
    rest.add(total());
    rest.add(-(m_renta ? m_renta->cobrado : 0.0));
    // Charging more than the total leaves 0, not a negative debt: 900 with 1,000 charged gives 0.
    return std::max(0.0, rest.value());
}

bool RentalFormState::editable() const
{
    if (!m_renta)
        return true;
    // Dates or amounts that could not be read must not be written back as "now" or 0, nor a
    // text cut for the screen over the whole one.
    if (!m_renta->fechasLegibles || !m_renta->importesLegibles || !m_renta->textosCompletos)
        return false;
    // A returned or cancelled contract is closed to edits; every other status stays open.
    return m_renta->estado != RentalStatus::devuelta && m_renta->estado != RentalStatus::cancelada;
}

bool RentalFormState::depositoCobrado() const
{
    if (!m_renta)
        return false;
    // Searches the server's lines because aplicar() leaves the deposit out of m_lineas.
    return std::any_of(m_renta->detalles.begin(), m_renta->detalles.end(),
                       [](const RentalLine &l) { return l.tipo == u"deposito"_s && l.cobrado; });
}

bool RentalFormState::hayArticuloCobrado() const
{
    return std::any_of(m_lineas.begin(), m_lineas.end(),
                       [](const RentalLine &l) { return l.tipo == kRentalArticulo && l.cobrado; });
}

void RentalFormState::irAPaso(const int paso)
{
    if (m_paso == paso)
        return;
    m_paso = paso;
    notify();
}

// Not const, since the articles step updates m_sinArticulos. An empty text is still a refusal:
// callers must test whether there is a value, not whether the text is empty.
std::optional<QString> RentalFormState::pasoValido(const int paso)
{
    if (paso == 0) {
        if (!m_fin.isAfter(m_inicio))
            return kFinAntesDeInicio;
        if (rentalform::enteroDe(texto(Campo::dias)).value_or(0) < 1)
            return kDiasMinimos;
        return std::nullopt;
    }
    if (paso == 1) {
        const bool valido = std::any_of(m_lineas.begin(), m_lineas.end(), [](const RentalLine &l) {
            return l.tipo == kRentalArticulo;
        });
        // Notifies on a change of the flag only, so repeated checks with the same outcome stay
        // silent.
        if (m_sinArticulos != !valido) {
            m_sinArticulos = !valido;
            notify();
        }
        if (valido && !cifrasFinitas())
            return kImporteDemasiadoGrande;
        return valido ? std::nullopt : std::optional<QString>(QString());
    }
    // The later steps have nothing to check.
    return std::nullopt;
}

std::optional<QString> RentalFormState::siguiente()
{
    std::optional<QString> aviso = pasoValido(m_paso);
    // On the last step the minimum keeps the number at kUltimoPaso, and irAPaso() then does
    // nothing.
    if (!aviso)
        irAPaso(std::min(m_paso + 1, kUltimoPaso));
    return aviso;
}

std::optional<QString> RentalFormState::confirmar()
{
    // Rechecks from the start, because dates or lines may have changed after their step was
    // passed.
    for (int paso = 0; paso < kUltimoPaso; ++paso) {
        if (std::optional<QString> aviso = pasoValido(paso)) {
            irAPaso(paso);
            return aviso;
        }
    }
    return std::nullopt;
}

// The first failed check decides the message. A missing branch or an overflow is reported as an
// error, the other refusals as warnings.
std::variant<Json, RentalFormState::Rechazo>
RentalFormState::cuerpo(const QString &sucursalUid) const
{
    if (sucursalUid.isEmpty())
        return Rechazo{kSinSucursal, true};
    const qint64 dias = rentalform::enteroDe(texto(Campo::dias)).value_or(0);
    if (dias < 1)
        return Rechazo{kDiasMinimos};
    if (!m_fin.isAfter(m_inicio))
        return Rechazo{kFinAntesDeInicio};
    // aplicar() copied these values into the form even if they could not be read, so saving would
    // overwrite the stored ones.
    if (m_renta && !m_renta->fechasLegibles)
        return Rechazo{kFechasIlegibles};
    if (m_renta && !m_renta->importesLegibles)
        return Rechazo{kImportesIlegibles};
    if (m_renta && !m_renta->textosCompletos)
        return Rechazo{kTextosRecortados};
    if (!cifrasFinitas())
        return Rechazo{kImporteDemasiadoGrande, true};

    Json detalles = Json::array();
    for (const RentalLine &line : m_lineas)
        detalles.push_back(line.toInputJson());
    Json body = Json::object();
    body["folio"] = json::fromQString(m_folio);
    body["sucursal_uid"] = json::fromQString(sucursalUid);
    // A customer typed by hand has no uid and goes as an explicit null, with the name and phone
    // beside it.
    body["cliente_uid"] = m_clienteUid ? json::fromQString(*m_clienteUid) : Json(nullptr);
    body["cliente_nombre"] = json::fromQString(texto(Campo::nombre).trimmed());
    body["cliente_telefono"] = json::fromQString(texto(Campo::telefono).trimmed());
    // Both dates go out in UTC, whatever zone they were picked in.
    body["inicio"] = json::fromQString(m_inicio.toUtc().toIso8601String());
    body["fin"] = json::fromQString(m_fin.toUtc().toIso8601String());
    body["dias"] = dias;
    // The deposit is sent as text with two decimals, such as "150.00", while the days go as a
    // number.
    body["deposito"] = json::fromQString(toStringAsFixed(depositoValor(), 2));
    body["direccion_entrega"] = json::fromQString(texto(Campo::direccion).trimmed());
    body["notas"] = json::fromQString(texto(Campo::notas).trimmed());
    body["detalles"] = std::move(detalles);
    return body;
}

void RentalFormState::elegirCliente(const Customer &customer)
{
    // Name and phone are copied into the editable texts. Typing over them later does not drop the
    // customer's uid; quitarCliente() does.
    editar([&] {
        m_clienteUid = customer.uid;
        m_textos[static_cast<size_t>(Campo::nombre)] = customer.name;
        m_textos[static_cast<size_t>(Campo::telefono)] = customer.phone;
    });
}

void RentalFormState::quitarCliente()
{
    editar([&] {
        m_clienteUid.reset();
        m_textos[static_cast<size_t>(Campo::nombre)].clear();
        m_textos[static_cast<size_t>(Campo::telefono)].clear();
    });
}

void RentalFormState::cambiarInicio(const DateTime &inicio)
{
    editar([&] {
        m_inicio = inicio;
        // A start moved to or past the return pushes the return to 24 hours later. With a return
        // on Tuesday 10:00, a start on Wednesday 10:00 moves it to Thursday 10:00.
        if (!m_fin.isAfter(m_inicio))
            m_fin = m_inicio.addMicroseconds(kRentalDayMicros);
        recalcularDias();
    });
}

bool RentalFormState::cambiarFin(const DateTime &fin)
{
    // Checked outside editar(), so a refused date neither marks the contract as edited nor
    // notifies.
    if (!fin.isAfter(m_inicio))
        return false;
    editar([&] {
        m_fin = fin;
        recalcularDias();
    });
    return true;
}

void RentalFormState::recalcularDias()
{
    // Typed days win over the dates. A charged article line also freezes them, because its amount
    // is multiplied by the days and would shift after being charged.
    if (m_diasManuales || hayArticuloCobrado())
        return;
    m_textos[static_cast<size_t>(Campo::dias)] = QString::number(rentalDays(m_inicio, m_fin));
}

void RentalFormState::mostrarEditorDias()
{
    if (m_editandoDias)
        return;
    // Opening the editor changes no contract data, so this does not go through editar().
    m_editandoDias = true;
    notify();
}

void RentalFormState::diasPorFechas()
{
    editar([&] {
        // Must be cleared before recalcularDias(), which returns early while the days are manual.
        // With a charged article line the text stays as it is even then.
        m_diasManuales = false;
        m_editandoDias = false;
        recalcularDias();
    });
}

void RentalFormState::guardarLinea(const std::optional<RentalLine> &line, const QString &nombre,
                                   const double cantidad, const double precio)
{
    editar([&] {
        if (!line) {
            RentalLine cargo;
            cargo.uid = rentalform::_nuevoUid();
            cargo.tipo = u"cargo"_s;
            cargo.nombre = nombre;
            cargo.cantidad = 1;
            cargo.precioUnitario = precio;
            m_lineas.push_back(cargo);
            // Leaves the lambda only; editar() still marks the edit and notifies.
            return;
        }
        // Looked up again by uid, since the list may have changed after the caller took its copy.
        // The replacement is built from that copy, not from the stored line.
        const auto found =
            std::find_if(m_lineas.begin(), m_lineas.end(),
                         [&line](const RentalLine &l) { return l.uid == line->uid; });
        if (found != m_lineas.end())
            *found = rentalform::_copiar(*line, cantidad, nombre, precio);
    });
}

void RentalFormState::quitarLinea(const QString &uid)
{
    editar([&] {
        m_lineas.erase(std::remove_if(m_lineas.begin(), m_lineas.end(),
                                      [&uid](const RentalLine &l) { return l.uid == uid; }),
                       m_lineas.end());
    });
}

void RentalFormState::sumarArticulo(const AvailabilityItem &item)
{
    editar([&] {
        // Clears the missing-article warning at once, without waiting for the next pasoValido().
        m_sinArticulos = false;
        // A charged line is never grown: adding a unit to an item with 2 charged units starts a
        // second line with quantity 1.
        const auto found = std::find_if(m_lineas.begin(), m_lineas.end(), [&item](const auto &l) {
            return l.tipo == kRentalArticulo && !l.cobrado &&
                   l.presentacionUid == item.presentationUid;
        });
        if (found != m_lineas.end()) {
            *found = rentalform::_copiar(*found, found->cantidad + 1);
            return;
        }
        RentalLine line;
        line.uid = rentalform::_nuevoUid();
        line.tipo = kRentalArticulo;
        line.productoUid = item.productUid;
        line.presentacionUid = item.presentationUid;
        line.nombre = item.name;
        line.cantidad = 1;
        // The price is taken when the line is created; further units keep the line's own price.
        line.precioUnitario = item.price;
        m_lineas.push_back(line);
    });
}

void RentalFormState::notify()
{
    // Directly connected slots run inside this call, so the state must be complete before it.
    emit changed();
}
