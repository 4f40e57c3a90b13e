#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <random>

#include "app/models/category.h"
#include "app/screens/pos/pos_catalogue_filter.h"
#include "tests/app/providers/pos/pos_test_helpers.h"

using namespace Qt::StringLiterals;

namespace {

// The presentations by product uid, as the product state holds them.
PosCatalogueFilter::Presentations presentationsOf(const TestCatalogue &catalogue)
{
    PosCatalogueFilter::Presentations map;
    for (const Product &p : catalogue.products()) {
        const std::span<const ProductPresentation> own = catalogue.cachedPresentationsFor(p.uid);
        map[p.uid].assign(own.begin(), own.end());
    }
    return map;
}

QStringList namesOf(const TestCatalogue &catalogue, const std::vector<int> &indexes)
{
    QStringList names;
    for (const int i : indexes)
        names.append(catalogue.products()[std::size_t(i)].name);
    return names;
}

TEST(PosCatalogueFilterTest, NamesBarcodesAndCategories)
{
    TestCatalogue catalogue;
    // A capital whose lower case is two characters long, before the others.
    catalogue.addProduct(u"0"_s, u"İpek"_s);
    catalogue.addProduct(u"1"_s, u"Tabco"_s).category = u"Botanas"_s;
    catalogue.addProduct(u"2"_s, u"Leche"_s).category = u"Lácteos"_s;
    catalogue.addProduct(u"3"_s, u"Papas"_s).category = u" Botanas "_s;
    catalogue.addProduct(u"4"_s, u"ÁGUILA"_s);
    catalogue.addProduct(u"5"_s, u"Azúcar morena"_s);
    catalogue.addProduct(u"6"_s, u"Piñón"_s);
    catalogue.addPresentation(u"2a"_s, u"2"_s, 10).barcode = u"XABC1"_s;
    // A product matches through any of its active presentations; an inactive one's code does
    // not count.
    catalogue.addPresentation(u"3a"_s, u"3"_s, 10).barcode = u"111"_s;
    ProductPresentation &old = catalogue.addPresentation(u"3b"_s, u"3"_s, 10);
    old.barcode = u"abc-viejo"_s;
    old.isActive = false;

    const PosCatalogueFilter::Presentations presentations = presentationsOf(catalogue);
    PosCatalogueFilter filter;
    filter.rebuild(catalogue.products(), presentations);
    struct Case
    {
        QString query;
        QString category;
        QStringList expected;
    };
    const Case cases[] = {
        {QString(),
         u"Todos"_s,
         {u"İpek"_s, u"Tabco"_s, u"Leche"_s, u"Papas"_s, u"ÁGUILA"_s, u"Azúcar morena"_s,
          u"Piñón"_s}},
        {u"pek"_s, u"Todos"_s, {u"İpek"_s}},
        {u"İPEK"_s, u"Todos"_s, {u"İpek"_s}},
        {u"abc"_s, u"Todos"_s, {u"Tabco"_s, u"Leche"_s}},
        {u"ABC"_s, u"Todos"_s, {u"Tabco"_s, u"Leche"_s}},
        {u"águila"_s, u"Todos"_s, {u"ÁGUILA"_s}},
        // Accents and case ignored on both sides, as normalizar does.
        {u"aguila"_s, u"Todos"_s, {u"ÁGUILA"_s}},
        {u"azucar"_s, u"Todos"_s, {u"Azúcar morena"_s}},
        {u"AZÚCAR"_s, u"Todos"_s, {u"Azúcar morena"_s}},
        {u"pinon"_s, u"Todos"_s, {u"Piñón"_s}},
        {u"PIÑÓN"_s, u"Todos"_s, {u"Piñón"_s}},
        {u" abc"_s, u"Todos"_s, {}}, // nor trimming
        {u"11"_s, u"Todos"_s, {u"Papas"_s}},
        {QString(), u"Botanas"_s, {u"Tabco"_s}}, // the category text exactly
        {u"a"_s, u"Lácteos"_s, {u"Leche"_s}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(namesOf(catalogue, filter.filter(c.query, c.category)), c.expected)
            << c.query.toStdString() << " / " << c.category.toStdString();
}

TEST(PosCatalogueFilterTest, TypingOnGivesWhatAFreshSearchGives)
{
    TestCatalogue catalogue;
    std::mt19937 random(7);
    const QString letters = u"abcdeáé"_s;
    for (int i = 0; i < 400; ++i) {
        QString name;
        for (int k = 0; k < 6; ++k)
            name += letters[int(random() % letters.size())];
        Product &p = catalogue.addProduct(QString::number(i), name);
        p.category = i % 3 == 0 ? u"Uno"_s : u"Dos"_s;
        p.isActive = i % 11 != 0;
    }
    const PosCatalogueFilter::Presentations presentations = presentationsOf(catalogue);
    PosCatalogueFilter typed;
    typed.rebuild(catalogue.products(), presentations);
    for (const QString &category : {u"Todos"_s, u"Uno"_s}) {
        QString query;
        for (const QChar c : u"abéa"_s) {
            query += c;
            PosCatalogueFilter fresh;
            fresh.rebuild(catalogue.products(), presentations);
            EXPECT_EQ(typed.filter(query, category), fresh.filter(query, category))
                << query.toStdString();
        }
        // Deleting goes back to a full search.
        PosCatalogueFilter fresh;
        fresh.rebuild(catalogue.products(), presentations);
        EXPECT_EQ(typed.filter(u"a"_s, category), fresh.filter(u"a"_s, category));
    }
    // Inactive products are never found.
    for (const int index : typed.filter(QString(), u"Todos"_s))
        EXPECT_TRUE(catalogue.products()[std::size_t(index)].isActive);
}

// A large catalogue is searched in several runs side by side: the same products, in the same
// order, as one run finds, whatever the category.
TEST(PosCatalogueFilterTest, SearchingSideBySideFindsWhatOneRunFinds)
{
    TestCatalogue catalogue;
    std::mt19937 random(11);
    const QString letters = u"abcáé "_s;
    for (int i = 0; i < 500; ++i) {
        QString name;
        for (int k = 0; k < 5; ++k)
            name += letters[int(random() % letters.size())];
        Product &p = catalogue.addProduct(QString::number(i), name);
        p.category = i % 4 == 0 ? u"Uno"_s : u"Dos"_s;
        p.isActive = i % 13 != 0;
    }
    const PosCatalogueFilter::Presentations presentations = presentationsOf(catalogue);
    // The same search by hand: every product looked at on its own.
    const auto byHand = [&catalogue](const QString &query, const QString &category) {
        std::vector<int> found;
        for (std::size_t i = 0; i < catalogue.products().size(); ++i) {
            const Product &p = catalogue.products()[i];
            QString folded = p.name.toLower();
            folded.replace(u'á', u'a').replace(u'é', u'e');
            if (p.isActive && folded.contains(query) &&
                (category == u"Todos"_s || p.category == category))
                found.push_back(int(i));
        }
        return found;
    };
    for (const QString &query : {u"a"_s, u"ab"_s, u"e a"_s, u"cc"_s, u"zz"_s}) {
        for (const QString &category : {u"Todos"_s, u"Uno"_s}) {
            PosCatalogueFilter one;
            one.rebuild(catalogue.products(), presentations);
            const std::vector<int> expected = one.filter(query, category);
            EXPECT_EQ(expected, byHand(query, category));
            const std::size_t before = PosCatalogueFilter::setSideBySideFrom(10);
            PosCatalogueFilter several;
            several.rebuild(catalogue.products(), presentations);
            EXPECT_EQ(several.filter(query, category), expected)
                << query.toStdString() << " / " << category.toStdString();
            PosCatalogueFilter::setSideBySideFrom(before);
        }
    }
}

// Prepared in steps: every search answers what it finds among the offered products read so far,
// in order, without finishing the preparation; once finished it finds what a whole preparation
// finds.
TEST(PosCatalogueFilterTest, APreparationInStepsGrowsEveryList)
{
    TestCatalogue catalogue;
    for (int i = 0; i < 12; ++i) {
        Product &p = catalogue.addProduct(QString::number(i),
                                          i % 2 ? u"Azúcar %1"_s.arg(i) : u"Café %1"_s.arg(i));
        p.isActive = i != 4;
        p.category = i < 5 ? u" Dulces"_s : u"Bebidas %1"_s.arg(i % 3);
    }
    std::vector<Category> business(1);
    business[0].name = u"Frutas"_s;
    const PosCatalogueFilter::Presentations presentations = presentationsOf(catalogue);
    PosCatalogueFilter whole;
    whole.rebuild(catalogue.products(), presentations);
    const std::vector<int> all = whole.filter(QString(), u"Todos"_s);
    const std::vector<int> sugar = whole.filter(u"azucar"_s, u"Todos"_s);

    const PosCatalogueFilter::CodesOf codes =
        [&presentations](const Product &product, const PosCatalogueFilter::CodeVisit &visit) {
            const auto found = presentations.find(product.uid);
            if (found == presentations.end())
                return;
            for (const ProductPresentation &p : found->second) {
                const QByteArray code = p.barcode ? p.barcode->toUtf8() : QByteArray();
                visit(p.isActive, QUtf8StringView(code.constData(), code.size()));
            }
        };
    PosCatalogueFilter filter;
    filter.begin(catalogue.products(), codes);
    EXPECT_TRUE(filter.filter(QString(), u"Todos"_s).empty());
    EXPECT_FALSE(filter.advance(5));
    // The categories of the products read so far; every product's once all are read.
    EXPECT_EQ(filter.categoryList(business), QStringList({u"Todos"_s, u"Dulces"_s, u"Frutas"_s}));
    EXPECT_EQ(filter.filter(QString(), u"Todos"_s), std::vector<int>({0, 1, 2, 3}));
    EXPECT_EQ(filter.filter(u"azucar"_s, u"Todos"_s), std::vector<int>({1, 3}));
    EXPECT_FALSE(filter.advance(5));
    EXPECT_EQ(filter.filter(QString(), u"Todos"_s), std::vector<int>(all.begin(), all.begin() + 9));
    EXPECT_FALSE(filter.ready());
    std::vector<int> sugarSoFar;
    std::copy_if(sugar.begin(), sugar.end(), std::back_inserter(sugarSoFar),
                 [](const int i) { return i < 10; });
    EXPECT_EQ(filter.filter(u"azucar"_s, u"Todos"_s), sugarSoFar);
    EXPECT_FALSE(filter.ready());
    // Typing on while the rest is read: the longer text is searched again, not narrowed from a
    // result that was not final.
    EXPECT_TRUE(filter.advance(5));
    EXPECT_EQ(filter.categoryList(business),
              QStringList({u"Todos"_s, u"Bebidas 0"_s, u"Bebidas 1"_s, u"Bebidas 2"_s,
                           u"Dulces"_s, u"Frutas"_s}));
    EXPECT_EQ(filter.filter(u"azucar 1"_s, u"Todos"_s), std::vector<int>({1, 11}));
    EXPECT_EQ(filter.filter(u"azucar"_s, u"Todos"_s), sugar);
    EXPECT_EQ(filter.filter(QString(), u"Todos"_s), all);

    // Products not read yet never ask for a new preparation when they change.
    std::vector<Product> products = catalogue.products();
    PosCatalogueFilter early;
    early.begin(products, codes);
    early.advance(3);
    products[8].name = u"Otro nombre"_s;
    EXPECT_TRUE(early.keepsAfterReplacing(products, {8}, codes));
    products[1].name = u"Otro nombre"_s;
    EXPECT_FALSE(early.keepsAfterReplacing(products, {1}, codes));
}

// A search in steps (a few products at a time, stopping once enough are found) answers at every
// step the start of what one whole search over the products read so far answers, and all of it
// once it has looked at them all, whatever came before it: typing on from a finished or an
// unfinished search, deleting a character, another category, codes, the preparation going on and
// the catalogue changing between two keys.
TEST(PosCatalogueFilterTest, ASearchInStepsGivesTheStartOfTheWholeOne)
{
    std::vector<Product> products;
    std::map<QString, std::vector<std::pair<bool, QByteArray>>> codes;
    std::mt19937 random(5);
    const QString letters = u"abcá"_s;
    for (int i = 0; i < 600; ++i) {
        Product p;
        p.uid = QString::number(i);
        for (int k = 0; k < 6; ++k)
            p.name += letters[int(random() % letters.size())];
        p.category = i % 3 == 0 ? u"Uno"_s : u"Dos"_s;
        p.isActive = i % 17 != 0;
        if (i % 5 == 0)
            codes[p.uid] = {{i % 10 != 0, u"75%1"_s.arg(i).toUtf8()}};
        products.push_back(p);
    }
    const PosCatalogueFilter::CodesOf codesOf =
        [&codes](const Product &product, const PosCatalogueFilter::CodeVisit &visit) {
            for (const auto &[active, code] : codes[product.uid])
                visit(active, QUtf8StringView(code.constData(), code.size()));
        };
    PosCatalogueFilter filter;
    filter.rebuild(products, codesOf);
    std::size_t read = products.size();
    // One whole search over what `filter` has read.
    const auto whole = [&](const QString &query, const QString &category) {
        PosCatalogueFilter fresh;
        fresh.begin(products, codesOf);
        fresh.advance(read);
        return fresh.filter(query, category);
    };
    const auto prepare = [&](const std::size_t count) {
        filter.advance(count);
        read = std::min(products.size(), read + count);
    };
    const auto change = [&] {
        products[3].name = u"abcabc"_s;
        products[400].category = u"Uno"_s;
        codes[u"10"_s] = {{true, u"75abc"_s.toUtf8()}};
        filter.begin(products, codesOf);
        read = 0;
        prepare(250);
    };
    constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();
    struct Key
    {
        QString query;
        QString category;
        std::size_t enough; // kAll: until it has looked at every product read
        std::function<void()> before = {};
    };
    const Key keys[] = {
        {u"a"_s, u"Todos"_s, 4},
        {u"ab"_s, u"Todos"_s, 4},      // typing on from an unfinished search
        {u"abc"_s, u"Todos"_s, kAll},  // ... and to the end
        {u"abca"_s, u"Todos"_s, 1},    // from a finished one: only its matches
        {u"abcab"_s, u"Todos"_s, 2},   // from one still looking at those
        {u"abca"_s, u"Todos"_s, 3},    // deleting a character
        {u"abca"_s, u"Todos"_s, kAll}, // the same search goes on
        {u"abca"_s, u"Uno"_s, 2},      // another category
        {u"abcab"_s, u"Uno"_s, kAll},
        {QString(), u"Uno"_s, 10},
        {u"c"_s, u"Uno"_s, kAll},
        {u"7"_s, u"Todos"_s, 3}, // codes, of active presentations only
        {u"75"_s, u"Todos"_s, kAll},
        {u"abc"_s, u"Todos"_s, 2, change}, // the catalogue changed, read in part
        {u"abc"_s, u"Todos"_s, 5, [&] { prepare(200); }},
        {u"abca"_s, u"Todos"_s, kAll, [&] { prepare(products.size()); }},
        {QString(), u"Todos"_s, 7},
    };
    for (const Key &key : keys) {
        if (key.before)
            key.before();
        const std::vector<int> expected = whole(key.query, key.category);
        filter.search(key.query, key.category);
        while (!filter.searchOn(7, key.enough) && filter.found().size() < key.enough) {
        }
        const std::vector<int> &found = filter.found();
        const std::string what = key.query.toStdString() + " / " + key.category.toStdString();
        ASSERT_LE(found.size(), expected.size()) << what;
        EXPECT_TRUE(std::equal(found.begin(), found.end(), expected.begin())) << what;
        EXPECT_GE(found.size(), std::min(key.enough, expected.size())) << what;
        // Going on to the end, or at once, finds it all; the next key starts from where this
        // one stopped.
        PosCatalogueFilter steps = filter;
        while (!steps.searchOn(7)) {
        }
        EXPECT_EQ(steps.found(), expected) << what;
        PosCatalogueFilter atOnce = filter;
        EXPECT_EQ(atOnce.filter(key.query, key.category), expected) << what;
    }
}

// After products are replaced where they stood, the prepared search is kept only while what it
// took from them is the same: a stock change keeps it; a new name, category, code or state asks
// for a rebuild, and so does another list.
TEST(PosCatalogueFilterTest, AReplacedProductKeepsTheSearchOnlyWhileItsPartIsTheSame)
{
    std::vector<Product> products(3);
    for (int i = 0; i < 3; ++i) {
        products[std::size_t(i)].uid = QString::number(i);
        products[std::size_t(i)].name = u"Producto %1"_s.arg(i);
        products[std::size_t(i)].category = u"Abarrotes"_s;
    }
    PosCatalogueFilter::Presentations presentations;
    ProductPresentation code;
    code.uid = u"1a"_s;
    code.productUid = u"1"_s;
    code.barcode = u"7501"_s;
    presentations[u"1"_s] = {code};
    const PosCatalogueFilter::PresentationsOf of = [&presentations](const Product &product) {
        const auto it = presentations.find(product.uid);
        return it == presentations.end() ? std::span<const ProductPresentation>()
                                         : std::span<const ProductPresentation>(it->second);
    };
    PosCatalogueFilter filter;
    filter.rebuild(products, of);
    const std::vector<std::size_t> places{1};

    products[1].stockBalances = {WarehouseStock{u"alm"_s, 3}};
    EXPECT_TRUE(filter.keepsAfterReplacing(products, places, of));
    const Product kept = products[1];
    const std::function<void()> changes[] = {
        [&] { products[1].name = u"Otro"_s; },
        [&] { products[1].category = u"Bebidas"_s; },
        [&] { products[1].isActive = false; },
        [&] { presentations[u"1"_s][0].barcode = u"7502"_s; },
        [&] { presentations[u"1"_s][0].isActive = false; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        changes[i]();
        EXPECT_FALSE(filter.keepsAfterReplacing(products, places, of)) << i;
        products[1] = kept;
        presentations[u"1"_s] = {code};
    }
    EXPECT_TRUE(filter.keepsAfterReplacing(products, places, of));
    const std::vector<Product> copy = products;
    EXPECT_FALSE(filter.keepsAfterReplacing(copy, places, of));
}

TEST(PosCatalogueFilterTest, CategoryPillsFromTheBusinessAndTheProducts)
{
    TestCatalogue catalogue;
    catalogue.addProduct(u"1"_s, u"a"_s).category = u" Snacks "_s;
    catalogue.addProduct(u"2"_s, u"b"_s).category = u"bebidas"_s;
    catalogue.addProduct(u"3"_s, u"c"_s).category = QString();
    std::vector<Category> categories(3);
    categories[0].name = u"Frutas"_s;
    categories[1].name = u"Árboles"_s;
    categories[2].name = u"Snacks"_s;
    PosCatalogueFilter filter;
    filter.rebuild(catalogue.products(), presentationsOf(catalogue));
    // Code order: upper case first, accented letters after the plain ones; each once.
    EXPECT_EQ(filter.categoryList(categories),
              QStringList({u"Todos"_s, u"Frutas"_s, u"Snacks"_s, u"bebidas"_s, u"Árboles"_s}));
}

} // namespace
