/*
 * Turns a contract's state and dates into its three or four progress stages: the texts come first,
 * then one pass marks each stage from how far the state has got.
 */
#include "app/providers/rentals/rental_stages.h"

#include "app/utils/app_format.h"

using namespace Qt::StringLiterals;

std::vector<RentalStage> rentalStages(const Rental &renta)
{
    // The late flag counts only while the goods are out; once they are back the stage shows the
    // return date even if the flag is still set.
    const bool atrasada = renta.estado == RentalStatus::entregada && renta.atrasada;
    QString devuelta;
    if (atrasada) {
        devuelta = u"Atrasada"_s;
        if (renta.diasRetraso >= 1)
            devuelta += u" · "_s + QString::number(renta.diasRetraso) + u" d"_s;
    } else if (renta.devueltaEn) {
        devuelta = AppFormat::dateTime(*renta.devueltaEn);
    } else {
        devuelta = u"Regresa "_s + AppFormat::dateTime(renta.fin);
    }
    std::vector<RentalStage> out = {
        {1, u"Reservada"_s, u"Sale "_s + AppFormat::dateTime(renta.inicio)},
        {2, u"Entregada"_s,
         renta.entregadaEn ? AppFormat::dateTime(*renta.entregadaEn) : u"Por entregar"_s},
        {3, u"Devuelta"_s, devuelta, false, false, atrasada},
    };
    // A zero deposit leaves three stages.
    if (renta.deposito > 0) {
        out.push_back({4, u"Depósito devuelto"_s,
                       renta.depositoDevueltoEn ? AppFormat::dateTime(*renta.depositoDevueltoEn)
                                                : AppFormat::money(renta.deposito)});
    }
    // Any state but the first two counts as 3, so callers must keep cancelled contracts out.
    const int alcanzadas = renta.estado == RentalStatus::reservada   ? 1
                           : renta.estado == RentalStatus::entregada ? 2
                                                                     : 3;
    // Returned with a 500 deposit still held: stages 1 to 3 are done and 4 is current. Once it is
    // paid back, all four are done and none is current.
    const bool todo = renta.estado == RentalStatus::devuelta &&
                      (!(renta.deposito > 0) || renta.depositoDevueltoEn.has_value());
    for (RentalStage &stage : out) {
        stage.hecha = todo || stage.numero <= alcanzadas;
        stage.actual = !todo && stage.numero == alcanzadas + 1;
    }
    return out;
}
