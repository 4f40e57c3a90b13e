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

QString pdfText(const QByteArray &pdf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"contrato.pdf"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(pdf);
    file.close();
    QProcess process;
    process.start(u"pdftotext"_s, {path, u"-"_s});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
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
