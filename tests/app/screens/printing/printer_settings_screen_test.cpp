/*
 * Runs the printer settings screen against fake system queues and a fake network printer, and
 * checks its messages, its status card and the preferences it writes. Tests store whatever should
 * already be saved, then call `open`, which builds the screen for the ticket or the label profile
 * and waits for its first checks. Steps are taken through the widgets or by running the screen's
 * own tasks directly. The static spooler instance and the static timeouts are shared by the whole
 * process, so whoever changes them puts them back.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/screens/printing/label_format_section.h"
#include "app/screens/printing/printer_settings_screen.h"
#include "app/services/printing/printer_service.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/app_switch_field.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "platform/preferences/preferences.h"
#include "platform/spooler/raw_print_spooler.h"
#include "tests/app/widgets/ui/kit_test_helpers.h"
#include "tests/support/fake_printer.h"
#include "tests/support/run_task.h"

namespace {

// How the status card names a saved system queue here.
#ifdef Q_OS_WIN
const QString kQueue = QStringLiteral("Windows: ");
#else
const QString kQueue = QStringLiteral("CUPS: ");
#endif

// Two installed queues that take every job.
class TwoQueues final : public RawPrintSpooler
{
public:
    // Constructing the object puts it in place of the program's spooler, and destroying it clears
    // the pointer, so that nothing later reaches a dead object.
    TwoQueues() { RawPrintSpooler::setInstance(this); }
    ~TwoQueues() override { RawPrintSpooler::setInstance(nullptr); }
    QStringList printers() override
    {
        return {QStringLiteral("EPSON TM-T20"), QStringLiteral("Zebra ZD220")};
    }
    // Reports success without keeping the bytes, so a job sent to a queue works but cannot be
    // inspected.
    bool write(const QString &, const QByteArray &) override { return true; }
};

// A spooler that answers no queue.
class NoQueues final : public RawPrintSpooler
{
public:
    // Replaces the `TwoQueues` of the fixture when made inside a test, because the instance set
    // last is the one in force.
    NoQueues() { RawPrintSpooler::setInstance(this); }
    ~NoQueues() override { RawPrintSpooler::setInstance(nullptr); }
    QStringList printers() override { return {}; }
    bool write(const QString &, const QByteArray &) override { return false; }
};

class PrinterSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(printer.listen()); }

    // The screen reads the saved connection while it opens, so preferences have to be written
    // before this call. The profile decides which of the two printers it edits.
    PrinterSettingsScreen &open(PrinterProfile profile = PrinterProfile::ticket)
    {
        screen = new PrinterSettingsScreen(preferences, profile);
        window = kitWindow(1000, 760, screen);
        settle();
        return *screen;
    }
    // Lets the screen's first checks answer.
    void settle()
    {
        ASSERT_TRUE(waitUntil([this] { return screen->initialized(); }));
    }
    // The snack bar shows `text` once the ones before it have left.
    bool snackShows(const QString &text) const
    {
        return waitUntil([&] { return AppSnackBar::of(window.get())->shownMessage() == text; },
                         std::chrono::seconds(3));
    }
    // Keys are typed instead of calling `setText`, because Qt emits `textEdited` only for edits by
    // the user. The field is cleared first, as it may already hold a default such as 9100.
    void typeInto(QLineEdit *field, const QString &text)
    {
        field->clear();
        QTest::keyClicks(field, text);
    }

    // The window is declared last and so destroyed first, while the printer, the queues and the
    // preferences its screen uses still exist.
    NoAnimations quiet;
    QTemporaryDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("p.json"))};
    TwoQueues queues;
    FakePrinter printer;
    PrinterSettingsScreen *screen = nullptr;
    std::unique_ptr<QWidget> window;
};

} // namespace

TEST_F(PrinterSettingsTest, NothingSavedThenAWindowsPrinterChosenAndForgotten)
{
    PrinterSettingsScreen &s = open();
    EXPECT_EQ(s.title(), QStringLiteral("Configuración de impresora"));
    EXPECT_EQ(s.statusTitle(), QStringLiteral("Desconectado"));
    EXPECT_EQ(s._statusDetail(), QStringLiteral("No hay impresora configurada"));
    EXPECT_FALSE(s.testButton()->isVisible());
    // With nothing saved, the screen opens on the tab of the system's queues.
    EXPECT_EQ(s.currentTab(), PrinterSettingsScreen::kWindowsTab);
    EXPECT_TRUE(s.labelPrinterButton()->isVisible());
    // The label format belongs to the label profile; this screen was opened for tickets.
    EXPECT_EQ(s.labelFormat(), nullptr);
    ASSERT_EQ(s.windowsList()->model().rowCount(), 2);
    EXPECT_EQ(s.windowsList()->model().cell(0, 0), QStringLiteral("EPSON TM-T20"));

    // Running the task directly waits until connecting has ended, so the checks below see its
    // result.
    runTask(s._connectWindowsPrinter(QStringLiteral("EPSON TM-T20")));
    EXPECT_TRUE(snackShows(QStringLiteral("Conectado a EPSON TM-T20")));
    EXPECT_TRUE(s.connected());
    EXPECT_EQ(s._statusDetail(), kQueue + QStringLiteral("EPSON TM-T20"));
    EXPECT_TRUE(s.testButton()->isVisible());
    EXPECT_TRUE(s.windowsList()->model().isHighlighted(0));
    EXPECT_FALSE(s.windowsList()->model().isHighlighted(1));

    // "Otra" is not among the two queues, so the name is refused before it could replace anything
    // useful to the user.
    runTask(s._connectWindowsPrinter(QStringLiteral("Otra")));
    EXPECT_TRUE(snackShows(QStringLiteral("No se encontró Otra")));

    runTask(s._disconnectPrinter());
    EXPECT_TRUE(snackShows(QStringLiteral("Impresora desconectada")));
    // Disconnecting also forgets the printer: the saved connection is gone, not merely marked as
    // offline.
    EXPECT_FALSE(PrinterService::getSavedConnection(preferences).has_value());
    EXPECT_EQ(s._statusDetail(), QStringLiteral("No hay impresora configurada"));
}

TEST_F(PrinterSettingsTest, ANetworkPrinterIsSavedTestedAndRemoved)
{
    PrinterSettingsScreen &s = open();
    // No host: a warning and nothing else.
    s.saveNetworkButton()->click();
    EXPECT_TRUE(snackShows(QStringLiteral("Escribe la IP o el hostname de la impresora")));

    s.tabBar()->setCurrentIndex(PrinterSettingsScreen::kNetworkTab);
    typeInto(s.hostField(), QStringLiteral(" 127.0.0.1 "));
    typeInto(s.portField(), QString::number(printer.port()));
    s.saveNetworkButton()->click();
    // The save has started but not finished when `click` returns. The button is off meanwhile, so
    // a second click cannot start another save.
    EXPECT_TRUE(s.saving());
    EXPECT_FALSE(s.saveNetworkButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !s.saving(); }));
    EXPECT_TRUE(snackShows(QStringLiteral("Impresora de red configurada correctamente")));
    EXPECT_EQ(s._statusDetail(), QStringLiteral("Red: 127.0.0.1:%1").arg(printer.port()));
    // No name was typed, so the default one is stored.
    EXPECT_EQ(preferences.getString(QStringLiteral("printer_bt_name")),
              QStringLiteral("Impresora de red"));
    EXPECT_TRUE(s.removeNetworkButton()->isVisible());

    s.testButton()->click();
    ASSERT_TRUE(snackShows(QStringLiteral("Prueba de impresión exitosa")));
    // There are more connections than jobs: those that only try the printer must not send it
    // anything, so the one job is the test ticket.
    ASSERT_TRUE(printer.waitForConnections(3));
    EXPECT_EQ(printer.jobs(), QList<QByteArray>{PrinterService::testTicketBytes()});

    s.removeNetworkButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !s.saved().has_value(); }));
    EXPECT_FALSE(s.removeNetworkButton()->isVisible());
    EXPECT_FALSE(s.testButton()->isVisible());
}

// A new connection is tried before it replaces the saved one. When it fails, the Windows printer
// stays in the preferences and on the card, but the status reads disconnected and the test button
// goes.
TEST_F(PrinterSettingsTest, AFailedNetworkSaveKeepsTheSavedWindowsPrinter)
{
    ASSERT_TRUE(
        runTask(PrinterService::connectWindows(preferences, QStringLiteral("Zebra ZD220"))));
    PrinterSettingsScreen &s = open();
    EXPECT_TRUE(s.connected());
    // From here on the fake printer turns connections away, which makes the save fail without
    // waiting for a timeout.
    printer.refuse();
    s.tabBar()->setCurrentIndex(PrinterSettingsScreen::kNetworkTab);
    typeInto(s.hostField(), QStringLiteral("127.0.0.1"));
    typeInto(s.portField(), QString::number(printer.port()));
    runTask(s._saveNetworkPrinter());
    EXPECT_TRUE(snackShows(QStringLiteral("No se pudo conectar a la impresora de red")));
    EXPECT_EQ(s._statusDetail(), kQueue + QStringLiteral("Zebra ZD220"));
    EXPECT_EQ(s.statusTitle(), QStringLiteral("Desconectado"));
    EXPECT_FALSE(s.testButton()->isVisible());
    EXPECT_EQ(PrinterService::getSavedConnection(preferences)->name, QStringLiteral("Zebra ZD220"));
}

TEST_F(PrinterSettingsTest, ASavedNetworkPrinterWithoutPortOpensOnItsTab)
{
    // The keys are written by hand, without a port, to give the screen a stored state that its own
    // save would not leave.
    preferences.setString(QStringLiteral("printer_connection_type"), QStringLiteral("network"));
    preferences.setString(QStringLiteral("printer_network_host"), QStringLiteral("10.9.9.9"));
    preferences.setString(QStringLiteral("printer_bt_name"), QStringLiteral("Caja 1"));
    // The address is not expected to answer, so the checks made on opening are cut to 300 ms. This
    // has to be set before `open`.
    PrinterService::setTimeouts({std::chrono::milliseconds(300), std::chrono::milliseconds(300)});
    PrinterSettingsScreen &s = open();
    EXPECT_EQ(s.currentTab(), PrinterSettingsScreen::kNetworkTab);
    EXPECT_EQ(s._statusDetail(), QStringLiteral("Red: 10.9.9.9:9100"));
    EXPECT_EQ(s.hostField()->text(), QStringLiteral("10.9.9.9"));
    EXPECT_EQ(s.portField()->text(), QStringLiteral("9100"));
    EXPECT_EQ(s.nameField()->text(), QStringLiteral("Caja 1")) << "the name given is kept";
    // The timeouts are static and outlast the test; an empty value brings back the defaults.
    PrinterService::setTimeouts({});
}

// Both "nueve" and "0" end as 9100. The save connects to that port, so the test needs a listener
// on the real one and skips when it is taken. The keys start with "label_", apart from those of
// the ticket printer.
TEST_F(PrinterSettingsTest, AnUnreadablePortIsTheStandardOne)
{
    FakePrinter standard;
    if (!standard.listen(9100))
        GTEST_SKIP() << "port 9100 is taken on this machine";
    PrinterSettingsScreen &s = open(PrinterProfile::label);
    typeInto(s.hostField(), QStringLiteral("127.0.0.1"));
    typeInto(s.portField(), QStringLiteral("nueve"));
    typeInto(s.nameField(), QStringLiteral("Etiquetas"));
    runTask(s._saveNetworkPrinter());
    EXPECT_EQ(preferences.getInt(QStringLiteral("label_printer_network_port")), 9100);
    EXPECT_EQ(preferences.getString(QStringLiteral("label_printer_bt_name")),
              QStringLiteral("Etiquetas"));
    // Zero is a readable number but not a usable port, so it takes the same way out as a word.
    typeInto(s.portField(), QStringLiteral("0"));
    runTask(s._saveNetworkPrinter());
    EXPECT_EQ(preferences.getInt(QStringLiteral("label_printer_network_port")), 9100);
}

TEST_F(PrinterSettingsTest, TheLabelPrinterHasItsFormatAndPrintsATestLabel)
{
    ASSERT_TRUE(runTask(PrinterService::connectNetwork(preferences, QStringLiteral("127.0.0.1"),
                                                       std::nullopt, printer.port(),
                                                       PrinterProfile::label)));
    PrinterSettingsScreen &s = open(PrinterProfile::label);
    EXPECT_EQ(s.title(), QStringLiteral("Impresora de etiquetas"));
    // This button leads to the label printer, so the label printer's own screen has none.
    EXPECT_EQ(s.labelPrinterButton(), nullptr);
    LabelFormatSection *format = s.labelFormat();
    ASSERT_NE(format, nullptr);
    // The format section loads its settings by itself, after the screen counts as initialized.
    ASSERT_TRUE(waitUntil([&] { return format->settings().has_value(); }));
    EXPECT_EQ(format->gapField()->text(), QStringLiteral("2"));

    // A gap that is not a whole number of 0 or more is ignored; 3 is stored at once.
    for (const char *typed : {"-1", "2.5", "x"}) {
        // Each key counts as an edit. Typing "2.5" passes through "2", which is the value already
        // stored, and the longer text is ignored, so 2 remains.
        typeInto(format->gapField(), QString::fromLatin1(typed));
        EXPECT_EQ(LabelSettings::read(preferences).gapMm, 2) << typed;
    }
    typeInto(format->gapField(), QStringLiteral("3"));
    EXPECT_EQ(LabelSettings::read(preferences).gapMm, 3);
    QComboBox *languages = format->languageSelect()->comboBox();
    // `setCurrentIndex` does not emit `activated`, which Qt keeps for a choice by the user, so the
    // signal is sent by hand.
    languages->setCurrentIndex(1);
    emit languages->activated(1);
    EXPECT_EQ(LabelSettings::read(preferences).language, LabelLanguage::zpl);
    QTest::mouseClick(format->invertSwitch(), Qt::LeftButton);
    EXPECT_TRUE(LabelSettings::read(preferences).invert);

    // Drops what earlier connections left, so that the one job found below is the test label.
    printer.clear();
    ASSERT_TRUE(s.testButton()->isVisible());
    s.testButton()->click();
    ASSERT_TRUE(snackShows(QStringLiteral("Prueba de impresión exitosa")));
    ASSERT_TRUE(printer.waitForConnections(2));
    ASSERT_EQ(printer.jobs().size(), 1);
    // The ZPL header agrees with itself: 400 dots across are 50 bytes a row, and 200 rows of 50
    // bytes make the 10000 announced.
    EXPECT_TRUE(printer.jobs()[0].startsWith("^XA^PW400^LL200^FO0,0^GFA,10000,10000,50,"));

    // The same screen now meets a printer that turns it away, so the test must end in the error
    // message.
    printer.refuse();
    runTask(s._testPrint());
    EXPECT_TRUE(snackShows(QStringLiteral("Error en la prueba de impresión")));
}

// The system's queues are named after the spooler the program prints through: CUPS on Linux,
// whose users never installed anything "en Windows".
TEST_F(PrinterSettingsTest, TheSystemQueuesAreNamedAfterThisPlatformsSpooler)
{
    NoQueues none;
    PrinterSettingsScreen &s = open();
    ASSERT_EQ(s.windowsList()->model().rowCount(), 0);
    QStringList words{s.tabBar()->tabText(PrinterSettingsScreen::kWindowsTab)};
    // Only visible empty states are collected, so `words` holds what a user can read on the open
    // tab, after the tab's own title.
    for (const EmptyStateWidget *empty : window->findChildren<EmptyStateWidget *>()) {
        if (empty->isVisible())
            words << empty->title() << empty->message();
    }
    // Written directly because no queue exists to connect to. The card still names the saved queue
    // after the check is run again.
    preferences.setString(QStringLiteral("printer_connection_type"), QStringLiteral("windows"));
    preferences.setString(QStringLiteral("printer_bt_name"), QStringLiteral("TM-T20"));
    runTask(s._checkConnection());
    words << s._statusDetail();
#ifdef Q_OS_WIN
    EXPECT_EQ(words, (QStringList{QStringLiteral("USB / Windows"),
                                  QStringLiteral("No hay impresoras instaladas"),
                                  QStringLiteral("Instala la impresora en Windows (driver del "
                                                 "fabricante o \"Generic / Text Only\")."),
                                  QStringLiteral("Windows: TM-T20")}));
#else
    EXPECT_EQ(words, (QStringList{QStringLiteral("USB / CUPS"),
                                  QStringLiteral("No hay impresoras instaladas"),
                                  QStringLiteral("Instala la impresora en CUPS "
                                                 "(http://localhost:631) como cola \"Raw\" o con "
                                                 "el driver \"Generic / Text Only\"."),
                                  QStringLiteral("CUPS: TM-T20")}));
#endif
}
