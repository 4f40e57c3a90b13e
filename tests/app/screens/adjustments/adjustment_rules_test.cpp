// The adjustment documents' rules as tables: the reading of the server's answer, what a read
// sheet starts the form with, the checks before saving, and the texts of the list and detail.

#include <gtest/gtest.h>

#include <QTimeZone>

#include "app/models/product.h"
#include "app/screens/adjustments/adjustment_rules.h"
#include "app/utils/app_format.h"

using namespace Qt::StringLiterals;
using namespace adjustments;

namespace {

// Taking the braces as a Json parameter turns each row into a Json value of its own before it
// enters the array.
Json line(const Json &fields)
{
    return fields;
}

} // namespace

TEST(AdjustmentRules, TheAnswerIsReadKeyByKey)
{
    // Each row bends the format in its own way: the first has no texto, the second writes its type
    // in capitals and its amount with a comma, and the third has a number for texto, a null
    // product and its amount as a string.
    const AdjustmentPrefill read = readAdjustmentAnswer(
        {{"motivo", "Merma"},
         {"renglones",
          Json::array({line({{"producto_uid", "p-1"}, {"tipo", "salida"}, {"cantidad", 4}}),
                       line({{"texto", "Arroz"}, {"tipo", "SALIDA"}, {"cantidad", "3,5"}}),
                       line({{"texto", 7}, {"producto_uid", nullptr}, {"cantidad", "2.5"}})})}});
    EXPECT_EQ(read.motivo, u"Merma"_s);
    ASSERT_EQ(read.renglones.size(), 3u);
    // A row without texto still gets a label, so it can be named to the user even when its product
    // is not looked up.
    EXPECT_EQ(read.renglones[0].texto, u"Artículo desconocido"_s);
    EXPECT_EQ(read.renglones[0].productoUid, u"p-1"_s);
    EXPECT_TRUE(read.renglones[0].esSalida);
    // The amount of an exit stays positive here and esSalida carries the direction; formStart
    // applies the sign later, turning an exit of 4 into -4.
    EXPECT_EQ(read.renglones[0].cantidad, 4);
    // Capitals are not an exit; a decimal comma is not a number.
    EXPECT_FALSE(read.renglones[1].esSalida);
    // An amount that cannot be read becomes 0 instead of failing the whole answer. A row with 0 is
    // then left out by formStart and listed as omitted.
    EXPECT_EQ(read.renglones[1].cantidad, 0);
    EXPECT_EQ(read.renglones[2].texto, u"7"_s);
    // A null product reads the same as a missing one: no uid, rather than an empty or "null" text.
    EXPECT_FALSE(read.renglones[2].productoUid);
    EXPECT_EQ(read.renglones[2].cantidad, 2.5);

    // Missing keys are tolerated and leave an absent motivo and no rows. A wrong shape is not: an
    // answer that is no object, or renglones that is no array, throws JsonTypeError.
    const AdjustmentPrefill bare = readAdjustmentAnswer(Json::object());
    EXPECT_FALSE(bare.motivo);
    EXPECT_TRUE(bare.renglones.empty());
    EXPECT_THROW(readAdjustmentAnswer(Json("texto")), JsonTypeError);
    EXPECT_THROW(readAdjustmentAnswer({{"renglones", "nada"}}), JsonTypeError);
}

TEST(AdjustmentRules, TheVerificationHeaderCountsUnusableLines)
{
    // An absent motivo and an empty one are different: absent says it is not visible in the file,
    // empty prints the bare prefix. The tail about unusable lines appears when their count is
    // above 0, and follows the motivo after a dot.
    const struct
    {
        std::optional<QString> motivo;
        int unusable;
        QString expected;
    } cases[] = {
        {std::nullopt, 0, u"Motivo: no visible en el archivo"_s},
        {u""_s, 0, u"Motivo: "_s},
        {u"Merma"_s, 1,
         u"Motivo: Merma · 1 sin artículo o sin cantidad: elige uno o agrégalo, o se omitirán"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(verificationHeader(c.motivo, c.unusable), c.expected);
}

// Usable lines become items (exits negated), the rest are listed by their text.
TEST(AdjustmentRules, ASheetStartsTheForm)
{
    const auto renglon = [](const QString &texto, std::optional<QString> uid, bool exit,
                            double quantity) {
        return RenglonAjusteImportado{texto, std::move(uid), exit, quantity};
    };
    // Without a sheet the form opens with one blank item and the default reason. In the second
    // case the line without a product is dropped from the items and named in omitted, while the
    // exit of 4 becomes -4. In the third the single line has quantity 0, so nothing usable
    // remains: the form falls back to the blank item, and the empty motivo to the default reason.
    const struct
    {
        std::optional<AdjustmentPrefill> prefill;
        std::vector<std::pair<std::optional<QString>, double>> items;
        QStringList omitted;
        QString reason;
        bool showAll;
    } cases[] = {
        {std::nullopt, {{std::nullopt, 0}}, {}, u"Ajuste manual"_s, false},
        {AdjustmentPrefill{u"Merma"_s,
                           {renglon(u"Leche"_s, u"p-1"_s, true, 4),
                            renglon(u"Cosa rara"_s, std::nullopt, false, 2),
                            renglon(u"Arroz"_s, u"p-2"_s, false, 2.5)}},
         {{u"p-1"_s, -4}, {u"p-2"_s, 2.5}},
         {u"Cosa rara"_s},
         u"Merma"_s,
         true},
        {AdjustmentPrefill{u""_s, {renglon(u"Cero"_s, u"p-1"_s, false, 0)}},
         {{std::nullopt, 0}},
         {u"Cero"_s},
         u"Ajuste manual"_s,
         false},
    };
    for (const auto &c : cases) {
        const FormStart start = formStart(c.prefill);
        // The sizes must match before the loop below indexes both vectors, hence an assertion that
        // ends the test.
        ASSERT_EQ(start.items.size(), c.items.size());
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(start.items[i].productId, c.items[i].first);
            EXPECT_EQ(start.items[i].quantityChange, c.items[i].second);
        }
        EXPECT_EQ(start.omitted, c.omitted);
        EXPECT_EQ(start.reason, c.reason);
        EXPECT_EQ(start.showAll, c.showAll);
    }
    EXPECT_EQ(omittedMessage({u"Cosa rara"_s, u"Otra"_s}),
              u"Cosa rara, Otra. Agrégalos a mano con \"Agregar artículo\"."_s);
    // Positive changes carry an explicit plus, and whole numbers show no decimals.
    EXPECT_EQ(signedQuantity(-4), u"-4"_s);
    EXPECT_EQ(signedQuantity(2.5), u"+2.5"_s);
}

TEST(AdjustmentRules, TypedQuantitiesAndDates)
{
    // An empty expected value means the text is refused, which differs from a parsed 0. The flag
    // says whether a sign may be typed: "-3" gives -3 with it and is refused without it. Exponents
    // are refused too, although "1e3" is a number to most parsers.
    const struct
    {
        QString text;
        bool signedText;
        std::optional<double> expected;
    } quantities[] = {
        {u"5"_s, true, 5},   {u"-3"_s, true, -3},      {u"+2.5"_s, true, 2.5},
        {u".5"_s, true, 0.5}, {u"2,5"_s, true, {}},    {u"abc"_s, true, {}},
        {u""_s, true, {}},   {u"-3"_s, false, {}},     {u"1e3"_s, true, {}},
    };
    for (const auto &q : quantities)
        EXPECT_EQ(parseQuantity(q.text, q.signedText), q.expected) << q.text.toStdString();
    // Surrounding spaces are ignored, but the date must be written year first; the day-first form
    // and an empty text give no date.
    EXPECT_EQ(parseExpiry(u" 2025-08-01 "_s), QDate(2025, 8, 1));
    EXPECT_FALSE(parseExpiry(u"01/08/2025"_s));
    EXPECT_FALSE(parseExpiry(u""_s));
}

// The items are checked in order; the tracked products of the catalogue after them.
TEST(AdjustmentRules, TheChecksBeforeSavingStopAtTheFirstFailure)
{
    Product milk;
    milk.uid = u"p-leche"_s;
    milk.name = u"Leche"_s;
    milk.trackLots = true;
    milk.trackExpiry = true;
    // The lookup hands out a pointer to the local milk, captured by reference, and null for other
    // uids. Milk is thus the one product the checks know to track lots and expiry.
    const ProductLookup find = [&milk](const QString &uid) {
        return uid == milk.uid ? &milk : nullptr;
    };
    const auto item = [](std::optional<QString> product, double change,
                         std::optional<QString> lot = {}, std::optional<QDate> expiry = {}) {
        AdjustmentItemData data;
        data.productId = std::move(product);
        data.quantityChange = change;
        data.lotCode = std::move(lot);
        data.expirationDate = expiry;
        return data;
    };
    // The index counts from 0 and the message from 1, so index 1 goes with "artículo 2". In the
    // first case the missing product of the second item is reported before the zero of the third.
    // A lot of blanks counts as missing, and is reported ahead of the missing expiry. A product
    // the lookup does not know, such as "fuera", passes; -1 marks a case without refusal.
    const struct
    {
        std::vector<AdjustmentItemData> items;
        int index;
        QString message;
    } cases[] = {
        {{item(u"x"_s, 1), item({}, 2), item(u"y"_s, 0)}, 1,
         u"Elige el producto en el artículo 2."_s},
        {{item(u"x"_s, 1), item(u"y"_s, 0)}, 1,
         u"Escribe una cantidad distinta de 0 en el artículo 2."_s},
        {{item(u"x"_s, 1), item(u"p-leche"_s, -2, u"  "_s)}, 1,
         u"El producto Leche requiere lote."_s},
        {{item(u"p-leche"_s, -2, u"L1"_s)}, 0, u"El producto Leche requiere caducidad."_s},
        {{item(u"p-leche"_s, -2, u"L1"_s, QDate(2025, 8, 1)), item(u"fuera"_s, 3)}, -1, {}},
    };
    for (const auto &c : cases) {
        const std::optional<ItemRefusal> refusal = checkItems(c.items, find);
        if (c.index < 0) {
            EXPECT_FALSE(refusal);
            continue;
        }
        // The refusal is dereferenced next, so an absent one has to end the test here.
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->index, c.index);
        EXPECT_EQ(refusal->message, c.message);
    }
}

TEST(AdjustmentRules, TheTextsOfTheListAndTheDetail)
{
    // The name takes the last six characters of the uid, 1749567890123 giving 890123; a shorter
    // uid is used whole.
    EXPECT_EQ(shortName(u"1749567890123"_s), u"Ajuste #890123"_s);
    EXPECT_EQ(shortName(u"abc"_s), u"Ajuste #abc"_s);
    EXPECT_EQ(subtitleFor(3), u"3 ajustes registrados."_s);

    const auto stored = [](std::optional<QString> product, std::optional<QString> lot,
                           bool expiry) {
        AdjustmentItem item;
        item.productId = std::move(product);
        item.lotCode = std::move(lot);
        if (expiry)
            item.expirationDate = DateTime::local(2025, 8, 1);
        return item;
    };
    // The expiry is shown as part of the lot, so without a lot, or with a blank one, the label is
    // absent even though a date is stored.
    EXPECT_FALSE(lotLabel(stored(u"p"_s, std::nullopt, true)));
    EXPECT_FALSE(lotLabel(stored(u"p"_s, u"  "_s, true)));
    EXPECT_EQ(lotLabel(stored(u"p"_s, u"L-9"_s, false)), u"Lote: L-9"_s);
    EXPECT_EQ(lotLabel(stored(u"p"_s, u"L-9"_s, true)),
              u"Lote: L-9 • Caduca: "_s + AppFormat::date(DateTime::local(2025, 8, 1)));

    Product rice;
    rice.uid = u"p-arroz"_s;
    rice.name = u"Arroz"_s;
    const ProductLookup find = [&rice](const QString &uid) {
        return uid == rice.uid ? &rice : nullptr;
    };
    // The name falls back in steps: the catalogue's name, then the raw uid of a product no longer
    // found, then a generic word when the line has no product.
    EXPECT_EQ(lineName(stored(u"p-arroz"_s, {}, false), find), u"Arroz"_s);
    EXPECT_EQ(lineName(stored(u"p-borrado"_s, {}, false), find), u"p-borrado"_s);
    EXPECT_EQ(lineName(stored({}, {}, false), find), u"Producto"_s);

    // The catalogue's name wins over the text read from the file. The same item therefore changes
    // its label once a product is set, and with neither it says it has no product.
    AdjustmentItemData data;
    data.fileText = u"del archivo"_s;
    EXPECT_EQ(itemLabel(data, find), u"del archivo"_s);
    data.productId = u"p-arroz"_s;
    EXPECT_EQ(itemLabel(data, find), u"Arroz"_s);
    EXPECT_EQ(itemLabel(AdjustmentItemData{}, find), u"Sin producto"_s);
}
