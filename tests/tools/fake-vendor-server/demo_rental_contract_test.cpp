// A rental contract as the demo server answers it: the days it is late counted as rental days
// are, and its PDF keeping every word of long article names and notes.

#include <gtest/gtest.h>

#include <map>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "demo_call_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_company.h"
#include "tools/fake-vendor-server/demo_rentals.h"
#include "tools/fake-vendor-server/demo_rentals_records.h"

using namespace Qt::StringLiterals;

namespace {

class DemoRentalContract : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        server.setAuthRequired(false);
        DemoRentals::install(server);
        server.seedRecord(
            u"sucursales"_s,
            {{"uid", "suc-r"}, {"nombre", "Centro"}, {"almacen_por_defecto_uid", "alm-r"}});
        DemoRentals::seedRentalCatalogue(server.store(), u"alm-r"_s);
    }

    // A delivered contract due `minutesLate` minutes ago (ahead, when negative), with a line
    // of two articles at 50 a day.
    void deliver(const QString &uid, const double minutesLate, const QString &name = u"Mesa"_s,
                 const QString &notes = {})
    {
        const QDateTime fin = DemoRentals::now().addMSecs(qint64(-minutesLate * 60'000));
        const auto iso = [](const QDateTime &t) {
            return t.toUTC().toString(Qt::ISODateWithMs).toStdString();
        };
        server.store().put(DemoRentals::kCollection, uid,
                           {{"uid", uid.toStdString()},
                            {"folio", ("REN-" + uid).toStdString()},
                            {"sucursal_uid", "suc-r"},
                            {"cliente_nombre", "Laura Méndez"},
                            {"estado", "entregada"},
                            {"inicio", iso(fin.addDays(-1))},
                            {"fin", iso(fin)},
                            {"dias", 1},
                            {"deposito", "0.00"},
                            {"notas", notes.toStdString()},
                            {"detalles", Json::array({{{"uid", (uid + u"-1"_s).toStdString()},
                                                       {"tipo", "articulo"},
                                                       {"nombre", name.toStdString()},
                                                       {"cantidad", "2.000"},
                                                       {"precio_unitario", "50.00"},
                                                       {"cobrado", false}}})}});
    }

    FakeVendorServer server;
};

// What a poppler tool says of the PDF (pdftotext with `options`, or pdffonts).
QString pdfTool(const QByteArray &pdf, const QString &tool, QStringList options = {})
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"contrato.pdf"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(pdf);
    file.close();
    QProcess process;
    options << path;
    if (tool == u"pdftotext"_s)
        options << u"-"_s;
    process.start(tool, options);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString pdfText(const QByteArray &pdf)
{
    return pdfTool(pdf, u"pdftotext"_s);
}

} // namespace

TEST_F(DemoRentalContract, AStartedDayLateCountsAsADay)
{
    struct Case
    {
        double minutesLate;
        bool late;
        int days;
    };
    const Case cases[] = {{-60, false, 0}, {0.5, true, 1},  {90, true, 1},
                          {1440, true, 1}, {1441, true, 2}, {2881, true, 3}};
    for (const Case &c : cases) {
        const QString uid = u"r"_s + QString::number(c.minutesLate);
        deliver(uid, c.minutesLate);
        const Answer answer = demoCall(server, "GET", DemoRentals::kPath + uid + u'/');
        ASSERT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body["atrasada"], c.late) << c.minutesLate;
        EXPECT_EQ(answer.body["dias_retraso"], c.days) << c.minutesLate;
    }
}

TEST_F(DemoRentalContract, ThePdfKeepsEveryWordOfLongNamesAndNotes)
{
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QString name = u"Vajilla completa (10 servicios) con copas de cristal cortado"_s;
    const QString notes =
        u"Entregar por la puerta de servicio del salón antes de las nueve de la mañana; "
        "preguntar por Rigoberto en la recepción y pedir que firme la hoja de entrega. "
        "Las mesas van en el jardín, las sillas en la terraza y la vajilla en la cocina. "
        "Llamar al 55 1234 9876 si no hay nadie.\nSegunda línea: recoger el domingo."_s;
    deliver(u"pdf"_s, -60, name, notes);
    const QByteArray pdf = DemoRentals::contractPdf(
        demorentals::drAnswer(*server.record(DemoRentals::kCollection, u"pdf"_s)),
        u"Alquiladora Demo"_s);
    const QStringList words = pdfText(pdf).split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
    for (const QString &word :
         (name + u" (por día) "_s + notes).split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts))
        EXPECT_TRUE(words.contains(word)) << word.toStdString();
}

// The contract reads as the application writes: any letter (the euro sign of a line's name
// included), quantities without needless decimals, amounts with thousands separators, the two
// signature captions apart; its fonts travel inside the file.
TEST_F(DemoRentalContract, ThePdfWritesEveryLetterAndFigureAsTheApplicationDoes)
{
    if (QStandardPaths::findExecutable(u"pdffonts"_s).isEmpty())
        GTEST_SKIP() << "pdftotext and pdffonts (poppler-utils) are not installed";
    deliver(u"eur"_s, -60);
    Json record = *server.record(DemoRentals::kCollection, u"eur"_s);
    record["detalles"].push_back({{"uid", "eur-2"},
                                  {"tipo", "cargo"},
                                  {"nombre", "Garantía extra €15"},
                                  {"cantidad", "60.000"},
                                  {"precio_unitario", "1650.00"},
                                  {"cobrado", false}});
    server.store().put(DemoRentals::kCollection, u"eur"_s, record);
    const Json answer = demorentals::drAnswer(record);
    const QByteArray pdf = DemoRentals::contractPdf(answer, u"Alquiladora Demo"_s);

    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(u"Garantía extra €15"_s)) << text.toStdString();
    const QString layout = pdfTool(pdf, u"pdftotext"_s, {u"-layout"_s});
    const QString amount =
        QString::fromStdString(answer["detalles"][1]["importe"].get<std::string>());
    // 60 × 1,650.00 = 99,000.00, written as a person writes it.
    EXPECT_EQ(amount, u"99000.00"_s);
    EXPECT_TRUE(QRegularExpression(u"Garantía extra €15\\s+60\\s+\\$1,650\\.00\\s+\\$99,000\\.00"_s)
                    .match(layout)
                    .hasMatch())
        << layout.toStdString();
    EXPECT_FALSE(layout.contains(u"60.000"_s));
    EXPECT_FALSE(text.contains(u"?15"_s));
    // The captions sit under their own lines, not run together.
    EXPECT_TRUE(QRegularExpression(u"Firma del cliente\\s{4,}Entregó \\(nombre y firma\\)"_s)
                    .match(layout)
                    .hasMatch())
        << layout.toStdString();
    EXPECT_FALSE(text.contains(u"Firma del cliente Entrega"_s));

    // Every font is in the file: the table of pdffonts says "yes" under "emb" for each.
    const QStringList fonts = pdfTool(pdf, u"pdffonts"_s).split(u'\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString &font : fonts)
        EXPECT_TRUE(
            QRegularExpression(u"\\s+yes\\s+yes\\s+yes\\s+\\d+\\s+\\d+$"_s).match(font).hasMatch())
            << font.toStdString();
}

// The list's search ignores accents and case, as every search of the application.
TEST_F(DemoRentalContract, TheListSearchIgnoresAccentsAndCase)
{
    deliver(u"r1"_s, 10);
    const std::pair<QString, int> searches[] = {
        {u"mendez"_s, 1}, {u"MÉNDEZ"_s, 1}, {u"laura mendez"_s, 1}, {u"gomez"_s, 0}};
    for (const auto &[typed, count] : searches) {
        const Answer answer = demoCall(server, "GET",
                                       DemoRentals::kPath + u"?sucursal=suc-r&search="_s +
                                           QString::fromLatin1(QUrl::toPercentEncoding(typed)));
        EXPECT_EQ(answer.body.value("count", -1), count) << qPrintable(typed);
    }
}

// The demo rental shop's sample contracts of its registered customers name them, so what they
// are charged goes to them; a customer who is not registered keeps a name only.
TEST(DemoRentalShop, SampleContractsNameTheirRegisteredCustomers)
{
    FakeVendorServer server;
    DemoCompany demo;
    demo.install(server);
    FakeSyncStore &shop = *server.companyStore(DemoRentals::kShopSchema);
    std::map<QString, QString> registered;
    for (const Json &c : shop.all(u"clientes"_s))
        registered[QString::fromStdString(c["nombre"].get<std::string>())] =
            QString::fromStdString(c["uid"].get<std::string>());
    int linked = 0;
    for (const Json &contract : shop.all(DemoRentals::kCollection)) {
        const QString name = demorentals::drText(contract, "cliente_nombre");
        const QString uid = demorentals::drText(contract, "cliente_uid");
        EXPECT_EQ(uid, registered.contains(name) ? registered.at(name) : QString())
            << name.toStdString();
        linked += uid.isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(linked, 2);
    // Its register's uid reads whole in a folio's six characters.
    ASSERT_EQ(shop.all(u"cajas"_s).size(), 1u);
    EXPECT_EQ(shop.all(u"cajas"_s)[0]["uid"], "caja-1");
}

// A cancelled contract owes nothing: its answer and its PDF say so, as its page and its tile do.
// Two chairs at 50 a day for a day, nothing charged: 100 pending until it is cancelled.
TEST_F(DemoRentalContract, ACancelledContractOwesNothingOnPaper)
{
    deliver(u"c1"_s, -60);
    EXPECT_EQ(demoCall(server, "GET", DemoRentals::kPath + u"c1/"_s).body["pendiente"], "100.00");
    const Answer cancelled = demoCall(server, "POST", DemoRentals::kPath + u"c1/cancelar/"_s,
                                      {{"motivo", "El cliente ya no la quiere"}});
    ASSERT_EQ(cancelled.status, 200);
    EXPECT_EQ(cancelled.body["pendiente"], "0.00");
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QByteArray pdf = DemoRentals::contractPdf(
        demorentals::drAnswer(*server.record(DemoRentals::kCollection, u"c1"_s)),
        u"Alquiladora Demo"_s);
    const QString layout = pdfTool(pdf, u"pdftotext"_s, {u"-layout"_s});
    EXPECT_TRUE(QRegularExpression(u"Pendiente\\s+\\$0\\.00"_s).match(layout).hasMatch())
        << layout.toStdString();
}
