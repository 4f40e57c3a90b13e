/*
 * Checks the draft behind a rental return: quantities typed per article become shortage charges,
 * lateness adds one more charge, and submit() gives either the lines and charges to send or a
 * warning text. Each test builds a contract with returnRental(), edits the draft with text as a
 * form would, and compares the plain strings made by cargos() and sent(). A draft keeps its state
 * from one step to the next, so the order of the edits within a test matters.
 */
#include <gtest/gtest.h>

#include "app/providers/rentals/rental_return_draft.h"

using namespace Qt::StringLiterals;

namespace {

// Leaving devuelta out means that no returned quantity is recorded yet; the draft then starts from
// the full amount, as the 10 chairs of the first test show.
RentalLine returnLine(const QString &uid, const QString &nombre, const double cantidad,
                      const double precio, const double reposicion,
                      const std::optional<double> devuelta = std::nullopt)
{
    RentalLine line;
    line.uid = uid;
    line.tipo = u"articulo"_s;
    line.nombre = nombre;
    line.cantidad = cantidad;
    line.precioUnitario = precio;
    line.costoReposicion = reposicion;
    line.cantidadDevuelta = devuelta;
    return line;
}

// A deposit line closes the contract, so the tests also show that it stays out of the articles,
// the charges and what is sent: the first test has three lines and expects two articles.
Rental returnRental(std::vector<RentalLine> lines, const bool atrasada = false,
                    const qint64 dias = 0)
{
    Rental r;
    r.uid = u"r-1"_s;
    r.estado = RentalStatus::entregada;
    r.detalles = std::move(lines);
    RentalLine deposit;
    deposit.uid = u"dep"_s;
    deposit.tipo = u"deposito"_s;
    deposit.cantidad = 1;
    r.detalles.push_back(deposit);
    r.atrasada = atrasada;
    r.diasRetraso = dias;
    return r;
}

// A charge without origen reads as "-". The amount is already text here, with two decimals, while
// sent() formats the numbers that go out.
QStringList cargos(const RentalReturnDraft &draft)
{
    QStringList out;
    for (const RentalReturnDraft::Cargo &c : draft.cargos())
        out.append(c.origen.value_or(u"-"_s) + u" | "_s + c.nombre + u" | "_s + c.monto);
    return out;
}

QString sent(const std::variant<RentalReturnDraft::Envio, QString> &submitted)
{
    if (const QString *warning = std::get_if<QString>(&submitted))
        return u"aviso: "_s + *warning;
    QStringList out;
    for (const RentalDevolucion &l : std::get<0>(submitted).lineas)
        out.append(l.uid + u'=' + QString::number(l.cantidadDevuelta));
    for (const RentalCargo &c : std::get<0>(submitted).cargos)
        out.append(c.nombre + u'=' + QString::number(c.monto));
    return out.join(u", "_s);
}

} // namespace

TEST(RentalReturnDraft, AContractReturnedCompleteAndOnTime)
{
    RentalReturnDraft draft(returnRental({returnLine(u"a"_s, u"Silla"_s, 10, 15, 350),
                                          returnLine(u"b"_s, u"Mesa"_s, 1.5, 90, 1800, 1)}));
    ASSERT_EQ(draft.articulos().size(), 2u);
    EXPECT_EQ(draft.devuelto(u"a"_s), u"10"_s);
    // The server's returned quantity when it has one: the rest is already a shortage.
    EXPECT_EQ(draft.devuelto(u"b"_s), u"1"_s);
    EXPECT_EQ(cargos(draft), QStringList({u"b | Faltante: Mesa | 900.00"_s}));
    draft.setDevuelto(u"b"_s, u"1.5"_s);
    EXPECT_TRUE(draft.cargos().empty());
    EXPECT_EQ(sent(draft.submit()), u"a=10, b=1.5"_s);
}

// Shortage charges follow the returned quantities; their concept stays as the user left it.
TEST(RentalReturnDraft, ShortageCharges)
{
    RentalReturnDraft draft(returnRental(
        {returnLine(u"a"_s, u"Mesa"_s, 5, 90, 120), returnLine(u"b"_s, u"Mantel"_s, 4, 35, 0)}));
    const int before = draft.estructura();
    draft.setDevuelto(u"a"_s, u"3"_s);
    EXPECT_EQ(cargos(draft), QStringList({u"a | Faltante: Mesa | 240.00"_s}));
    EXPECT_GT(draft.estructura(), before);
    const int id = draft.cargos()[0].id;
    draft.setNombre(id, u"Mesas rotas"_s);
    // estructura() rose when the charge row appeared, but it must hold while only the amount
    // changes, here from 240 to 420 (3.5 missing at 120 each).
    const int shaped = draft.estructura();
    draft.setDevuelto(u"a"_s, u"1,5"_s);
    EXPECT_EQ(cargos(draft), QStringList({u"a | Mesas rotas | 420.00"_s}));
    EXPECT_EQ(draft.estructura(), shaped);
    draft.setDevuelto(u"a"_s, u"5"_s);
    EXPECT_TRUE(draft.cargos().empty());

    // A shortage at no replacement cost shows 0.00 and is not sent; an empty field is 0 back.
    draft.setDevuelto(u"b"_s, QString());
    EXPECT_EQ(cargos(draft), QStringList({u"b | Faltante: Mantel | 0.00"_s}));
    EXPECT_EQ(sent(draft.submit()), u"a=5, b=0"_s);
    draft.setDevuelto(u"a"_s, u"1,5"_s);
    // The renamed charge went away when all 5 came back, so the new one starts with the default
    // concept again.
    EXPECT_EQ(sent(draft.submit()), u"a=1.5, b=0, Faltante: Mesa=420"_s);
}

TEST(RentalReturnDraft, TheLateCharge)
{
    // The late charge is the days times the contract's price per day: 2 x (2 x 50 + 1 x 30) = 260.
    // It needs both the late flag and a day count above zero.
    const struct
    {
        bool atrasada;
        qint64 dias;
        QStringList cargos;
    } cases[] = {
        {true, 2, {u"retraso | Retraso 2 d | 260.00"_s}},
        {true, 0, {}},
        {false, 3, {}},
    };
    for (const auto &c : cases) {
        // Every article line counts, whatever came back and whether it was charged.
        RentalLine charged = returnLine(u"b"_s, u"Mantel"_s, 1, 30, 0);
        charged.cobrado = true;
        RentalReturnDraft draft(returnRental({returnLine(u"a"_s, u"Mesa"_s, 2, 50, 0, 2), charged},
                                             c.atrasada, c.dias));
        EXPECT_EQ(cargos(draft), c.cargos) << c.dias;
    }
}

TEST(RentalReturnDraft, Checks)
{
    RentalReturnDraft draft(returnRental({returnLine(u"a"_s, u"Mesa"_s, 10, 90, 0)}));
    for (const QString &bad : {u"11"_s, u"-1"_s, u"10.5"_s}) {
        draft.setDevuelto(u"a"_s, bad);
        EXPECT_EQ(sent(draft.submit()),
                  u"aviso: La cantidad devuelta de Mesa debe estar entre 0 y 10."_s)
            << bad.toStdString();
    }
    draft.setDevuelto(u"a"_s, u"10"_s);
    const int withConcept = draft.agregarCargo();
    draft.setNombre(withConcept, u"Lavado"_s);
    // A concept with no amount is left out in silence, whereas an amount with no concept stops the
    // whole submit.
    EXPECT_EQ(sent(draft.submit()), u"a=10"_s);
    const int withAmount = draft.agregarCargo();
    draft.setMonto(withAmount, u"80"_s);
    EXPECT_EQ(sent(draft.submit()), u"aviso: Pon concepto a los cargos con monto."_s);
    draft.setNombre(withAmount, u"  Flete "_s);
    draft.setMonto(withConcept, u"12,5"_s);
    EXPECT_EQ(sent(draft.submit()), u"a=10, Lavado=12.5, Flete=80"_s);
    draft.quitarCargo(withConcept);
    EXPECT_EQ(sent(draft.submit()), u"a=10, Flete=80"_s);
}
