#pragma once

#include <map>
#include <optional>
#include <variant>
#include <vector>

#include <QList>
#include <QString>

#include "app/models/rental.h"
#include "app/services/rental_api.h"

// What the return form holds while the user registers a return: the returned quantity of each
// rented article (as typed) and the charges, some proposed by the form itself: a shortage
// charge per article that came back short, at its replacement cost, and a late charge when the
// server marks the contract as overdue. Lives as long as the form.
class RentalReturnDraft final
{
public:
    // One editable charge. `origen`: none for one added by hand, "retraso" for the late charge,
    // an article line's uid for its shortage charge.
    struct Cargo
    {
        int id = 0;
        std::optional<QString> origen;
        QString nombre;
        QString monto;
    };

    struct Envio
    {
        QList<RentalDevolucion> lineas;
        QList<RentalCargo> cargos;
    };

    explicit RentalReturnDraft(const Rental &renta);

    const std::vector<RentalLine> &articulos() const { return m_articulos; }
    QString devuelto(const QString &uid) const;
    // The returned quantity typed for a line; its shortage charge follows.
    void setDevuelto(const QString &uid, const QString &text);

    const std::vector<Cargo> &cargos() const { return m_cargos; }
    const Cargo *cargo(int id) const;
    // Answers the new charge's id.
    int agregarCargo();
    void quitarCargo(int id);
    void setNombre(int id, const QString &nombre);
    void setMonto(int id, const QString &monto);
    // Raised whenever a charge is added or removed (the rows to show change).
    int estructura() const { return m_estructura; }

    // The quantities of every article and the charges with an amount, or the warning that stops
    // the return.
    std::variant<Envio, QString> submit() const;

private:
    void _recalcularFaltante(const RentalLine &line);
    Cargo *mutableCargo(int id);

    std::vector<RentalLine> m_articulos;
    std::map<QString, QString> m_devueltos;
    std::vector<Cargo> m_cargos;
    int m_nextId = 1;
    int m_estructura = 0;
};
