/*
 * Checks how typed count input is split into a quantity and a search text, how figures and times
 * are written, and which catalogue entries a count search returns. The first tests are tables run
 * through free functions. The catalogue tests store products and presentations first and only then
 * ask the fixture for its provider, which is built and loaded on first use, so the order of these
 * steps matters. The last test runs the real searches against a plain version written here and
 * expects the same candidates in the same order, before and after the catalogue changes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <algorithm>
#include <limits>
#include <optional>

#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/providers/count_candidates.h"
#include "app/providers/product_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/utils/normalizar.h"
#include "app/utils/physical_inventory_format.h"
#include "tests/app/providers/catalog_test_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using namespace physinv;

namespace {

// The part before the asterisk is taken as the quantity only when it reads as a number, with a
// comma or a point as decimal mark. A zero falls back to 1 but its prefix is still removed, so
// "0*7501" gives 1 and "7501". With no number in front, as in "*7501", the asterisk stays in the
// search text.
TEST(CountInput, QuantityPrefix)
{
    const struct
    {
        const char *input;
        double quantity;
        const char *query;
    } cases[] = {
        {"  4 * coca cola  ", 4, "coca cola"},
        {"1.5*", 1.5, ""},
        {"abc", 1, "abc"},
        {"3x7501", 1, "3x7501"}, // "x" is not the multiplier
        {"-2*7501", -2, "7501"},
        {"0*7501", 1, "7501"},
        {"0*abc", 1, "abc"},
        {"2,25*pan", 2.25, "pan"},
        {"2,5*queso", 2.5, "queso"},
        {"3*7501055300846", 3, "7501055300846"},
        {"*7501", 1, "*7501"},
        {"3 *  ", 3, ""},
        // A line break after the text is not part of a one-line match.
        {"3*abc\n", 1, "3*abc"},
        {"   ", 1, ""},
    };
    for (const auto &c : cases) {
        const auto [quantity, query] = parseConsulta(QString::fromUtf8(c.input));
        EXPECT_DOUBLE_EQ(quantity, c.quantity) << c.input;
        EXPECT_EQ(query, QString::fromUtf8(c.query)) << c.input;
    }
}

// A correction needs a sign, and a sign alone stands for one unit. Blanks around the sign are
// accepted, so "- 2" is -2. An amount of zero, a second sign or text after the number makes the
// whole input no correction.
TEST(CountInput, Corrections)
{
    const struct
    {
        const char *input;
        // Empty when the text is not a correction, which is different from a correction of some
        // amount.
        std::optional<double> amount;
    } cases[] = {
        {"+", 1},
        {"-", -1},
        {"- 2", -2},
        {"+1,25", 1.25},
        {"+3,5", 3.5},
        {" + ", 1},
        {"-0.5", -0.5},
        {"+0", std::nullopt},
        {"-0,0", std::nullopt},
        {"+-1", std::nullopt},
        {"++", std::nullopt},
        {"+2 piezas", std::nullopt},
        {"2", std::nullopt},
        {"", std::nullopt},
    };
    // The optionals are compared exactly, without a tolerance. That works because amounts such as
    // 1.25, 3.5 and -0.5 have an exact binary form; a row with 0.1 would depend on how the parser
    // rounds.
    for (const auto &c : cases)
        EXPECT_EQ(parseAjuste(QString::fromUtf8(c.input)), c.amount) << c.input;
}

// The whole text must be digits from 0 to 9, with six as the shortest length. The last row holds
// six Devanagari digits, which a Unicode-aware digit test would accept, and the row with a line
// break fails a pattern whose end anchor tolerates one.
TEST(CountInput, CodesAreSixDigitsOrMore)
{
    const struct
    {
        const char *input;
        bool code;
    } cases[] = {{"123456", true}, {"7501055300846", true}, {"12345", false},   {"12345a", false},
                 {"", false},      {"123456\n", false},     {" 123456", false}, {"१२३४५६", false}};
    for (const auto &c : cases)
        EXPECT_EQ(pareceCodigo(QString::fromUtf8(c.input)), c.code) << c.input;
}

// The counts of a summary as whole numbers: never beyond an int, never below 0, and a
// difference of two huge figures never converted out of range.
TEST(CountFormats, CountsOfASummaryAreBounded)
{
    const struct
    {
        // The figures may arrive as numbers or as text, so the rows mix both.
        Json resumen;
        int contados;
        // The difference en_alcance minus contados, held between 0 and the int limit. 10 - 12.9 is
        // negative and gives 0. 1e300 + 1e300 is still finite and gives the limit, while 1e308 +
        // 1e308 overflows a double to infinity and gives 0.
        int sinContar;
    } cases[] = {
        {{{"en_alcance", 40}, {"contados", "12"}}, 12, 28},
        {{{"en_alcance", 10}, {"contados", 12.9}}, 12, 0},
        {{{"en_alcance", 1e300}, {"contados", -1e300}}, 0, std::numeric_limits<int>::max()},
        {{{"en_alcance", 1e308}, {"contados", -1e308}}, 0, 0},
        {{{"en_alcance", "NaN"}, {"contados", 1e19}}, 0, 0},
        {{{"en_alcance", 9e9}, {"contados", 3e9}},
         std::numeric_limits<int>::max(),
         std::numeric_limits<int>::max()},
        {Json::object(), 0, 0},
    };
    for (const auto &c : cases) {
        // Fractions are cut, so 12.9 counts as 12. A count of 3e9 is held at the int limit, but
        // 1e19, which is beyond a signed 64-bit integer too, is expected to give 0.
        EXPECT_EQ(conteo(json::firstPresent(c.resumen, {"contados"})), c.contados)
            << c.resumen.dump();
        // For the empty object neither key is present, and both figures must still come out as 0.
        EXPECT_EQ(sinContar(c.resumen), c.sinContar) << c.resumen.dump();
    }
}

// Text is read as a number after trimming, so " 3 " is 3. Values that are no finite number,
// including true, arrays and the text "NaN", count as 0 and raise no error.
TEST(CountFormats, NumbersQuantitiesAndMoney)
{
    const struct
    {
        Json value;
        double number;
    } numbers[] = {{nullptr, 0}, {2, 2},     {2.5, 2.5},        {"12.5", 12.5},
                   {" 3 ", 3},   {"abc", 0}, {"", 0},           {true, 0},
                   {"NaN", 0},   {-4, -4},   {Json::array(), 0}};
    for (const auto &c : numbers)
        EXPECT_DOUBLE_EQ(rNum(c.value), c.number) << c.value.dump();
    // The cast selects the overload that takes a pointer, the form a lookup of an absent key
    // yields; a bare nullptr could also be turned into a null Json value.
    EXPECT_DOUBLE_EQ(rNum(static_cast<const Json *>(nullptr)), 0);

    // Quantities carry at most three decimals and no trailing zeros, with a comma between
    // thousands: 0.3333 becomes 0.333 and 2 stays without a decimal point.
    EXPECT_EQ(cantidad(Json(2)), u"2"_s);
    EXPECT_EQ(cantidad(Json(1234.5)), u"1,234.5"_s);
    EXPECT_EQ(cantidad(Json(0.3333)), u"0.333"_s);
    // The minus is the typographic sign U+2212, so comparing with an ASCII hyphen would fail. A
    // positive difference gets a plus and zero gets no sign.
    EXPECT_EQ(conSigno(Json(-2)), u"\u22122"_s);
    EXPECT_EQ(conSigno(Json(0)), u"0"_s);
    EXPECT_EQ(conSigno(Json("1234.5")), u"+1,234.5"_s);
    // Money is written without its sign, so -150 and 150 read the same; a caller that needs the
    // direction has to show it separately.
    EXPECT_EQ(dinero(Json(-150)), u"$150.00"_s);
    EXPECT_EQ(dinero(Json("12.5")), u"$12.50"_s);
}

TEST(CountFormats, TimesInLocalTime)
{
    // The expected texts depend on the local zone, so it is fixed here for the whole process, and
    // tzset makes the C library read the variable again. Mexico City is six hours behind UTC in
    // June 2025, which turns 18:05Z into 12:05.
    qputenv("TZ", "America/Mexico_City");
    tzset();
    EXPECT_EQ(hora(Json("2025-06-10T18:05:00Z")), u"12:05"_s);
    // A time without a zone mark is taken as local already and is not shifted.
    EXPECT_EQ(hora(Json("2025-06-10T09:07:00")), u"09:07"_s);
    EXPECT_EQ(hora(Json("ayer")), QString());
    EXPECT_EQ(hora(Json()), QString());
    EXPECT_EQ(fechaHora(Json("2025-06-10T18:05:00Z")), u"10 jun 2025, 12:05"_s);
    // With no readable date fechaHora answers a dash, where hora answers an empty string.
    EXPECT_EQ(fechaHora(Json()), u"\u2014"_s);
    EXPECT_EQ(fechaHora(Json("no es fecha")), u"\u2014"_s);
}

// Gives each test a store, a provider built on demand and short ways to make presentations and
// compare results. A test calls put before its first call of provider(), because that call loads
// what is stored.
class CountCandidatesTest : public catalogtest::CatalogFixture
{
protected:
    void SetUp() override
    {
        // The base class has to run first: the preferences and the local store dereferenced on the
        // next line come from it.
        CatalogFixture::SetUp();
        alerts = std::make_unique<StockAlertProvider>(*preferences, *localStore);
    }
    // Builds the provider once and returns the same object afterwards, so a test may keep the
    // reference and see later changes through it.
    ProductProvider &provider()
    {
        if (!m_provider) {
            m_provider = std::make_unique<ProductProvider>(db(), *alerts);
            // A search made while the list is still loading could miss products. EXPECT is used
            // because ASSERT returns without a value and does not compile in a function that
            // returns a reference.
            EXPECT_TRUE(waitUntil([&] { return !m_provider->isLoading(); }));
        }
        return *m_provider;
    }
    // Leaving the barcode out gives a presentation without one, which shows up in a candidate as
    // an empty codigo.
    static ProductPresentation named(const QString &uid, const QString &product,
                                     const QString &name,
                                     const std::optional<QString> &barcode = std::nullopt)
    {
        ProductPresentation p = catalogtest::presentation(uid, product, barcode);
        p.nombre = name;
        return p;
    }
    // Keeps the order of the list, so comparing labels also checks the ranking.
    static QStringList labels(const std::vector<Candidato> &list)
    {
        QStringList out;
        for (const Candidato &c : list)
            out.append(c.etiqueta);
        return out;
    }

    // Members are destroyed in reverse order, so the provider goes before the alerts object it was
    // given. Swapping the two declarations would reverse that.
    std::unique_ptr<StockAlertProvider> alerts;
    std::unique_ptr<ProductProvider> m_provider;
};

// Which products and presentations can be counted, and how they are labelled.
TEST_F(CountCandidatesTest, ActivePresentationsOfActiveGoods)
{
    Product inactive = catalogtest::product(u"off"_s, u"Descontinuado"_s);
    inactive.isActive = false;
    Product service = catalogtest::product(u"srv"_s, u"Corte de cabello"_s);
    // The type alone must keep this product out: it is active and gets an active presentation
    // below.
    service.kind.edit().productType = u"servicio"_s;
    // Has its own barcode, so that the search for 7502 further down can show that an inactive
    // presentation is not found by code either.
    ProductPresentation retired = named(u"ref-6"_s, u"ref"_s, u"Six"_s, u"7502"_s);
    retired.isActive = false;
    // The product without presentations yields no candidate, since what is counted is a
    // presentation and not a product.
    put({catalogtest::product(u"leche"_s, u"Leche entera"_s),
         catalogtest::product(u"ref"_s, u"Refresco"_s), inactive, service,
         catalogtest::product(u"bare"_s, u"Sin presentaciones"_s),
         catalogtest::product(u"uno"_s, u"Jabón"_s)},
        {named(u"leche-pz"_s, u"leche"_s, u"Pieza"_s, u"7501"_s),
         named(u"ref-pz"_s, u"ref"_s, u"Pieza"_s, u"7503"_s), retired,
         named(u"ref-cj"_s, u"ref"_s, u"Caja"_s), named(u"off-pz"_s, u"off"_s, u"Pieza"_s),
         named(u"srv-1"_s, u"srv"_s, u"Servicio"_s),
         // Only one of these two is active: the label stays the product's name.
         named(u"uno-a"_s, u"uno"_s, u"Barra"_s), [] {
             ProductPresentation p = named(u"uno-b"_s, u"uno"_s, u"Caja"_s);
             p.isActive = false;
             return p;
         }()});

    const std::vector<Candidato> all = candidatos(provider());
    // Refresco keeps two active presentations, so its labels need the presentation's name to be
    // told apart. Leche entera and Jabón have one active presentation each and are labelled with
    // the product's name alone.
    EXPECT_EQ(all, (std::vector<Candidato>{{u"leche-pz"_s, u"Leche entera"_s, u"7501"_s},
                                           {u"ref-pz"_s, u"Refresco · Pieza"_s, u"7503"_s},
                                           {u"ref-cj"_s, u"Refresco · Caja"_s, QString()},
                                           {u"uno-a"_s, u"Jabón"_s, QString()}}));

    // Exact barcodes only: case and blanks matter, an empty code finds nothing.
    EXPECT_EQ(labels(porCodigo(provider(), u"7503"_s)), QStringList{u"Refresco · Pieza"_s});
    EXPECT_TRUE(porCodigo(provider(), u"7502"_s).empty()); // inactive presentation
    // The stored codes 7501 and 7503 begin with these digits, but a part of a code is no match
    // here, unlike in the search by name.
    EXPECT_TRUE(porCodigo(provider(), u"750"_s).empty());
    EXPECT_TRUE(porCodigo(provider(), u" 7501"_s).empty());
    EXPECT_TRUE(porCodigo(provider(), QString()).empty());
}

// The two codes differ only in case, so a search that folded case would return both products for
// either query. The search by name does ignore case in barcodes.
TEST_F(CountCandidatesTest, CodesAreCaseSensitive)
{
    put({catalogtest::product(u"a"_s, u"Tornillo"_s), catalogtest::product(u"b"_s, u"Tuerca"_s)},
        {named(u"a1"_s, u"a"_s, u"Pieza"_s, u"abc-1"_s),
         named(u"b1"_s, u"b"_s, u"Pieza"_s, u"ABC-1"_s)});
    EXPECT_EQ(labels(porCodigo(provider(), u"ABC-1"_s)), QStringList{u"Tuerca"_s});
    EXPECT_EQ(labels(porCodigo(provider(), u"abc-1"_s)), QStringList{u"Tornillo"_s});
}

TEST_F(CountCandidatesTest, NameSearch)
{
    // Agua has two active presentations and the others one, so only the labels of Agua contain the
    // separator and a presentation's name. That is why the query with the bare separator finds
    // just those two.
    put({catalogtest::product(u"az"_s, u"AZUCAR MORENA ESTANDAR 1 KG"_s),
         catalogtest::product(u"coca"_s, u"Coca cola 600 ml"_s),
         catalogtest::product(u"cola"_s, u"Cola de caballo"_s),
         catalogtest::product(u"agua"_s, u"Agua"_s)},
        {named(u"az1"_s, u"az"_s, u"Bolsa"_s, u"7501000111"_s),
         named(u"coca1"_s, u"coca"_s, u"Pieza"_s, u"7502000222"_s),
         named(u"cola1"_s, u"cola"_s, u"Pieza"_s), named(u"agua1"_s, u"agua"_s, u"Litro"_s),
         named(u"agua2"_s, u"agua"_s, u"Garrafón"_s, u"7509990001"_s)});

    const struct
    {
        const char *query;
        // Expected labels in order of rank. For "cola" the label Cola de caballo starts with the
        // word and so precedes Coca cola 600 ml, which the alphabet alone would put first. For
        // "agua 999" the first word is in the label and the second inside the barcode 7509990001.
        QStringList found;
    } cases[] = {
        {"Azúcar Morena", {u"AZUCAR MORENA ESTANDAR 1 KG"_s}},
        {"   ", {}},
        // Labels that start with the first word come first, whatever the alphabet says.
        {"cola", {u"Cola de caballo"_s, u"Coca cola 600 ml"_s}},
        // A short number is searched in the barcodes too.
        {"7502", {u"Coca cola 600 ml"_s}},
        // Every word, each in the label or in the barcode.
        {"agua 999", {u"Agua · Garrafón"_s}},
        {"GARRAFON", {u"Agua · Garrafón"_s}},
        {"agua", {u"Agua · Garrafón"_s, u"Agua · Litro"_s}},
        {"·", {u"Agua · Garrafón"_s, u"Agua · Litro"_s}},
        {"leche", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(labels(porNombre(provider(), QString::fromUtf8(c.query))), c.found) << c.query;
}

// The matches have to be sorted before the list is cut. Cutting in the order built here would keep
// 5, 3, 9, 1, 7, 2, 8 and 4 and lose Galleta 6, while the right one to drop is Galleta 9.
TEST_F(CountCandidatesTest, AtMostEightBestFirst)
{
    std::vector<Product> products;
    std::vector<ProductPresentation> presentations;
    // Nine matches, stored out of order.
    for (const int i : {5, 3, 9, 1, 7, 2, 8, 4, 6}) {
        const QString uid = u"p"_s + QString::number(i);
        products.push_back(catalogtest::product(uid, u"Galleta "_s + QString::number(i)));
        // One presentation per product keeps the label equal to the product's name.
        presentations.push_back(named(uid + u"-1"_s, uid, u"Pieza"_s));
    }
    put(products, presentations);
    EXPECT_EQ(labels(porNombre(provider(), u"galleta"_s)),
              (QStringList{u"Galleta 1"_s, u"Galleta 2"_s, u"Galleta 3"_s, u"Galleta 4"_s,
                           u"Galleta 5"_s, u"Galleta 6"_s, u"Galleta 7"_s, u"Galleta 8"_s}));
}

// The searches follow the catalogue through its reloads.
TEST_F(CountCandidatesTest, FollowTheCatalogue)
{
    put({catalogtest::product(u"a"_s, u"Arroz"_s)},
        {named(u"a1"_s, u"a"_s, u"Kilo"_s, u"111111"_s)});
    // The same provider object serves the whole test, so each search below must notice changes
    // made after the earlier searches ran.
    ProductProvider &products = provider();
    EXPECT_EQ(labels(porNombre(products, u"arroz"_s)), QStringList{u"Arroz"_s});
    Product renamed = catalogtest::product(u"a"_s, u"Arroz integral"_s);
    // Adding a second presentation also changes the label of the first one: Kilo was listed as
    // plain Arroz and now needs its own name behind the product's.
    ASSERT_TRUE(runTask(products.updateProduct(
        renamed, std::vector<ProductPresentation>{named(u"a1"_s, u"a"_s, u"Kilo"_s, u"222222"_s),
                                                  named(u"a2"_s, u"a"_s, u"Bulto"_s)})));
    EXPECT_EQ(labels(porNombre(products, u"integral"_s)),
              (QStringList{u"Arroz integral · Bulto"_s, u"Arroz integral · Kilo"_s}));
    // The replaced barcode must stop matching, not just the new one start to.
    EXPECT_TRUE(porCodigo(products, u"111111"_s).empty());
    EXPECT_EQ(labels(porCodigo(products, u"222222"_s)), QStringList{u"Arroz integral · Kilo"_s});

    // Reloads of products stored again under their ids (a sale's stock, a synchronised edit)
    // keep every place: the searches still see each change.
    const auto reloadInPlace = [&](Product product,
                                   std::optional<ProductPresentation> presentation) {
        // Read before the reload, so that the question asked below covers exactly this change.
        const quint64 before = products.revision();
        // Writes straight to the store, past the provider, which takes the change in through the
        // reload that follows.
        db().collection<Product>().put(product);
        if (presentation)
            db().collection<ProductPresentation>().put(*presentation);
        runTask(products.reloadProducts({product.uid}));
        // Makes sure the reload really replaced entries in place; if it had rebuilt the list, the
        // searches below would not exercise this case. A failed ASSERT leaves only the lambda, and
        // the test goes on.
        ASSERT_TRUE(products.replacedInPlaceSince(before).has_value());
    };
    // Works on a copy, so the provider's own entry stays as it was until the reload.
    Product stocked = *products.productByUid(u"a"_s);
    stocked.stockBalances = {WarehouseStock{u"alm"_s, 7}};
    reloadInPlace(stocked, std::nullopt);
    EXPECT_EQ(labels(porNombre(products, u"integral"_s)),
              (QStringList{u"Arroz integral · Bulto"_s, u"Arroz integral · Kilo"_s}));

    // A rename in place has to reach the labels of both presentations although neither of them was
    // stored again.
    Product again = *products.productByUid(u"a"_s);
    again.name = u"Arroz blanco"_s;
    reloadInPlace(again, std::nullopt);
    EXPECT_TRUE(porNombre(products, u"integral"_s).empty());
    EXPECT_EQ(labels(porNombre(products, u"blanco"_s)),
              (QStringList{u"Arroz blanco · Bulto"_s, u"Arroz blanco · Kilo"_s}));

    // Here the product is stored unchanged and only a presentation differs, so looking for changed
    // products alone would leave the old barcode in use.
    ProductPresentation kilo = *products.cachedPresentationByUid(u"a1"_s);
    kilo.barcode = u"333333"_s;
    reloadInPlace(*products.productByUid(u"a"_s), kilo);
    EXPECT_TRUE(porCodigo(products, u"222222"_s).empty());
    EXPECT_EQ(labels(porCodigo(products, u"333333"_s)), QStringList{u"Arroz blanco · Kilo"_s});
}

// The searches as plainly stated, with nothing prepared: the candidates walked from the provider,
// every label and barcode normalised for each query, the words split at blanks.
struct PlainSearch
{
    // Walks products and their presentations in the provider's order, which is the order the other
    // two searches start from.
    static std::vector<Candidato> candidates(const ProductProvider &provider)
    {
        std::vector<Candidato> out;
        for (const Product &product : provider.products()) {
            if (!product.isActive || product.kind->productType == u"servicio"_s)
                continue;
            // Collected before any label is made, because the label depends on how many
            // presentations are active, and that is known only after the whole list has been seen.
            std::vector<ProductPresentation> active;
            for (const ProductPresentation &p : provider.cachedPresentationsFor(product.uid)) {
                if (p.isActive)
                    active.push_back(p);
            }
            for (const ProductPresentation &p : active)
                out.push_back(
                    {p.uid, active.size() >= 2 ? product.name + u" · "_s + p.nombre : product.name,
                     p.barcode.value_or(QString())});
        }
        return out;
    }
    static std::vector<Candidato> byCode(const ProductProvider &provider, const QString &code)
    {
        std::vector<Candidato> out;
        for (const Candidato &c : candidates(provider)) {
            // Candidates without a barcode hold an empty codigo. The first condition stops an
            // empty query from matching them all.
            if (!c.codigo.isEmpty() && c.codigo == code)
                out.push_back(c);
        }
        return out;
    }
    // Splits the normalised query into words, keeps the candidates that contain every word, ranks
    // them and returns at most eight.
    static std::vector<Candidato> byName(const ProductProvider &provider, const QString &query)
    {
        QStringList words;
        QString word;
        // The added blank closes the last word; without it "cafe olla" would yield only "cafe".
        // isSpace also accepts tabs and the no-break space, so these separate words as well.
        for (const QChar c : normalizar(query) + u" "_s) {
            if (!c.isSpace()) {
                word += c;
            } else if (!word.isEmpty()) {
                words.append(word);
                word.clear();
            }
        }
        // With no words the test for all of them would hold for every candidate, and a blank query
        // would return the start of the catalogue. The ranking also needs a first word.
        if (words.isEmpty())
            return {};
        struct Kept
        {
            // True when the label starts with the first word of the query; such candidates rank
            // before the rest.
            bool prefixed;
            // The normalised label, kept for sorting so that case and accents do not affect the
            // order.
            QString label;
            Candidato candidato;
        };
        std::vector<Kept> kept;
        for (const Candidato &c : candidates(provider)) {
            const QString label = normalizar(c.etiqueta);
            const QString code = normalizar(c.codigo);
            // Each word may be found in a different place, one in the label and another in the
            // barcode, and their order in the query does not matter here.
            if (std::all_of(words.begin(), words.end(), [&](const QString &w) {
                    return label.contains(w) || code.contains(w);
                }))
                kept.push_back({label.startsWith(words.first()), label, c});
        }
        // The sort must be stable: Piña en almíbar has presentations Lata and LATA, whose labels
        // are equal once normalised, and these keep their catalogue order.
        std::stable_sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) {
            return a.prefixed != b.prefixed ? a.prefixed : a.label < b.label;
        });
        std::vector<Candidato> out;
        // The type is written out because 8 is an int and size() is not, and std::min needs both
        // to be the same.
        for (std::size_t i = 0; i < std::min<std::size_t>(8, kept.size()); ++i)
            out.push_back(kept[i].candidato);
        return out;
    }
};

// The prepared searches answer what the plain walk answers (same candidates, same order, same
// limit), also once a change of the catalogue has made them prepare again.
TEST_F(CountCandidatesTest, PreparedSearchesAnswerAsThePlainWalk)
{
    // The inactive product, the service and the inactive presentation below contain words and
    // digits that the queries look for, so a forgotten filter would show up as an extra result.
    Product oldCoffee = catalogtest::product(u"old"_s, u"Café viejo"_s);
    oldCoffee.isActive = false;
    Product service = catalogtest::product(u"srv"_s, u"Servicio de café"_s);
    service.kind.edit().productType = u"servicio"_s;
    ProductPresentation retired = named(u"olla-x"_s, u"olla"_s, u"Granel"_s, u"7501055399"_s);
    retired.isActive = false;
    std::vector<Product> products = {
        catalogtest::product(u"olla"_s, u"Café de Olla"_s),
        catalogtest::product(u"sol"_s, u"CAFÉ SOLUBLE"_s),
        catalogtest::product(u"cafetera"_s, u"Cafetera"_s),
        oldCoffee,
        service,
        catalogtest::product(u"pan"_s, u"Pan"_s),
        catalogtest::product(u"pan2"_s, u"Pan"_s),
        catalogtest::product(u"pandulce"_s, u"Pan dulce"_s),
        catalogtest::product(u"pancaja"_s, u"pan de caja"_s),
        catalogtest::product(u"pina"_s, u"Piña en almíbar"_s),
        catalogtest::product(u"nandu"_s, u"Ñandú de peluche"_s),
        catalogtest::product(u"chile"_s, u"Salsa \U0001F336 picante"_s),
        catalogtest::product(u"strasse"_s, u"Straße Müsli"_s),
        catalogtest::product(u"ist"_s, u"İstanbul té"_s),
        catalogtest::product(u"sigma"_s, u"ΣΟΦΙΑ aceite"_s),
        catalogtest::product(u"tornillo"_s, u"Tornillo 7501"_s),
    };
    std::vector<ProductPresentation> presentations = {
        named(u"olla-b"_s, u"olla"_s, u"Bolsa 500 g"_s, u"7501055300013"_s),
        named(u"olla-c"_s, u"olla"_s, u"Caja"_s),
        retired,
        named(u"sol-1"_s, u"sol"_s, u"Frasco"_s, u"CAFÉ-01"_s),
        named(u"cafetera-1"_s, u"cafetera"_s, u"Pieza"_s, u"7509000000001"_s),
        named(u"old-1"_s, u"old"_s, u"Pieza"_s, u"7508000000001"_s),
        named(u"srv-1"_s, u"srv"_s, u"Servicio"_s),
        named(u"pan-b"_s, u"pan"_s, u"Bolsa"_s),
        named(u"pan-p"_s, u"pan"_s, u"Pieza"_s, u"750100"_s),
        named(u"pan2-1"_s, u"pan2"_s, u"Pieza"_s),
        named(u"pandulce-1"_s, u"pandulce"_s, u"Pieza"_s),
        named(u"pancaja-1"_s, u"pancaja"_s, u"Pieza"_s),
        named(u"pina-1"_s, u"pina"_s, u"Lata"_s),
        named(u"pina-2"_s, u"pina"_s, u"LATA"_s),
        named(u"nandu-1"_s, u"nandu"_s, u"Pieza"_s, u"N-100"_s),
        named(u"chile-1"_s, u"chile"_s, u"Frasco"_s),
        named(u"chile-2"_s, u"chile"_s, u"Caja·12"_s),
        named(u"strasse-1"_s, u"strasse"_s, u"Pieza"_s),
        named(u"ist-1"_s, u"ist"_s, u"Pieza"_s),
        named(u"sigma-1"_s, u"sigma"_s, u"Litro"_s),
        named(u"tornillo-1"_s, u"tornillo"_s, u"Pieza"_s, u"7501999"_s),
    };
    put(products, presentations);

    // Strings are searched by UTF-16 unit, so half a pair is a valid query, and both searches have
    // to treat it alike.
    const QString loneHalf(QChar(0xD83C)); // the first half of the pepper's surrogate pair
    const QStringList queries = {
        u"café"_s,       u"CAFE"_s,       u"cafe olla"_s,
        u"olla  CAFÉ"_s, u"cafe-01"_s,    u"750"_s,
        u"7501"_s,       u"pan"_s,        u"PAN ·"_s,
        u"·"_s,          u"·12"_s,        u"lata"_s,
        u"ñandu"_s,      u"NANDÚ n-1"_s,  u"straße"_s,
        u"müsli"_s,      u"i̇stanbul"_s,   u"İSTANBUL"_s,
        u"σοφια"_s,      u"\U0001F336"_s, loneHalf,
        u"a"_s,          u"e"_s,          u"de"_s,
        u"x"_s,          u" \t "_s,       u"pieza\u00a0pan"_s,
        u"pan dulce"_s,  u"1"_s,
    };
    // Runs both versions on the same state of the provider. The argument names that state in a
    // failure message.
    const auto compare = [&](const char *when) {
        ProductProvider &p = provider();
        EXPECT_EQ(candidatos(p), PlainSearch::candidates(p)) << when;
        for (const QString &query : queries)
            EXPECT_EQ(porNombre(p, query), PlainSearch::byName(p, query))
                << when << " " << query.toStdString();
        // Two of these codes belong to an inactive presentation and an inactive product and must
        // find nothing; café-01 differs from a stored code only in case.
        for (const QString &code : {u"7501055300013"_s, u"CAFÉ-01"_s, u"café-01"_s, u"750100"_s,
                                    u"7501055399"_s, u"7508000000001"_s, u"N-100"_s})
            EXPECT_EQ(porCodigo(p, code), PlainSearch::byCode(p, code))
                << when << " " << code.toStdString();
    };
    // Searching before the change matters: it gives the searches something prepared, which the
    // changes below then make out of date.
    compare("loaded");
    // Enough of the queries find more than the limit for the order to matter.
    EXPECT_EQ(porNombre(provider(), u"a"_s).size(), 8u);

    // A rename, a new presentation and a new product reach the next search.
    Product renamed = catalogtest::product(u"cafetera"_s, u"Olla exprés"_s);
    // The new presentation repeats the barcode CAFÉ-01 of another product, so after this the
    // search by code has two results whose order is compared too.
    ASSERT_TRUE(runTask(provider().updateProduct(
        renamed, std::vector<ProductPresentation>{
                     named(u"cafetera-1"_s, u"cafetera"_s, u"Pieza"_s, u"7509000000001"_s),
                     named(u"cafetera-2"_s, u"cafetera"_s, u"Caja"_s, u"CAFÉ-01"_s)})));
    ASSERT_TRUE(runTask(
        provider().addProduct(catalogtest::product(u"nuevo"_s, u"Café americano"_s),
                              {named(u"nuevo-1"_s, u"nuevo"_s, u"Vaso"_s, u"7501055300099"_s)})));
    EXPECT_EQ(porNombre(provider(), u"exprés"_s).size(), 2u);
    // The word now remains only in the ids of the product and its presentations, and ids are not
    // searched.
    EXPECT_TRUE(porNombre(provider(), u"cafetera"_s).empty());
    compare("changed");
}

} // namespace
