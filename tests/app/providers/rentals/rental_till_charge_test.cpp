/*
 * Checks how a rental's charge becomes a till ticket: _resolverCobro() finds a product and a
 * presentation for each charge line, lineasDeTicket() compares their sum with the server's total,
 * and llenarTicket() writes the result on a ticket. TillShop plays the catalogue and
 * RecordingTicket the ticket, so the steps run without a store; the last test takes the whole path
 * into a CartProvider. A failure in either of the first two steps yields no ticket lines, so a
 * charge is never filled in by halves.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/providers/cart_provider.h"
#include "app/providers/rentals/rental_till_charge.h"

using namespace Qt::StringLiterals;
using namespace rentaltill;

namespace {

// A catalogue in memory: products by uid, presentations by product.
struct TillShop
{
    std::map<QString, Product> products;
    std::map<QString, std::vector<ProductPresentation>> presentations;

    // A product given no units gets no entry in presentations, since only the loop creates one;
    // the "vacio" case relies on that.
    void add(const QString &product, std::vector<std::pair<QString, bool>> units)
    {
        Product p;
        p.uid = product;
        p.name = u"Producto "_s + product;
        p.image = u"img-"_s + product;
        products[product] = p;
        for (const auto &[uid, isDefault] : units) {
            ProductPresentation pr;
            pr.uid = uid;
            pr.productUid = product;
            pr.esPredeterminada = isDefault;
            pr.unitSymbol = u"pz"_s;
            presentations[product].push_back(pr);
        }
    }

    // The lookups keep the this pointer and hand out pointers and spans into the maps, so the shop
    // must outlive the catalogue and whatever it returned. Adding another presentation to a
    // product may also invalidate a span already handed out for it.
    Catalogo catalogo() const
    {
        return {[this](const QString &uid) -> const Product * {
                    const auto found = products.find(uid);
                    return found == products.end() ? nullptr : &found->second;
                },
                [this](const QString &uid) -> std::optional<ProductPresentation> {
                    for (const auto &[product, list] : presentations)
                        for (const ProductPresentation &p : list)
                            if (p.uid == uid)
                                return p;
                    return std::nullopt;
                },
                [this](const QString &uid) -> std::span<const ProductPresentation> {
                    const auto found = presentations.find(uid);
                    if (found == presentations.end())
                        return {};
                    return found->second;
                }};
    }
};

RentalChargeLine chargeLine(const QString &presentation, const QString &product,
                            const QString &name, const double quantity, const double price)
{
    return {presentation, product, name, quantity, price};
}

// Records the calls a charge makes on the ticket.
class RecordingTicket final : public Ticket
{
public:
    void clear() override { calls.append(u"clear"_s); }
    void setSelectedRegister(const QString &uid) override { calls.append(u"register "_s + uid); }
    void setCustomer(const Customer &c) override { calls.append(u"customer "_s + c.uid); }
    void addItem(const LineaTicket &l) override
    {
        // The two-string arg() fills %1 and %2 together; the later calls fill the lowest marker
        // left, %3 and then %4. Numbers take the default short form, so 30.0 reads as 30.
        calls.append(u"add %1 %2 x%3 @%4"_s.arg(l.presentacion.uid, l.producto.name)
                         .arg(l.cantidad)
                         .arg(l.precio));
    }
    void setRental(const QString &uid, const QString &folio) override
    {
        calls.append(u"rental "_s + uid + u' ' + folio);
    }
    QStringList calls;
};

} // namespace

TEST(RentalTillCharge, ResolvingTheChargeLines)
{
    TillShop shop;
    shop.add(u"silla"_s, {{u"silla-pz"_s, false}, {u"silla-base"_s, true}});
    shop.add(u"mesa"_s, {{u"mesa-1"_s, false}, {u"mesa-2"_s, false}});
    shop.add(u"vacio"_s, {});
    // Each row falls one step further back: the presentation's uid, the product's default, the
    // product's first, then failure. The first row names the product "otro", which the shop lacks,
    // and still resolves because the presentation is tried first.
    const struct
    {
        const char *name;
        RentalChargeLine line;
        QString presentation; // empty: the whole charge fails
    } cases[] = {
        {"by its presentation", chargeLine(u"silla-pz"_s, u"otro"_s, u"S"_s, 1, 1), u"silla-pz"_s},
        {"the product's default", chargeLine(u"nada"_s, u"silla"_s, u"S"_s, 1, 1), u"silla-base"_s},
        {"the product's first", chargeLine(u"nada"_s, u"mesa"_s, u"M"_s, 1, 1), u"mesa-1"_s},
        {"no presentation at all", chargeLine(u"nada"_s, u"vacio"_s, u"V"_s, 1, 1), QString()},
        {"an unknown product", chargeLine(u"nada"_s, u"fantasma"_s, u"F"_s, 1, 1), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RentalCharge charge;
        // A line known to resolve goes first, so a failing second line shows that the charge fails
        // as a whole and does not come back as a partial list.
        charge.lines = {chargeLine(u"mesa-2"_s, u"mesa"_s, u"Mesa"_s, 2, 90), c.line};
        const auto resolved = _resolverCobro(charge, shop.catalogo());
        if (c.presentation.isEmpty()) {
            EXPECT_FALSE(resolved);
            continue;
        }
        ASSERT_TRUE(resolved);
        ASSERT_EQ(resolved->size(), 2u);
        EXPECT_EQ((*resolved)[0].presentacion.uid, u"mesa-2"_s);
        EXPECT_EQ((*resolved)[1].presentacion.uid, c.presentation);
        // The product follows from the presentation found, not from the charge line: in the first
        // row it is "silla" and not "otro".
        EXPECT_EQ((*resolved)[1].producto.uid, (*resolved)[1].presentacion.productUid);
    }
    // A presentation whose product is not on the device fails the charge too.
    shop.products.erase(u"mesa"_s);
    // Only the product was erased. Its presentations are still in the shop, so the lookup of
    // "mesa-2" succeeds and the lookup of its product is what fails.
    RentalCharge charge;
    charge.lines = {chargeLine(u"mesa-2"_s, u"mesa"_s, u"Mesa"_s, 2, 90)};
    EXPECT_FALSE(_resolverCobro(charge, shop.catalogo()));
}

// Each charge line is a ticket line of its own, in order, with its concept, quantity and price,
// also when two sell as the same charge product (a late return and a shortage); the total must be
// the server's.
TEST(RentalTillCharge, TicketLinesAndTheServersTotal)
{
    TillShop shop;
    shop.add(u"silla"_s, {{u"silla-pz"_s, true}});
    shop.add(u"cargo"_s, {{u"cargo-base"_s, true}});
    // Dereferences the resolved charge without a check, so it must be given only lines that this
    // shop can resolve.
    const auto lines = [&shop](std::vector<RentalChargeLine> in, std::optional<double> total) {
        RentalCharge charge;
        charge.lines = std::move(in);
        return lineasDeTicket(*_resolverCobro(charge, shop.catalogo()), total);
    };
    const auto describe = [](const std::vector<LineaTicket> &out) {
        QStringList text;
        for (const LineaTicket &l : out)
            text.append(u"%1 %2 x%3 @%4"_s.arg(l.presentacion.uid, l.producto.name)
                            .arg(l.cantidad)
                            .arg(l.precio));
        return text;
    };

    // The total given is 260 + 10 x 30 + 250.5 = 810.5. The texts compared below carry each line's
    // concept as the product name, not the shop's "Producto cargo", which is what tells the two
    // cargo-base lines apart on the ticket.
    const auto charges =
        lines({chargeLine(u"cargo-base"_s, u"cargo"_s, u"Retraso 2 d"_s, 1, 260),
               chargeLine(u"silla-pz"_s, u"silla"_s, u"Sillas"_s, 10, 30),
               chargeLine(u"cargo-base"_s, u"cargo"_s, u"Faltante: Mantel"_s, 1, 250.5)},
              810.5);
    ASSERT_TRUE(std::holds_alternative<std::vector<LineaTicket>>(charges));
    EXPECT_EQ(describe(std::get<0>(charges)),
              QStringList({u"cargo-base Retraso 2 d x1 @260"_s, u"silla-pz Sillas x10 @30"_s,
                           u"cargo-base Faltante: Mantel x1 @250.5"_s}));

    // Without the server's total the lines stand as they are; with one, it must match.
    EXPECT_TRUE(std::holds_alternative<std::vector<LineaTicket>>(
        lines({chargeLine(u"silla-pz"_s, u"silla"_s, u"S"_s, 3, 33.33)}, std::nullopt)));
    EXPECT_TRUE(std::holds_alternative<std::vector<LineaTicket>>(
        lines({chargeLine(u"silla-pz"_s, u"silla"_s, u"S"_s, 3, 33.33)}, 99.99)));
    // 3 x 33.33 is 99.99, so a total of 100.0 is one cent off and gives the message in place of
    // the lines.
    const auto off = lines({chargeLine(u"silla-pz"_s, u"silla"_s, u"S"_s, 3, 33.33)}, 100.0);
    ASSERT_TRUE(std::holds_alternative<QString>(off));
    EXPECT_EQ(std::get<QString>(off), kNoCuadra);
}

TEST(RentalTillCharge, TheOrderOfTheTicketCalls)
{
    TillShop shop;
    shop.add(u"silla"_s, {{u"silla-pz"_s, true}});
    RentalCharge charge;
    charge.lines = {chargeLine(u"silla-pz"_s, u"silla"_s, u"Sillas"_s, 2, 30)};
    // 2 x 30 matches the 60.0 given; with a total that did not match, std::get<0> would throw
    // here.
    const auto lines = std::get<0>(lineasDeTicket(*_resolverCobro(charge, shop.catalogo()), 60.0));

    RecordingTicket ticket;
    Customer eva;
    eva.uid = u"c-1"_s;
    // Clearing comes first so that it cannot wipe what the charge sets. The link to the rental
    // comes last: once a cart has it, addRefusal() turns further products away, as the next test
    // shows.
    llenarTicket(ticket, u"caja-1"_s, eva, lines, u"r-1"_s, u"REN-1"_s);
    EXPECT_EQ(ticket.calls, QStringList({u"clear"_s, u"register caja-1"_s, u"customer c-1"_s,
                                         u"add silla-pz Sillas x2 @30"_s, u"rental r-1 REN-1"_s}));
    // Without a customer setCustomer() is not called at all, rather than called with an empty one.
    RecordingTicket anonymous;
    llenarTicket(anonymous, u"caja-1"_s, std::nullopt, lines, u"r-1"_s, u"REN-1"_s);
    EXPECT_FALSE(anonymous.calls.join(u'|').contains(u"customer"_s));
}

// On the sale screen's ticket: what was there goes, the lines keep the server's prices with no
// tax, the deposit is marked as one, the ticket is linked, and its total is the charge's.
TEST(RentalTillCharge, TheCartTicket)
{
    TillShop shop;
    shop.add(u"silla"_s, {{u"silla-pz"_s, true}});
    shop.add(u"cargo"_s, {{u"cargo-base"_s, true}});
    CartProvider cart;
    // An item and a register left over from an earlier sale; neither may survive llenarTicket().
    Product old;
    old.uid = u"viejo"_s;
    ProductPresentation oldUnit;
    oldUnit.uid = u"viejo-pz"_s;
    cart.addItem(old, oldUnit, 99);
    cart.setSelectedRegister(u"caja-vieja"_s);

    shop.add(u"deposito"_s, {{u"deposito-base"_s, true}});
    RentalCharge charge;
    charge.lines = {chargeLine(u"cargo-base"_s, u"cargo"_s, u"Flete"_s, 1, 200),
                    chargeLine(u"silla-pz"_s, u"silla"_s, u"Sillas"_s, 10, 30),
                    chargeLine(u"cargo-base"_s, u"cargo"_s, u"Montaje"_s, 1, 150),
                    chargeLine(u"deposito-base"_s, u"deposito"_s, u"Depósito"_s, 1, 500)};
    charge.depositProducts = {u"deposito"_s};
    // 200 + 10 x 30 + 150 + 500 = 1150: the deposit counts towards the total that has to match.
    const auto lines =
        std::get<0>(lineasDeTicket(*_resolverCobro(charge, shop.catalogo()), 1150.0));
    CartTicket ticket(cart);
    llenarTicket(ticket, u"caja-1"_s, std::nullopt, lines, u"r-1"_s, u"REN-1"_s);
    // Four lines and not three: the two "cargo-base" lines, at 200 and 150, are not merged into
    // one, and the old item is gone.
    ASSERT_EQ(cart.items().size(), 4u);
    EXPECT_EQ(cart.items()[0].productName, u"Flete"_s);
    EXPECT_EQ(cart.items()[0].productPrice, 200.0);
    // The name is the charge's concept, but the image still comes from the catalogue product.
    EXPECT_EQ(cart.items()[0].productImage, u"img-cargo"_s);
    EXPECT_EQ(cart.items()[1].quantity, 10);
    EXPECT_EQ(cart.items()[1].taxAmount, 0.0);
    EXPECT_EQ(cart.items()[2].productName, u"Montaje"_s);
    EXPECT_EQ(cart.items()[2].productPrice, 150.0);
    // The contract's deposit is held money: its line says so, the others do not.
    EXPECT_FALSE(cart.items()[0].isDeposit || cart.items()[1].isDeposit ||
                 cart.items()[2].isDeposit);
    EXPECT_TRUE(cart.items()[3].isDeposit);
    EXPECT_EQ(cart.total(), 1150);
    // The ticket charges the contract as it came: nothing more goes on it.
    EXPECT_TRUE(cart.chargesFixedLines());
    EXPECT_EQ(cart.addRefusal(), std::optional<QString>(u"Este ticket cobra la renta REN-1. "
                                                        u"Cóbralo o vacíalo antes de agregar "
                                                        u"productos."_s));
    EXPECT_EQ(cart.selectedRegisterId(), u"caja-1"_s);
    EXPECT_EQ(cart.rentaUid(), u"r-1"_s);
    EXPECT_EQ(cart.rentaFolio(), u"REN-1"_s);
}
