/*
 * Checks the calculations of the `parking` namespace on data held in memory, with no server,
 * database or widget. `tariff` builds the products, `TestCatalogue` puts them behind the callbacks
 * that the rules read a catalogue through, and `uids` turns a result into an ordered list to
 * compare. Every test builds its own data, so they can run in any order. Most tests go through a
 * table of cases and print the case's name or input on failure.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "app/screens/parking/parking_rules.h"
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Sets only what the tariff selection looks at: uid, category and the active flag. The price is
// left out because it belongs to a presentation, which `TestCatalogue::prices` describes by uid.
Product tariff(const QString &uid, const QString &name, const QString &category = {},
               bool active = true)
{
    Product p;
    p.uid = uid;
    p.name = name;
    p.category = category;
    p.isActive = active;
    return p;
}

// A catalogue of products with their default presentation's price (none: no presentation;
// NaN: a presentation without a price).
struct TestCatalogue
{
    // The order matters: `forEach` visits the products in it, and the expected lists follow it.
    std::vector<Product> products;
    // A uid missing from the map and a uid mapped to NaN are different cases: the first has no
    // presentation, the second has one whose price was never set.
    std::map<QString, std::optional<double>> prices;

    // The callbacks capture `this`, so the `TestCatalogue` must outlive the answer and stay where
    // it is. The pointer from `producto` points into `products` and is good only while that vector
    // is unchanged.
    parking::Catalogo catalogo() const
    {
        parking::Catalogo c;
        c.forEach = [this](const std::function<void(const Product &)> &visit) {
            for (const Product &p : products)
                visit(p);
        };
        c.producto = [this](const QString &uid) -> const Product * {
            for (const Product &p : products) {
                if (p.uid == uid)
                    return &p;
            }
            return nullptr;
        };
        c.predeterminada = [this](const QString &uid) -> std::optional<ProductPresentation> {
            const auto it = prices.find(uid);
            if (it == prices.end())
                return std::nullopt;
            ProductPresentation unit;
            // The suffix keeps the presentation's uid apart from the product's, so a test can tell
            // which of the two a rule passed on.
            unit.uid = uid + u"-base"_s;
            unit.productUid = uid;
            // NaN compares unequal even to itself, so it needs `isnan`. In that case `precio`
            // keeps its default value.
            if (it->second && !std::isnan(*it->second))
                unit.precio = *it->second;
            return unit;
        };
        return c;
    }
};

// Keeps order and duplicates, so comparing two lists checks the sequence as well as the
// membership.
QStringList uids(const std::vector<Product> &products)
{
    QStringList out;
    for (const Product &p : products)
        out.append(p.uid);
    return out;
}

} // namespace

// Tariffs are picked by the "estacionamiento-" uid first, and by category only for the entry and
// only when no such tariff remains once 002 and 004 are left out. The statistics keep 002 and 004
// and have no such fallback. Inactive products are in neither list.
TEST(ParkingRules, TariffsForTheEntryAndTheStatistics)
{
    const Product hora = tariff(u"estacionamiento-001"_s, u"Hora"_s, u"Tarifas"_s);
    const Product perdido = tariff(u"estacionamiento-002"_s, u"Boleto perdido"_s, u"Tarifas"_s);
    // It has no category, so its place in the first case's lists shows that the uid alone is
    // enough.
    const Product noche = tariff(u"estacionamiento-003"_s, u"Nocturna"_s);
    const Product pension = tariff(u"estacionamiento-004"_s, u"Pensión"_s, u"Pensiones"_s);
    const Product viejo = tariff(u"estacionamiento-009"_s, u"Vieja"_s, u"Tarifas"_s, false);
    const Product lavado = tariff(u"lavado"_s, u"Lavado"_s, u"Tarifas"_s);
    const Product mensual = tariff(u"pension-x"_s, u"Mensual"_s, u"Pensiones"_s);
    const Product refresco = tariff(u"refresco"_s, u"Refresco"_s, u"Bebidas"_s);
    const Product inactiva = tariff(u"tarifa-vieja"_s, u"Vieja"_s, u"Tarifas"_s, false);
    struct Case
    {
        const char *name;
        std::vector<Product> products;
        QStringList entry;
        QStringList stats;
    };
    // In the first case "lavado" has the right category but stays out, because 003 and 001 already
    // serve the entry. In the second only 002 and 004 carry the uid, so the entry takes the four
    // active products of "Tarifas" and "Pensiones", 002 and 004 among them.
    const std::vector<Case> cases = {
        {"own tariffs but 002 and 004, in catalogue order",
         {refresco, noche, perdido, hora, pension, viejo, lavado},
         {u"estacionamiento-003"_s, u"estacionamiento-001"_s},
         {u"estacionamiento-003"_s, u"estacionamiento-002"_s, u"estacionamiento-001"_s,
          u"estacionamiento-004"_s}},
        {"only 002 and 004: the categories instead",
         {perdido, refresco, lavado, pension, mensual, inactiva},
         {u"estacionamiento-002"_s, u"lavado"_s, u"estacionamiento-004"_s, u"pension-x"_s},
         {u"estacionamiento-002"_s, u"estacionamiento-004"_s}},
        {"nothing fits", {refresco, viejo, inactiva}, {}, {}},
    };
    for (const Case &c : cases) {
        // No prices are given, so the selection has to work for products without a presentation.
        TestCatalogue catalogue{c.products, {}};
        EXPECT_EQ(uids(parking::tarifasDeEntrada(catalogue.catalogo())), c.entry) << c.name;
        EXPECT_EQ(uids(parking::tarifasDeEstadisticas(catalogue.catalogo())), c.stats) << c.name;
    }

    // The price is the default presentation's; 0 without one or without a price.
    TestCatalogue priced{{hora, noche, perdido}, {{hora.uid, 20.0}, {noche.uid, std::nan("")}}};
    EXPECT_DOUBLE_EQ(parking::precioDeTarifa(priced.catalogo(), hora.uid), 20.0);
    EXPECT_DOUBLE_EQ(parking::precioDeTarifa(priced.catalogo(), noche.uid), 0.0);
    EXPECT_DOUBLE_EQ(parking::precioDeTarifa(priced.catalogo(), perdido.uid), 0.0);
}

// Minutes are rounded down and never shown below 1, so 59 min 59 s reads "59 min". From one hour
// on the minutes take two digits, as 125 = 2 * 60 + 5 gives "2 h 05 min", and hours are not turned
// into days.
TEST(ParkingRules, DurationLabels)
{
    const DateTime entrada = DateTime::local(2025, 6, 10, 9, 0);
    // The product is 64-bit: the longest case, 90,180 s, is 90,180,000,000 microseconds, far past
    // a 32-bit int.
    const auto after = [&](qint64 seconds) { return entrada.addMicroseconds(seconds * 1'000'000); };
    struct Case
    {
        qint64 seconds;
        const char *label;
    };
    const Case cases[] = {
        {0, "1 min"},
        {59, "1 min"},
        {61, "1 min"},
        {5 * 60, "5 min"},
        {59 * 60 + 59, "59 min"},
        {60 * 60, "1 h 00 min"},
        {125 * 60, "2 h 05 min"},
        {25 * 3600 + 3 * 60, "25 h 03 min"},
        // A device clock behind the server's: just entered, never "55 min".
        {-5 * 60, "1 min"},
        {-3 * 3600, "1 min"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parking::duracion(entrada, after(c.seconds)), QString::fromUtf8(c.label))
            << c.seconds;
}

// The query is trimmed and found anywhere inside a field, whatever its case or accents: " 123-d "
// finds the end of the plate and "fraccion" finds "fracción". A blank query matches every ticket.
TEST(ParkingRules, SearchOverPlateTariffAndNotes)
{
    ParkingTicket t;
    t.placa = u"ABC-123-D"_s;
    t.tarifaNombre = u"Hora o fracción"_s;
    t.notas = u"Camioneta Roja"_s;
    struct Case
    {
        const char *query;
        bool matches;
    };
    const Case cases[] = {{"", true},         {"   ", true},      {"abc", true},  {" 123-d ", true},
                          {"FRACCIÓN", true}, {"fraccion", true}, {"roja", true}, {"xyz", false}};
    // The queries hold UTF-8 text. Read as Latin-1, the "Ó" of "FRACCIÓN" would become two
    // characters and match nothing.
    for (const Case &c : cases)
        EXPECT_EQ(parking::coincide(t, QString::fromUtf8(c.query)), c.matches) << c.query;
}

// `lineasDeSalida` answers either the priced lines or the message of a refusal, so each check
// first asks which of the two it holds.
TEST(ParkingRules, ExitLinesArePricedOrRefused)
{
    const Product hora = tariff(u"estacionamiento-001"_s, u"Hora o fracción"_s);
    const Product perdido = tariff(u"estacionamiento-002"_s, u"Boleto perdido"_s);
    const Product sinPrecio = tariff(u"estacionamiento-005"_s, u"Cortesía"_s);
    const Product sinUnidad = tariff(u"estacionamiento-006"_s, u"Sin unidad"_s);
    // 1e307 is a finite double, but in cents it is 1e309, beyond the largest double of about
    // 1.8e308.
    const Product enorme = tariff(u"estacionamiento-007"_s, u"Enorme"_s);
    // `sinUnidad` is left out of the prices on purpose, which gives it no presentation, while the
    // NaN of `sinPrecio` gives it one without a price.
    const TestCatalogue catalogue{{hora, perdido, sinPrecio, sinUnidad, enorme},
                                  {{hora.uid, 20.0},
                                   {perdido.uid, 150.0},
                                   {sinPrecio.uid, std::nan("")},
                                   {enorme.uid, 1e307}}};
    const auto checkout = [](std::vector<std::pair<QString, qint64>> lines,
                             std::optional<double> total) {
        ParkingCheckout c;
        for (const auto &[uid, qty] : lines)
            c.lines.push_back({uid, qty});
        c.total = total;
        return c;
    };

    // Priced in order; a line of quantity 0 adds nothing.
    auto ok = parking::lineasDeSalida(
        checkout({{hora.uid, 2}, {u"estacionamiento-002"_s, 0}, {hora.uid, 1}}, 60.0),
        catalogue.catalogo());
    // 2 * 20 + 1 * 20 makes the 60 the server asks for. The two lines of the same tariff stay
    // separate here.
    ASSERT_TRUE(std::holds_alternative<std::vector<parking::LineaSalida>>(ok));
    // Refers into `ok`, which has to stay alive while the lines are read.
    const auto &lines = std::get<0>(ok);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].cantidad, 2);
    EXPECT_DOUBLE_EQ(lines[0].precio, 20.0);
    EXPECT_EQ(lines[0].presentacion.uid, u"estacionamiento-001-base"_s);
    // No total from the server: nothing to compare with.
    EXPECT_TRUE(std::holds_alternative<std::vector<parking::LineaSalida>>(
        parking::lineasDeSalida(checkout({{hora.uid, 3}}, std::nullopt), catalogue.catalogo())));
    // No lines and nothing due: an empty ticket.
    auto none = parking::lineasDeSalida(checkout({}, 0.0), catalogue.catalogo());
    ASSERT_TRUE(std::holds_alternative<std::vector<parking::LineaSalida>>(none));
    EXPECT_TRUE(std::get<0>(none).empty());

    struct Refusal
    {
        const char *name;
        ParkingCheckout checkout;
        QString message;
    };
    // One bad line refuses the whole exit, even after a line that could be priced. "no price" is
    // sent with a total of 0, so a missing price counted as 0 would agree with it: it must be
    // refused on its own. 2 * 20 against 39.99 shows that a single cent of difference is enough.
    const std::vector<Refusal> refusals = {
        {"unknown product", checkout({{hora.uid, 1}, {u"otro"_s, 1}}, 40.0), parking::kSinTarifa},
        {"no presentation", checkout({{sinUnidad.uid, 1}}, 10.0), parking::kSinTarifa},
        {"no price", checkout({{sinPrecio.uid, 1}}, 0.0),
         u"La tarifa \"Cortesía\" no tiene precio en productos. Revísala e intenta de nuevo."_s},
        {"lines below the total", checkout({{hora.uid, 2}}, 60.0), parking::kNoCuadra},
        {"lines above the total", checkout({{hora.uid, 2}}, 39.99), parking::kNoCuadra},
        {"a total with no lines", checkout({}, 20.0), parking::kNoCuadra},
        // Figures finite alone whose cents overflow: refused, never a wrapped sum.
        {"a quantity past any sum",
         checkout({{hora.uid, std::numeric_limits<qint64>::max()}}, 20.0), parking::kNoCuadra},
        {"a price past any sum", checkout({{enorme.uid, 1}}, std::nullopt), parking::kNoCuadra},
    };
    for (const Refusal &r : refusals) {
        auto answer = parking::lineasDeSalida(r.checkout, catalogue.catalogo());
        ASSERT_TRUE(std::holds_alternative<QString>(answer)) << r.name;
        EXPECT_EQ(std::get<QString>(answer), r.message) << r.name;
    }
}

// The open estimate covers only the cars inside: 120 from the first ticket's total plus 30 from
// the second, which has no total and counts its base price. The 500 waiting to be charged and the
// closed exits add nothing.
TEST(ParkingRules, StatisticsFigures)
{
    std::vector<ParkingTicket> tickets;
    const auto add = [&](ParkingTicketStatus estado, double base, std::optional<double> total,
                         const QString &placa = {}) {
        ParkingTicket t;
        t.placa = placa;
        t.estado = estado;
        t.tarifaPrecio = base;
        t.totalEstimado = total;
        tickets.push_back(t);
    };
    add(ParkingTicketStatus::activo, 30, 120);
    add(ParkingTicketStatus::activo, 30, std::nullopt);
    add(ParkingTicketStatus::porCobrar, 30, 500);
    // Twelve closed exits against a limit of ten: the first ten are kept in the order given, P-1
    // to P-10.
    for (int i = 1; i <= 12; ++i)
        add(ParkingTicketStatus::completado, 20, 40, u"P-%1"_s.arg(i));
    const parking::Cifras c = parking::cifras(tickets);
    EXPECT_EQ(c.dentro, 2);
    EXPECT_EQ(c.pendientes, 1);
    EXPECT_EQ(c.cerradas, 12);
    EXPECT_DOUBLE_EQ(c.estimadoAbierto, 150.0);
    ASSERT_EQ(c.ultimasSalidas.size(), 10u);
    EXPECT_EQ(c.ultimasSalidas.front().placa, u"P-1"_s);
    EXPECT_EQ(c.ultimasSalidas.back().placa, u"P-10"_s);
    EXPECT_EQ(parking::cifras({}).estimadoAbierto, 0.0);
}
