// The workflow tables of a transfer: labels and badges, the actions per state, the shared
// sheet's name, the form's line checks, the receipt's preview and the merge of a reading.

#include <gtest/gtest.h>

#include "app/models/product.h"
#include "app/screens/transfers/transfer_rules.h"

using namespace Qt::StringLiterals;
using namespace transferrules;

namespace {

TEST(TransferRules, StatesHaveTheirLabelsAndBadges)
{
    // The last row is a state the tables do not know: it is shown under its own raw name with the
    // plain outline badge.
    const struct
    {
        QString state;
        QString label;
        AppBadgeVariant variant;
    } rows[] = {
        {u"activo"_s, u"Aplicada"_s, AppBadgeVariant::outline},
        {u"borrador"_s, u"Borrador"_s, AppBadgeVariant::outline},
        {u"en_transito"_s, u"En tránsito"_s, AppBadgeVariant::secondary},
        {u"recibido"_s, u"Recibida"_s, AppBadgeVariant::success},
        {u"recibido_parcial"_s, u"Recibida parcial"_s, AppBadgeVariant::warning},
        {u"con_diferencias"_s, u"Con diferencias"_s, AppBadgeVariant::destructive},
        {u"cancelado"_s, u"Cancelada"_s, AppBadgeVariant::secondary},
        {u"perdido"_s, u"perdido"_s, AppBadgeVariant::outline},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(estadoLabel(row.state), row.label);
        EXPECT_EQ(estadoVariant(row.state), row.variant) << row.state.toStdString();
    }
    Transfer t;
    EXPECT_EQ(t.effectiveState(), u"activo"_s);
    // A cancelled status wins over the workflow state, so a transfer cancelled on its way no
    // longer reads as in transit.
    t.workflowState = u"en_transito"_s;
    t.status = TransactionStatus::cancelled;
    EXPECT_EQ(t.effectiveState(), u"cancelado"_s);
    // The order of the incidences is part of the check, and the size is asserted first so that
    // at(4) is within range.
    ASSERT_EQ(incidences().size(), 7);
    EXPECT_EQ(incidences().at(4).label, u"Llegó de más"_s);
}

TEST(TransferRules, EachStateOffersItsActions)
{
    using A = Action;
    // The lists are compared in order, so the sequence of the actions matters as well as their
    // presence.
    const struct
    {
        QString state;
        QList<Action> offered;
    } rows[] = {
        {u"activo"_s, {A::sheet, A::cancel}},
        {u"borrador"_s, {A::sheet, A::editOrSend, A::cancel}},
        {u"en_transito"_s, {A::sheet, A::receive, A::cancel}},
        {u"recibido_parcial"_s, {A::sheet, A::cancel}},
        {u"con_diferencias"_s, {A::sheet, A::cancel}},
        {u"cancelado"_s, {A::sheet}},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(actionsFor(row.state, true), row.offered) << row.state.toStdString();
        // With the second argument false, only the sheet is left, whatever the state.
        EXPECT_EQ(actionsFor(row.state, false), QList<Action>{A::sheet});
    }
}

TEST(TransferRules, FolioAndSharedSheetName)
{
    // The folio is "#" and the last six characters of the uid; a shorter one such as "t-12" is
    // used whole.
    EXPECT_EQ(folio(u"1718000000123"_s), u"#000123"_s);
    EXPECT_EQ(folio(u"t-12"_s), u"#t-12"_s);
    // The sheet, its file and its subject name it by the folio the screens show.
    EXPECT_EQ(sheetFileName(u"1718000000123"_s), u"transferencia_000123.pdf"_s);
    EXPECT_EQ(sheetSubject(u"1718000000123"_s), u"Hoja de transferencia #000123"_s);
    // Letters, digits, hyphens and underscores survive in the file name.
    EXPECT_EQ(sheetFileName(u"t-1_b"_s), u"transferencia_t-1_b.pdf"_s);
    // A uid from elsewhere cannot leave the shared folder or name another file.
    EXPECT_EQ(sheetFileName(u"../../x"_s), u"transferencia_x.pdf"_s);
    // The cut to six characters comes before the cleaning: "ab/b\c:d" is first reduced to "/b\c:d"
    // and then to "bcd". Cleaning first would have left "abbcd".
    EXPECT_EQ(sheetFileName(u"ab/b\\c:d"_s), u"transferencia_bcd.pdf"_s);
}

TEST(TransferRules, LineChecksShowTheFirstIncompleteLine)
{
    Product milk;
    milk.uid = u"leche"_s;
    milk.name = u"Leche"_s;
    milk.trackLots = true;
    milk.trackExpiry = true;
    // Only the milk is known, so "arroz" yields null and its lines are checked without any demand
    // for a lot or an expiry date.
    const ProductLookup lookup = [&](const QString &uid) {
        return uid == milk.uid ? &milk : nullptr;
    };
    // The defaults give every line a valid lot and date, so a row spoils only what it is about.
    const auto line = [](std::optional<QString> product, double quantity,
                         std::optional<QString> lot = u"L1"_s,
                         std::optional<DateTime> expiry = DateTime::local(2027, 3, 31)) {
        return FormLine{std::move(product), quantity, std::move(lot), expiry};
    };
    // Messages count the lines from 1 and `shown` from 0: "artículo 2" goes with 1. In the second
    // row the third line is wrong too, but the earlier one is reported. A missing lot or date
    // names the product instead and asks for no line to be shown; a lot of blanks counts as
    // missing.
    const struct
    {
        const char *name;
        std::vector<FormLine> lines;
        std::optional<QString> message;
        std::optional<int> shown;
    } rows[] = {
        {"complete", {line(u"arroz"_s, 1), line(u"leche"_s, 2)}, std::nullopt, std::nullopt},
        {"second without product",
         {line(u"arroz"_s, 1), line(std::nullopt, 1), line(u"arroz"_s, 0)},
         u"Elige el producto del artículo 2."_s,
         1},
        {"third at zero",
         {line(u"arroz"_s, 1), line(u"arroz"_s, 1), line(u"arroz"_s, 0)},
         u"La cantidad del artículo 3 debe ser mayor a 0."_s,
         2},
        {"blank lot stays where it is",
         {line(u"arroz"_s, 1), line(u"leche"_s, 1, u"  "_s)},
         u"El producto Leche requiere lote."_s,
         std::nullopt},
        {"no expiry",
         {line(u"leche"_s, 1, u"L1"_s, std::nullopt)},
         u"El producto Leche requiere caducidad."_s,
         std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<Refusal> refusal = checkLines(row.lines, lookup);
        // Both sides must agree on whether there is a refusal before either is dereferenced.
        ASSERT_EQ(refusal.has_value(), row.message.has_value());
        if (!refusal)
            continue;
        EXPECT_EQ(refusal->message, *row.message);
        EXPECT_EQ(refusal->showLine, row.shown);
    }

    // With the origin's lots and the products counted in pieces known: a lot the origin does
    // not hold, on a line not shown, and a fraction of a piece, which shows its line.
    const auto lotHeld = [](const FormLine &l) { return l.lotCode == u"L1"_s; };
    // Only "arroz" is counted in whole pieces, so 1.5 of milk passes just below while 2.5 of rice
    // is refused.
    const auto whole = [](const QString &uid) { return uid == u"arroz"_s; };
    EXPECT_FALSE(checkLines({line(u"arroz"_s, 2), line(u"leche"_s, 1.5)}, lookup, whole, lotHeld));
    const std::optional<Refusal> guessed =
        checkLines({line(u"arroz"_s, 1), line(u"leche"_s, 1, u"L3"_s)}, lookup, whole, lotHeld);
    ASSERT_TRUE(guessed);
    EXPECT_EQ(guessed->message,
              u"El almacén de origen no tiene ese lote de Leche: elige de la lista el lote del "
              u"que sale."_s);
    const std::optional<Refusal> half =
        checkLines({line(u"leche"_s, 1), line(u"arroz"_s, 2.5)}, lookup, whole, lotHeld);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->message, u"La cantidad del artículo 2 debe ser entera: se cuenta en piezas."_s);
    EXPECT_EQ(half->showLine, 1);
}

TEST(TransferRules, TypedQuantitiesAndExpiryDates)
{
    EXPECT_EQ(quantityText(1), u"1"_s);
    EXPECT_EQ(quantityText(2.5), u"2.5"_s);
    // Surrounding blanks are accepted, and text that is not a number gives no value instead of
    // zero.
    EXPECT_EQ(parseQuantity(u" 3.5 "_s), 3.5);
    EXPECT_FALSE(parseQuantity(u"tres"_s));
    // Only the day is kept: "2027-03-31T18:00" is stored as the start of that day. A day-first
    // date and one that does not exist, such as 30 February, are refused, not adjusted.
    const struct
    {
        QString typed;
        std::optional<DateTime> stored;
    } rows[] = {
        {u"2027-03-31"_s, DateTime::local(2027, 3, 31)},
        {u"2027-03-31T18:00"_s, DateTime::local(2027, 3, 31)},
        {u" 2027-03-31 "_s, DateTime::local(2027, 3, 31)},
        {u"31/03/2027"_s, std::nullopt},
        {u"2027-02-30"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const auto &row : rows) {
        const std::optional<DateTime> parsed = parseExpiry(row.typed);
        ASSERT_EQ(parsed.has_value(), row.stored.has_value()) << row.typed.toStdString();
        if (parsed) {
            EXPECT_TRUE(parsed->isAtSameMomentAs(*row.stored)) << row.typed.toStdString();
        }
    }
}

// An empty `received` means that nobody counted the line, which differs from a count of 0.
TransferItem sentLine(const QString &product, double sent, std::optional<double> received,
                      std::optional<QString> incidence = std::nullopt)
{
    TransferItem line;
    line.productId = product;
    line.quantity = sent;
    line.receivedQuantity = received;
    line.incidencia = std::move(incidence);
    return line;
}

TEST(TransferRules, TheReceiptPreviewsItsStateFromTheLines)
{
    // The incidence can matter more than the figures: 8 of 10 is partial when marked "faltante"
    // but a difference when marked "error_envio". Damage with all 10 present still counts as
    // received. Getting more than was sent is a difference even without a mark, and an extra is
    // the same case with 0 sent. A line not counted makes the receipt partial.
    const struct
    {
        const char *name;
        std::vector<TransferItem> lines;
        QString state;
    } rows[] = {
        {"as sent", {sentLine(u"a"_s, 10, 10), sentLine(u"b"_s, 2, 2)}, u"recibido"_s},
        {"short", {sentLine(u"a"_s, 10, 8, u"faltante"_s)}, u"recibido_parcial"_s},
        {"nothing counted", {sentLine(u"a"_s, 10, std::nullopt, u"robo"_s)}, u"recibido_parcial"_s},
        {"sent wrong", {sentLine(u"a"_s, 10, 8, u"error_envio"_s)}, u"con_diferencias"_s},
        {"damaged but complete", {sentLine(u"a"_s, 10, 10, u"danado"_s)}, u"recibido"_s},
        {"too many", {sentLine(u"a"_s, 10, 12)}, u"con_diferencias"_s},
        {"an extra", {sentLine(u"a"_s, 10, 10), sentLine(u"b"_s, 0, 1)}, u"con_diferencias"_s},
    };
    for (const auto &row : rows)
        EXPECT_EQ(transferEstadoRecibido(row.lines), row.state) << row.name;

    // Typing more than was sent marks "Llegó de más", and it stays when the figure comes back.
    TransferItem line = sentLine(u"a"_s, 10, 10);
    typedReceived(line, 12);
    EXPECT_EQ(line.incidencia, u"sobrante"_s);
    typedReceived(line, 10);
    // Since the mark stays, the receipt previews as having differences although 10 of 10 is now
    // typed.
    EXPECT_EQ(line.incidencia, u"sobrante"_s);
    EXPECT_EQ(transferEstadoRecibido({line}), u"con_diferencias"_s);
    // An incidence already chosen is not overwritten by the automatic mark, even when 12 of 10
    // arrive.
    TransferItem damaged = sentLine(u"a"_s, 10, 10, u"danado"_s);
    typedReceived(damaged, 12);
    EXPECT_EQ(damaged.incidencia, u"danado"_s);

    // A count that differs from what was sent needs an incidence; once one is chosen the error is
    // an empty string.
    EXPECT_EQ(incidenceError(sentLine(u"a"_s, 10, 0)), u"No cuadra: elige qué pasó"_s);
    EXPECT_EQ(incidenceError(sentLine(u"a"_s, 10, 0, u"robo"_s)), QString());
    // Zero is a valid count, for a line of which nothing came, while a negative one is refused.
    EXPECT_EQ(receivedError(u"-1"_s), u"Escribe cuánto llegó (0 si no llegó nada)"_s);
    EXPECT_EQ(receivedError(u"0"_s), QString());
    EXPECT_EQ(receiptDoneText(u"recibido_parcial"_s),
              u"Recepción registrada: recibida parcial"_s);
    EXPECT_EQ(receiptConfirmText(u"recibido"_s),
              u"La transferencia quedará como \"Recibida\" y lo recibido entra al almacén de "
              u"destino. Ya no se podrá modificar."_s);
}

TEST(TransferRules, DetailLinesShowWhatArrivedAndWhy)
{
    TransferItem line = sentLine(u"a"_s, 10, 8, u"faltante"_s);
    line.nota = u"caja rota"_s;
    // The same line reads differently by state: what arrived is added only once the transfer has
    // been received, so in transit only the 10 sent are shown.
    EXPECT_EQ(lineValue(line, u"recibido_parcial"_s), u"10 → 8"_s);
    EXPECT_EQ(lineValue(line, u"en_transito"_s), u"10"_s);
    EXPECT_EQ(lineSubtitle(line), u"Faltante • caja rota"_s);
    line.lotCode = u"L-7 "_s;
    line.expirationDate = DateTime::local(2027, 3, 31);
    // An incidence that is not in the table is left out of the subtitle instead of appearing as a
    // raw code. The lot is printed without its trailing blank, and absent parts leave no separator
    // behind.
    line.incidencia = u"desconocida"_s;
    line.nota.reset();
    EXPECT_EQ(lineSubtitle(line), u"Lote: L-7 • Caduca: 2027-03-31"_s);
}

TEST(TransferRules, AReadingIsMergedIntoTheLines)
{
    std::vector<TransferItem> items = {sentLine(u"a"_s, 10, 10), sentLine(u"b"_s, 5, 5),
                                       sentLine(u"c"_s, 2, 2)};
    items[0].nota = u"revisado a mano"_s;
    // Line numbers in the reading start at 1, so 0 and 9 fall outside the three lines and change
    // nothing. 2.7 is cut to 2, and the quantity "3" is accepted as text. The first extra has no
    // product and can only be reported by its text; the second has one, but its unreadable
    // quantity becomes 1.
    const Json answer = {
        {"renglones",
         Json::array({{{"numero", 0}, {"cantidad_recibida", 1}},
                      {{"numero", 2.7}, {"cantidad_recibida", "3"}, {"incidencia", "faltante"}},
                      {{"numero", 9}, {"cantidad_recibida", 1}}})},
        {"extras", Json::array({{{"texto", "Cloro 1 L"}, {"cantidad_recibida", 2}},
                                {{"producto_uid", "d"}, {"cantidad_recibida", "x"}}})},
        {"nota", " faltó una caja "}};
    QString note = u"Llegó tarde"_s;
    // The 3 tells how many leading items were sent; anything after them is an extra. The note is
    // passed by reference and updated in place.
    const MergeReport report = mergeReading(items, 3, answer, note);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].nota, u"revisado a mano"_s);
    EXPECT_EQ(items[1].receivedQuantity, 3);
    EXPECT_EQ(items[1].incidencia, u"faltante"_s);
    EXPECT_EQ(items[2].receivedQuantity, 2);
    // The matched extra is appended with 0 sent, which sets it apart from the sent lines, and gets
    // "no_solicitado" as its incidence.
    EXPECT_EQ(items[3].productId, u"d"_s);
    EXPECT_EQ(items[3].quantity, 0);
    EXPECT_EQ(items[3].receivedQuantity, 1);
    EXPECT_EQ(items[3].incidencia, u"no_solicitado"_s);
    // The note read is trimmed and joined to what the user had already written, which is kept.
    EXPECT_EQ(note, u"Llegó tarde · faltó una caja"_s);
    // The text without a match in the catalogue raises the warning; the later reading has none and
    // raises no warning.
    EXPECT_TRUE(report.warning());
    EXPECT_EQ(report.text(), u"Leímos 3 renglones de la hoja. No están en tu catálogo: Cloro 1 L. "
                             u"Revisa antes de registrar."_s);

    // The same sheet again replaces the extra of the matched product instead of adding one.
    mergeReading(items, 3, answer, note);
    // The 3 passed is still the number of sent lines, although there are now four items, which is
    // how the earlier extra is recognised.
    EXPECT_EQ(items.size(), 4u);

    // Marks on one line leave two unmarked; more than the sent is "Llegó de más".
    const Json one = {{"renglones", Json::array({{{"numero", 1}, {"cantidad_recibida", 12}}})}};
    QString empty;
    const MergeReport partial = mergeReading(items, 3, one, empty);
    // 12 against the 10 sent marks the line by the same rule as typing the figure. With 1 of the 3
    // sent lines marked, the report counts 2 as unmarked.
    EXPECT_EQ(items[0].incidencia, u"sobrante"_s);
    EXPECT_FALSE(partial.warning());
    EXPECT_EQ(partial.text(), u"Leímos 1 renglón de la hoja. 2 sin marca quedaron igual a lo "
                              u"enviado. Revisa antes de registrar."_s);
    EXPECT_TRUE(empty.isEmpty());
}

} // namespace
