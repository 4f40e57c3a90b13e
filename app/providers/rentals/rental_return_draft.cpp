/*
 * Drafts the return of a rental: how much of each article came back and which extra charges
 * follow. The constructor fills in returned quantities, charges for missing units and a late
 * charge; setDevuelto() then keeps the missing-unit charges in step with the typed quantities.
 * submit() checks the draft and gives either the data to send or an error text. m_estructura goes
 * up when a charge row is added or removed, not when its text changes.
 */
#include "app/providers/rentals/rental_return_draft.h"

#include <algorithm>

#include "app/providers/rentals/rental_form_rules.h"
#include "platform/core/fixed_decimal.h"

using namespace Qt::StringLiterals;

RentalReturnDraft::RentalReturnDraft(const Rental &renta)
{
    for (const RentalLine &line : renta.detalles) {
        if (line.tipo == u"articulo"_s)
            m_articulos.push_back(line);
    }
    for (const RentalLine &line : m_articulos) {
        // Without a recorded return the full quantity is assumed, so no missing-unit charge
        // appears at first.
        m_devueltos[line.uid] = rentalform::_numero(line.cantidadDevuelta.value_or(line.cantidad));
        _recalcularFaltante(line);
    }
    if (renta.atrasada && renta.diasRetraso > 0) {
        double porDia = 0;
        // Uses the full rented quantity: 2 units at 100 plus 1 at 50 make 250 a day, and 3 days
        // late give "750.00".
        for (const RentalLine &line : m_articulos)
            porDia += line.cantidad * line.precioUnitario;
        m_cargos.push_back({m_nextId++, u"retraso"_s,
                            u"Retraso "_s + QString::number(renta.diasRetraso) + u" d"_s,
                            toStringAsFixed(static_cast<double>(renta.diasRetraso) * porDia, 2)});
        ++m_estructura;
    }
}

QString RentalReturnDraft::devuelto(const QString &uid) const
{
    const auto found = m_devueltos.find(uid);
    return found == m_devueltos.end() ? QString() : found->second;
}

void RentalReturnDraft::setDevuelto(const QString &uid, const QString &text)
{
    const auto line = std::find_if(m_articulos.begin(), m_articulos.end(),
                                   [&uid](const RentalLine &l) { return l.uid == uid; });
    // An unknown uid is ignored, so m_devueltos holds entries for article lines only.
    if (line == m_articulos.end())
        return;
    // Stored first, because _recalcularFaltante() reads the text back through devuelto().
    m_devueltos[uid] = text;
    _recalcularFaltante(*line);
}

void RentalReturnDraft::_recalcularFaltante(const RentalLine &line)
{
    // With 5 rented and "3" returned, 2 are missing; at a replacement cost of 120 the charge is
    // "240.00". Empty text reads as 0, so everything counts as missing.
    const double faltante = line.cantidad - rentalform::_parse(devuelto(line.uid));
    // The line's uid in `origen` ties a charge to its article. If the user removed that charge,
    // the next change that leaves units missing adds it again.
    const auto charge = std::find_if(m_cargos.begin(), m_cargos.end(), [&line](const Cargo &c) {
        return c.origen && *c.origen == line.uid;
    });
    if (faltante > 0) {
        const QString monto = toStringAsFixed(faltante * line.costoReposicion, 2);
        if (charge == m_cargos.end()) {
            m_cargos.push_back({m_nextId++, line.uid, u"Faltante: "_s + line.nombre, monto});
            ++m_estructura;
        } else {
            // The concept stays as the user left it.
            charge->monto = monto;
        }
    } else if (charge != m_cargos.end()) {
        m_cargos.erase(charge);
        ++m_estructura;
    }
}

const RentalReturnDraft::Cargo *RentalReturnDraft::cargo(const int id) const
{
    // The pointer leads into m_cargos, so it must not be kept across a call that adds or removes
    // charges.
    const auto found =
        std::find_if(m_cargos.begin(), m_cargos.end(), [id](const Cargo &c) { return c.id == id; });
    return found == m_cargos.end() ? nullptr : &*found;
}

RentalReturnDraft::Cargo *RentalReturnDraft::mutableCargo(const int id)
{
    return const_cast<Cargo *>(cargo(id));
}

int RentalReturnDraft::agregarCargo()
{
    // Having no origin keeps this row out of reach of _recalcularFaltante(). Ids only grow, so a
    // removed row's id is not used again.
    m_cargos.push_back({m_nextId, std::nullopt, QString(), QString()});
    ++m_estructura;
    return m_nextId++;
}

void RentalReturnDraft::quitarCargo(const int id)
{
    const auto found =
        std::find_if(m_cargos.begin(), m_cargos.end(), [id](const Cargo &c) { return c.id == id; });
    if (found == m_cargos.end())
        return;
    m_cargos.erase(found);
    ++m_estructura;
}

void RentalReturnDraft::setNombre(const int id, const QString &nombre)
{
    // An id that is no longer there is ignored.
    if (Cargo *c = mutableCargo(id))
        c->nombre = nombre;
}

void RentalReturnDraft::setMonto(const int id, const QString &monto)
{
    if (Cargo *c = mutableCargo(id))
        c->monto = monto;
}

std::variant<RentalReturnDraft::Envio, QString> RentalReturnDraft::submit() const
{
    Envio envio;
    for (const RentalLine &line : m_articulos) {
        const double devuelto = rentalform::_parse(this->devuelto(line.uid));
        // Both ends are allowed: 0 means nothing came back.
        if (devuelto < 0 || devuelto > line.cantidad)
            return u"La cantidad devuelta de "_s + line.nombre + u" debe estar entre 0 y "_s +
                   rentalform::_numero(line.cantidad) + u"."_s;
        envio.lineas.append({line.uid, devuelto});
    }
    for (const Cargo &c : m_cargos) {
        const double monto = rentalform::_parse(c.monto);
        // Rows without a positive amount are dropped before the name is checked, so a blank row
        // does not block the return.
        if (!(monto > 0))
            continue;
        const QString nombre = c.nombre.trimmed();
        if (nombre.isEmpty())
            return u"Pon concepto a los cargos con monto."_s;
        envio.cargos.append({nombre, monto});
    }
    return envio;
}
