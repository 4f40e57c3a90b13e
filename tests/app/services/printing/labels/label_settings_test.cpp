/*
 * Checks how label settings are read from and written to preferences as JSON, and what changing
 * the kind of label replaces. Stored texts are put under the settings key by hand, so that
 * malformed ones can be tried too. Each reading is compared whole with the defaults plus the few
 * fields a case changes, which also shows that a bad field does not spoil the ones beside it.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/services/printing/labels/label_settings.h"
#include "platform/preferences/preferences.h"
#include "tests/support/run_task.h"

namespace {

// Without a value the key is never written, which is a different case from a stored text that
// cannot be parsed. A new directory per call keeps the cases apart.
LabelSettings readStored(const std::optional<QString> &stored)
{
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("p.json")));
    if (stored)
        preferences.setString(LabelSettings::kKey, *stored);
    return runTask(LabelSettings::load(preferences));
}

} // namespace

TEST(LabelSettingsTest, StoredReadingsFallBackFieldByField)
{
    const LabelSettings defaults;
    struct Case
    {
        const char *what;
        std::optional<QString> stored;
        // Edits a copy of the defaults, so a case names just the fields that must differ; the
        // comparison covers the rest.
        std::function<void(LabelSettings &)> expected;
    };
    // Names match exactly: "Anaquel" is refused, while the size beside it is still read. A gap has
    // to be written as a JSON integer, so 3.5 and even 3.0 leave the default, but 0 is a valid gap
    // and not taken for a missing one.
    const std::vector<Case> cases = {
        {"nothing stored", std::nullopt, [](LabelSettings &) {}},
        {"not JSON", QStringLiteral("{kind:"), [](LabelSettings &) {}},
        {"not an object", QStringLiteral("[1,2]"), [](LabelSettings &) {}},
        {"a kind with a capital letter", QStringLiteral(R"({"kind":"Anaquel","size":"s40x30"})"),
         [](LabelSettings &s) { s.size = LabelSize::s40x30; }},
        {"known names", QStringLiteral(R"({"kind":"farmacia","language":"zpl","size":"s40x30"})"),
         [](LabelSettings &s) {
             s.kind = LabelKind::farmacia;
             s.language = LabelLanguage::zpl;
             s.size = LabelSize::s40x30;
         }},
        {"a gap with a fraction", QStringLiteral(R"({"gapMm":3.5,"invert":true})"),
         [](LabelSettings &s) { s.invert = true; }},
        {"a whole gap written as a decimal", QStringLiteral(R"({"gapMm":3.0})"),
         [](LabelSettings &) {}},
        {"an integer gap", QStringLiteral(R"({"gapMm":0})"), [](LabelSettings &s) { s.gapMm = 0; }},
        {"invert as text", QStringLiteral(R"({"invert":"true","extraText":"Hoy"})"),
         [](LabelSettings &s) { s.extraText = QStringLiteral("Hoy"); }},
        {"list ids that are not texts",
         QStringLiteral(R"({"priceListIds":["pl-2",7,"pl-1",null]})"),
         [](LabelSettings &s) {
             // The 7 and the null are dropped one by one, and the texts left keep their stored
             // order.
             s.priceListIds = {QStringLiteral("pl-2"), QStringLiteral("pl-1")};
         }},
        {"list ids not a list", QStringLiteral(R"({"priceListIds":"pl-1","extraText":5})"),
         [](LabelSettings &) {}},
        {"content not an object", QStringLiteral(R"({"content":true})"), [](LabelSettings &) {}},
        {"content keys of the wrong type take their own default",
         QStringLiteral(R"({"content":{"nombre":false,"precio":"no","listas":true,"lote":1}})"),
         [](LabelSettings &s) {
             // "precio" as text and "lote" as a number are ignored: precio stays true and lote
             // stays false, their defaults.
             s.content.nombre = false;
             s.content.listas = true;
         }},
    };
    for (const Case &c : cases) {
        LabelSettings expected = defaults;
        c.expected(expected);
        EXPECT_EQ(readStored(c.stored), expected) << c.what;
    }
}

TEST(LabelSettingsTest, StoredFormKeepsItsKeyOrderAndReadsBack)
{
    LabelSettings settings;
    settings.kind = LabelKind::oferta;
    // Not in alphabetical order, so sorting the ids on the way would show.
    settings.priceListIds = {QStringLiteral("b"), QStringLiteral("a")};
    settings.extraText = QStringLiteral("Válido hasta el 30/12");
    settings.language = LabelLanguage::escpos;
    settings.gapMm = 3;
    settings.invert = true;
    // Comparing the dumped text, not the parsed object, pins the order of the keys, and also that
    // accented letters are written as they are and not as escapes.
    EXPECT_EQ(settings.toJson().dump(),
              R"({"kind":"oferta","size":"s50x25","content":{"nombre":true,"precio":true,)"
              R"("codigo":true,"unidad":true,"listas":false,"variante":false,"lote":false},)"
              R"("priceListIds":["b","a"],"extraText":"Válido hasta el 30/12","language":"escpos",)"
              R"("gapMm":3,"invert":true})");

    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("p.json")));
    runTask(settings.save(preferences));
    EXPECT_EQ(runTask(LabelSettings::load(preferences)), settings);
}

TEST(LabelSettingsTest, AKindBringsItsContentAndSize)
{
    LabelSettings settings;
    settings.priceListIds = {QStringLiteral("pl")};
    settings.extraText = QStringLiteral("x");
    settings.language = LabelLanguage::zpl;
    // Set by hand to show that a new kind replaces the content instead of merging with it: back at
    // anaquel the content equals the defaults, where listas is false.
    settings.content.listas = true;
    const LabelSettings ropa = settings.withKind(LabelKind::ropa);
    EXPECT_EQ(ropa.size, LabelSize::s40x30);
    EXPECT_EQ(ropa.content, (LabelContent{true, true, true, false, false, true, false}));
    // The lists and the language do not belong to the kind and carry over.
    EXPECT_EQ(ropa.priceListIds, settings.priceListIds);
    EXPECT_EQ(ropa.language, LabelLanguage::zpl);
    const LabelSettings back = ropa.withKind(LabelKind::anaquel);
    EXPECT_EQ(back.size, LabelSize::s50x25);
    EXPECT_EQ(back.content, LabelContent{});
    EXPECT_EQ(ropa.withKind(LabelKind::oferta).content.codigo, false);
    EXPECT_EQ(ropa.withKind(LabelKind::farmacia).content.lote, true);
    // 8 dots per millimetre: 40 x 8 = 320 and 25 x 8 = 200.
    EXPECT_EQ(widthDots(LabelSize::s40x30), 320);
    EXPECT_EQ(heightDots(LabelSize::s50x25), 200);
}
