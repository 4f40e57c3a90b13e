/*
 * Exercises the printer service from saved settings to the bytes that leave it, using a fake
 * network printer and a fake Windows spooler in place of hardware. Tests usually connect first,
 * which saves a profile's keys, then print, and compare what the fake received with the bytes the
 * service's own builders return. A network connect and a network print each begin with a probe, a
 * connection that carries no bytes, so the expected connection counts include probes. The ticket
 * and label profiles share one preference store under different key prefixes, and several tests
 * check that work on one leaves the other alone.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>

#include "app/services/app_log.h"
#include "app/services/printing/printer_service.h"
#include "tests/support/fake_printer.h"
#include "printing_test_helpers.h"
#include "tests/support/run_task.h"

namespace {

// GoogleTest builds a new fixture for each test, so saved keys and recorded connections never
// carry over. The service's timeouts are static and do outlive a test, which is why they are reset
// on both sides.
class PrinterServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here skips the test body. Tests connect to whatever printer.port()
        // reports after this call.
        ASSERT_TRUE(printer.listen());
        PrinterService::setTimeouts({});
    }
    // Runs even when an assertion ended the test early, so shortened timeouts cannot reach the
    // next test.
    void TearDown() override { PrinterService::setTimeouts({}); }

    Preferences &prefs() { return *temp; }
    // Saves a network printer through the real connect path, so the keys are those the service
    // itself writes. A fatal failure ends only this helper, not the test that called it.
    void saveNetwork(PrinterProfile profile = PrinterProfile::ticket)
    {
        ASSERT_TRUE(runTask(PrinterService::connectNetwork(prefs(), QStringLiteral("127.0.0.1"),
                                                           std::nullopt, printer.port(), profile)));
        // Wait for the probe before clearing. If it were recorded after the clear, it would be
        // counted among the connections of the print that follows.
        ASSERT_TRUE(printer.waitForConnections(1));
        printer.clear();
    }

    TempPreferences temp;
    FakePrinter printer;
};

} // namespace

TEST_F(PrinterServiceTest, SavedConnectionsAreReadByTheirRequiredKey)
{
    // One row of the table: the keys to store and the connection they should read back as. An
    // expected nullopt means that the stored keys do not amount to a connection.
    struct Case
    {
        const char *what;
        std::vector<std::pair<const char *, PreferenceValue>> stored;
        std::optional<PrinterConnectionInfo> expected;
    };
    PrinterConnectionInfo network;
    network.type = PrinterConnectionType::network;
    network.host = QStringLiteral("192.168.1.50");
    network.port = 9100;
    // Differs from the network value only in its port, so the two network rows separate the
    // default 9100 from a stored 9200.
    PrinterConnectionInfo networkPort = network;
    networkPort.port = 9200;
    // Has no host, although the matching row stores one: a key belonging to another type must not
    // leak into the result.
    PrinterConnectionInfo windows;
    windows.type = PrinterConnectionType::windows;
    windows.name = QStringLiteral("EPSON TM-T20");
    PrinterConnectionInfo bluetooth;
    bluetooth.type = PrinterConnectionType::bluetooth;
    bluetooth.address = QStringLiteral("AA:BB");
    PrinterConnectionInfo bluetoothNamed = bluetooth;
    bluetoothNamed.name = QStringLiteral("BT-58");

    const QString host = QStringLiteral("192.168.1.50");
    // The type must match exactly, so "Network" is rejected even with a host present. Each type
    // then has one required key: host for network, name for windows, address for bluetooth. A null
    // string stored as the name counts as missing, while a bluetooth name is optional.
    const std::vector<Case> cases = {
        {"nothing stored", {}, std::nullopt},
        {"type only differing in case",
         {{"printer_connection_type", QStringLiteral("Network")}, {"printer_network_host", host}},
         std::nullopt},
        {"unknown type", {{"printer_connection_type", QStringLiteral("usb")}}, std::nullopt},
        {"network without host",
         {{"printer_connection_type", QStringLiteral("network")}},
         std::nullopt},
        {"network without port: 9100, and no name though one is stored",
         {{"printer_connection_type", QStringLiteral("network")},
          {"printer_network_host", host},
          {"printer_bt_name", QStringLiteral("Caja 1")}},
         network},
        {"network with port",
         {{"printer_connection_type", QStringLiteral("network")},
          {"printer_network_host", host},
          {"printer_network_port", qint64(9200)}},
         networkPort},
        {"windows without name",
         {{"printer_connection_type", QStringLiteral("windows")}, {"printer_bt_name", QString()}},
         std::nullopt},
        {"windows",
         {{"printer_connection_type", QStringLiteral("windows")},
          {"printer_bt_name", QStringLiteral("EPSON TM-T20")},
          {"printer_network_host", host}},
         windows},
        {"bluetooth without name",
         {{"printer_connection_type", QStringLiteral("bluetooth")},
          {"printer_bt_address", QStringLiteral("AA:BB")}},
         bluetooth},
        {"bluetooth with name",
         {{"printer_connection_type", QStringLiteral("bluetooth")},
          {"printer_bt_address", QStringLiteral("AA:BB")},
          {"printer_bt_name", QStringLiteral("BT-58")}},
         bluetoothNamed},
    };
    for (const Case &c : cases) {
        // A new store for each row, otherwise keys from earlier rows would complete the incomplete
        // ones.
        TempPreferences local;
        for (const auto &[key, value] : c.stored)
            local.preferences->set(QString::fromLatin1(key), value);
        EXPECT_EQ(PrinterService::getSavedConnection(*local), c.expected) << c.what;
        // The label profile reads only its own keys.
        EXPECT_EQ(PrinterService::getSavedConnection(*local, PrinterProfile::label), std::nullopt)
            << c.what;
    }
}

TEST_F(PrinterServiceTest, ConnectNetworkProbesThenSavesTheProfilesKeys)
{
    // Leftovers set up on purpose: the label address must be gone after a network connect, and the
    // two ticket keys must survive it.
    prefs().setString(QStringLiteral("label_printer_bt_address"), QStringLiteral("AA:BB"));
    prefs().setString(QStringLiteral("printer_connection_type"), QStringLiteral("windows"));
    prefs().setString(QStringLiteral("printer_bt_name"), QStringLiteral("EPSON"));

    // The host is padded with spaces to show that it is trimmed before saving, and the missing
    // name makes the service store its default one.
    ASSERT_TRUE(
        runTask(PrinterService::connectNetwork(prefs(), QStringLiteral(" 127.0.0.1 "), std::nullopt,
                                               printer.port(), PrinterProfile::label)));
    ASSERT_TRUE(printer.waitForConnections(1));
    // One connection with empty content: the probe opens the socket and sends nothing, so
    // connecting prints nothing.
    EXPECT_EQ(printer.connections(), QList<QByteArray>{QByteArray()});
    EXPECT_EQ(prefs().getString(QStringLiteral("label_printer_connection_type")),
              QStringLiteral("network"));
    EXPECT_EQ(prefs().getString(QStringLiteral("label_printer_network_host")),
              QStringLiteral("127.0.0.1"));
    EXPECT_EQ(prefs().getInt(QStringLiteral("label_printer_network_port")), printer.port());
    EXPECT_EQ(prefs().getString(QStringLiteral("label_printer_bt_name")),
              QStringLiteral("Impresora de red"));
    EXPECT_FALSE(prefs().containsKey(QStringLiteral("label_printer_bt_address")));
    // The ticket profile's keys are untouched.
    EXPECT_EQ(prefs().getString(QStringLiteral("printer_connection_type")),
              QStringLiteral("windows"));
    EXPECT_EQ(prefs().getString(QStringLiteral("printer_bt_name")), QStringLiteral("EPSON"));

    // A blank host opens no connection; an unreachable printer keeps what was saved.
    EXPECT_FALSE(runTask(PrinterService::connectNetwork(prefs(), QStringLiteral("  "),
                                                        QStringLiteral("Caja"), printer.port(),
                                                        PrinterProfile::label)));
    printer.refuse();
    EXPECT_FALSE(runTask(PrinterService::connectNetwork(prefs(), QStringLiteral("127.0.0.1"),
                                                        QStringLiteral("Caja"), printer.port(),
                                                        PrinterProfile::label)));
    // Still just the probe of the first connect. The stored name also shows that neither failed
    // attempt wrote "Caja".
    EXPECT_EQ(printer.connections().size(), 1);
    EXPECT_EQ(prefs().getString(QStringLiteral("label_printer_bt_name")),
              QStringLiteral("Impresora de red"));
}

TEST_F(PrinterServiceTest, PortZeroMeansTheStandardPort)
{
    // A second printer is needed because the fixture's one listens on a port of its own, while
    // this test needs the default port.
    FakePrinter standard;
    if (!standard.listen(9100))
        GTEST_SKIP() << "port 9100 is taken on this machine";
    ASSERT_TRUE(runTask(PrinterService::connectNetwork(prefs(), QStringLiteral("127.0.0.1"),
                                                       QStringLiteral("Caja 1"), 0)));
    // The resolved port is stored, not the 0 that was passed in.
    EXPECT_EQ(prefs().getInt(QStringLiteral("printer_network_port")), 9100);
    EXPECT_EQ(prefs().getString(QStringLiteral("printer_bt_name")), QStringLiteral("Caja 1"));
    EXPECT_TRUE(runTask(PrinterService::testPrint(prefs())));
    // Three connections: the probe of the connect, the probe of the test print, and the print
    // itself. Only the last carries bytes, so jobs() holds a single entry.
    ASSERT_TRUE(standard.waitForConnections(3));
    EXPECT_EQ(standard.jobs(), QList<QByteArray>{PrinterService::testTicketBytes()});
}

TEST_F(PrinterServiceTest, WindowsQueuesMustBeInstalledExactly)
{
    // The spooler is not passed to the service. Its queues are the ones the service sees while the
    // object is alive.
    FakeSpooler spooler({QStringLiteral("EPSON TM-T20"), QStringLiteral("Zebra ZD220")});
    // Starts from a saved network printer, so that a rejected queue can be seen to leave it in
    // place and an accepted one to replace it.
    saveNetwork();
    prefs().setString(QStringLiteral("printer_bt_address"), QStringLiteral("AA:BB"));

    EXPECT_EQ(PrinterService::getWindowsPrinters(),
              QStringList({QStringLiteral("EPSON TM-T20"), QStringLiteral("Zebra ZD220")}));
    // Differs from an installed queue only in case, which is enough to be refused.
    EXPECT_FALSE(runTask(PrinterService::connectWindows(prefs(), QStringLiteral("epson tm-t20"))));
    EXPECT_EQ(prefs().getString(QStringLiteral("printer_connection_type")),
              QStringLiteral("network"));

    ASSERT_TRUE(runTask(PrinterService::connectWindows(prefs(), QStringLiteral("EPSON TM-T20"))));
    PrinterConnectionInfo expected;
    expected.type = PrinterConnectionType::windows;
    expected.name = QStringLiteral("EPSON TM-T20");
    EXPECT_EQ(PrinterService::getSavedConnection(prefs()), expected);
    // Switching type drops the keys of the other types. The queue name itself lives under
    // printer_bt_name, a key shared by all three types.
    for (const char *gone : {"printer_network_host", "printer_network_port", "printer_bt_address"})
        EXPECT_FALSE(prefs().containsKey(QString::fromLatin1(gone))) << gone;
    EXPECT_TRUE(runTask(PrinterService::isConnected(prefs())));

    // One raw job with the bytes unchanged.
    EXPECT_TRUE(runTask(PrinterService::testPrint(prefs())));
    const auto jobs = spooler.jobs();
    // Fatal, because the next lines index the first job.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].first, QStringLiteral("EPSON TM-T20"));
    EXPECT_EQ(jobs[0].second, PrinterService::testTicketBytes());
}

TEST_F(PrinterServiceTest, AQueueRemovedSinceItWasSavedIsNotConnected)
{
    {
        // The inner scope ends this spooler before the next one is created, which stands for a
        // queue uninstalled after it was saved.
        FakeSpooler before({QStringLiteral("EPSON")});
        ASSERT_TRUE(runTask(PrinterService::connectWindows(prefs(), QStringLiteral("EPSON"))));
    }
    FakeSpooler after({QStringLiteral("Otra")});
    EXPECT_FALSE(runTask(PrinterService::isConnected(prefs())));
    EXPECT_FALSE(runTask(PrinterService::printReceipt(prefs(), sampleReceipt(80))));
    // The receipt must not fall back to another installed queue.
    EXPECT_TRUE(after.jobs().empty());
    // The saved keys stay until the user forgets the printer.
    EXPECT_EQ(prefs().getString(QStringLiteral("printer_bt_name")), QStringLiteral("EPSON"));
}

TEST_F(PrinterServiceTest, BluetoothIsOnlyAStoredValue)
{
    // The keys are written directly. They read back as a valid connection, yet checking it or
    // sending to it answers false instead of throwing.
    prefs().setString(QStringLiteral("printer_connection_type"), QStringLiteral("bluetooth"));
    prefs().setString(QStringLiteral("printer_bt_address"), QStringLiteral("AA:BB"));
    EXPECT_TRUE(runTask(PrinterService::getDevices()).empty());
    EXPECT_FALSE(runTask(PrinterService::isConnected(prefs())));
    EXPECT_FALSE(runTask(
        PrinterService::_send(PrinterService::getSavedConnection(prefs()), QByteArray("x"))));
    EXPECT_FALSE(runTask(PrinterService::_send(std::nullopt, QByteArray("x"))));
    EXPECT_FALSE(runTask(PrinterService::testPrint(prefs())));
}

TEST_F(PrinterServiceTest, ReceiptGoesOutAfterOneProbe)
{
    saveNetwork();
    ASSERT_TRUE(runTask(PrinterService::printReceipt(prefs(), sampleReceipt(80))));
    // One probe and one job. The comparison below also fixes their order: the empty probe comes
    // first.
    ASSERT_TRUE(printer.waitForConnections(2));
    EXPECT_EQ(printer.connections(),
              QList<QByteArray>(
                  {QByteArray(), PrinterService::_buildEscPosReceiptBytes(sampleReceipt(80), {})}));

    // The logo file of the receipt is printed as its raster, centred, after the reset and the
    // choice of the Latin-1 table.
    printer.clear();
    // Sized to give a short raster header: 16 pixels make 2 bytes per row, sent as 02 00, and 4
    // rows are sent as 04 00. Every pixel is black, so the data starts with ff ff.
    QImage logo(16, 4, QImage::Format_RGB32);
    logo.fill(Qt::black);
    const QString logoPath = temp.dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(logo.save(logoPath));
    ReceiptValues withLogo = sampleReceipt(80);
    withLogo.logoPath = logoPath;
    ASSERT_TRUE(runTask(PrinterService::printReceipt(prefs(), withLogo)));
    ASSERT_TRUE(printer.waitForConnections(2));
    // The explicit length of 18 is required because the literal contains zero bytes, which would
    // otherwise cut it short. value(0) yields an empty array when no job arrived, so the check
    // fails without an out-of-range access.
    EXPECT_TRUE(printer.jobs().value(0).startsWith(QByteArray(
        "\x1b\x40\x1b\x74\x10\x1b\x61\x01\x1d\x76\x30\x00\x02\x00\x04\x00\xff\xff", 18)));

    // Restarts the count, so the wait for two connections below covers only this print.
    printer.clear();
    ASSERT_TRUE(runTask(PrinterService::printLines(prefs(), {QStringLiteral("Corte")})));
    ASSERT_TRUE(printer.waitForConnections(2));
    EXPECT_EQ(printer.jobs(),
              QList<QByteArray>{PrinterService::printLinesBytes({QStringLiteral("Corte")})});

    // The label profile has its own printer: none here.
    EXPECT_FALSE(runTask(PrinterService::sendRaw(prefs(), QByteArray("label"))));
}

TEST_F(PrinterServiceTest, DisconnectForgetsTheFiveKeysOfOneProfile)
{
    saveNetwork(PrinterProfile::label);
    saveNetwork(PrinterProfile::ticket);
    // A network connect writes type, host, port and name but leaves no address. Adding it by hand
    // puts all five label keys in place before the disconnect.
    prefs().setString(QStringLiteral("label_printer_bt_address"), QStringLiteral("AA"));
    runTask(PrinterService::disconnect(prefs(), PrinterProfile::label));
    // Scans whatever keys remain instead of a fixed list, so a label key added later and not
    // forgotten would also fail here.
    for (const QString &key : prefs().keys())
        EXPECT_FALSE(key.startsWith(QLatin1String("label_"))) << key.toStdString();
    EXPECT_TRUE(PrinterService::getSavedConnection(prefs()).has_value());
}

TEST_F(PrinterServiceTest, TransportFaultsAnswerFalseAndAreLogged)
{
    // Must come before the failing send, whose log line is looked up below.
    AppLog::init();
    saveNetwork(PrinterProfile::label);
    // 16 MiB, so that the write is still under way when the printer resets. A few bytes could sit
    // in the socket buffers and count as sent.
    const QByteArray big(16 * 1024 * 1024, 'L');

    // Set after the connect, whose probe has to succeed for the label keys to be saved.
    printer.setMode(FakePrinter::Mode::resetMidWrite);
    EXPECT_FALSE(runTask(PrinterService::sendRaw(prefs(), big)));
    EXPECT_TRUE(AppLog::lineas().join('\n').contains(
        QStringLiteral("[PrinterService] Error sending raw bytes: ")));

    printer.setMode(FakePrinter::Mode::accept);
    // A different fault from the one above: the connection itself now fails, and both calls must
    // still answer false.
    printer.refuse();
    EXPECT_FALSE(runTask(PrinterService::isConnected(prefs(), PrinterProfile::label)));
    EXPECT_FALSE(runTask(PrinterService::sendRaw(prefs(), QByteArray("x"))));
}

TEST_F(PrinterServiceTest, APrinterThatStopsReadingNeverFreezesTheCaller)
{
    saveNetwork(PrinterProfile::label);
    printer.setMode(FakePrinter::Mode::stall);
    // Short limits let the stalled send give up quickly.
    PrinterService::setTimeouts({std::chrono::milliseconds(2000), std::chrono::milliseconds(600)});
    // A call queued now runs only if the event loop turns while the job waits for the printer.
    bool turnedMeanwhile = false;
    QTimer::singleShot(0, [&turnedMeanwhile] { turnedMeanwhile = true; });
    // Far more than socket buffers normally hold, so the send has to wait for a printer that no
    // longer reads.
    const QByteArray big(64 * 1024 * 1024, 'L');
    EXPECT_FALSE(runTask(PrinterService::sendRaw(prefs(), big)));
    EXPECT_TRUE(turnedMeanwhile);
}

TEST_F(PrinterServiceTest, ASendToAFailedConnectReportsItsError)
{
    saveNetwork();
    const std::optional<PrinterConnectionInfo> saved = PrinterService::getSavedConnection(prefs());
    printer.refuse();
    // _send lets a failed connect out as PrinterError, whereas printReceipt turns the same fault
    // into false. Code calling _send directly has to handle both the exception and the false it
    // returns for a missing or bluetooth connection.
    EXPECT_THROW(runTask(PrinterService::_send(saved, QByteArray("x"))), PrinterError);
    EXPECT_FALSE(runTask(PrinterService::printReceipt(prefs(), sampleReceipt(58))));
}
