/*
 * Shows the printer of one profile and lets the user connect, test or forget it, either as an
 * installed print queue or as a network printer. The operations are coroutines started from the
 * buttons with nobody waiting for them. Those that change the shared state (saved connection,
 * connected flag, busy flags) then call refresh, which derives the whole view from it. On opening,
 * _initialize shows the stored connection first, then loads the installed queues and at last
 * checks the connection. A QPointer guards the operations, because the screen can be closed while
 * one is suspended.
 */
#include "app/screens/printing/printer_settings_screen.h"

#include <limits>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/screens/printing/label_format_section.h"
#include "app/screens/printing/spooler_words.h"
#include "app/services/app_log.h"
#include "app/services/printing/labels/label_print_service.h"
#include "app/services/printing/printer_service.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_icon_view.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/navigation/app_navigator.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/app_spinner.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/field_row.h"
#include "platform/core/double_text.h"
#include "platform/preferences/preferences.h"

PrinterSettingsScreen::PrinterSettingsScreen(Preferences &preferences, const PrinterProfile profile,
                                             QWidget *parent)
    : QWidget(parent), m_preferences(preferences), m_profile(profile)
{
    // The tab bar goes into the scaffold's toolbar, apart from the pages it switches. The two are
    // joined only by the currentChanged connection below.
    m_tabs = new QTabBar;
    m_tabs->addTab(SpoolerWords::current().tab);
    m_tabs->addTab(QStringLiteral("Red LAN/WiFi"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);

    // The list of the first tab keeps the page's gutter itself; the rest gets it here.
    auto *body = new QWidget;
    auto *page = new QVBoxLayout(body);
    page->setContentsMargins(0, 12, 0, 0);
    page->setSpacing(16);
    auto *top = new QWidget(body);
    auto *column = new QVBoxLayout(top);
    const int gutter = AppScaffold::gutter(this);
    column->setContentsMargins(gutter, 0, gutter, 0);
    column->setSpacing(16);
    page->addWidget(top);

    // The status card.
    auto *card = new KitSurface;
    auto *cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(16, 14, 16, 14);
    cardRow->setSpacing(12);
    // The icon and the empty texts are placeholders; refresh sets them from the connection state.
    m_statusIcon = new KitIconView(AppIconName::error, 28, &AppColors::mutedForeground, card);
    cardRow->addWidget(m_statusIcon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_statusTitle = new KitLabel(QString(), &AppTextTheme::titleMedium, nullptr, card);
    m_statusText = new KitLabel(QString(), &AppTextTheme::bodySmall, nullptr, card);
    m_statusText->setWordWrap(true);
    texts->addWidget(m_statusTitle);
    texts->addWidget(m_statusText);
    cardRow->addLayout(texts, 1);
    m_test = kitButton(QStringLiteral("Probar impresión"), KitButtonVariant::outlined, card);
    connect(m_test, &QPushButton::clicked, this,
            [this] { launch(&PrinterSettingsScreen::_testPrint); });
    cardRow->addWidget(m_test, 0, Qt::AlignVCenter);
    column->addWidget(card);

    // Just one of the two is made: the label profile gets its format section, and the other
    // profile gets a button that leads to the label printer's own screen.
    if (m_profile == PrinterProfile::label) {
        m_format = new LabelFormatSection(m_preferences, top);
        column->addWidget(m_format);
    } else {
        m_labelPrinter =
            kitButton(QStringLiteral("Impresora de etiquetas"), KitButtonVariant::outlined, top);
        m_labelPrinter->setIcon(AppIcons::icon(AppIconName::label));
        connect(m_labelPrinter, &QPushButton::clicked, this, [this] {
            // Looked up at the click, when the screen is in its place in the window. Without a
            // navigator the click does nothing.
            if (AppNavigator *navigator = AppNavigator::of(this))
                navigator->push(this, QStringLiteral("/label-printer-settings"));
        });
        column->addWidget(m_labelPrinter, 0, Qt::AlignLeft);
    }

    m_pages = new QStackedWidget(body);
    // The tab bar's index is passed straight to the stack, so the pages must be added in the order
    // of the tabs.
    m_pages->addWidget(buildWindowsTab());
    m_pages->addWidget(buildNetworkTab());
    // The stretch gives the pages the height left over, so the status card keeps its natural size.
    page->addWidget(m_pages, 1);
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

    AppScaffold::Inputs inputs;
    inputs.title = title();
    inputs.body = body;
    inputs.toolbar = m_tabs;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(inputs));

    // Refresh touches widgets of both tabs and has to come after they are built. The same holds
    // for launch: a QCoro task starts running at once, so the first part of _initialize runs
    // inside this constructor.
    refresh();
    launch(&PrinterSettingsScreen::_initialize);
}

// Builds the list of installed queues with its empty state and a search button. The rows come
// later from refreshList, so the list can be made before anything is loaded.
QWidget *PrinterSettingsScreen::buildWindowsTab()
{
    auto *empty =
        new EmptyStateWidget(AppIconName::printer, QStringLiteral("No hay impresoras instaladas"),
                             SpoolerWords::current().installHint);
    m_list = new DataListView(empty);
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 8);
    row->addStretch();
    m_search = kitButton(QStringLiteral("Buscar impresoras"), KitButtonVariant::text, header);
    m_search->setIcon(AppIcons::icon(AppIconName::refresh));
    // Runs the same operation as the list's own refresh, set in refreshList.
    connect(m_search, &QPushButton::clicked, this,
            [this] { launch(&PrinterSettingsScreen::_loadDevices); });
    row->addWidget(m_search);
    m_list->setHeader(header);
    return m_list;
}

QWidget *PrinterSettingsScreen::buildNetworkTab()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    const int gutter = AppScaffold::gutter(this);
    column->setContentsMargins(gutter, 4, gutter, gutter);
    column->setSpacing(12);
    column->addWidget(new KitLabel(QStringLiteral("Impresora por red"), &AppTextTheme::titleSmall,
                                   nullptr, page));
    auto *hint = new KitLabel(
        QStringLiteral("Configura la IP o hostname de la impresora en la misma red local."),
        &AppTextTheme::bodySmall, &AppColors::mutedForeground, page);
    hint->setWordWrap(true);
    column->addWidget(hint);
    m_host = new QLineEdit;
    m_host->setPlaceholderText(QStringLiteral("Ej. 192.168.1.120"));
    column->addWidget(new AppField(QStringLiteral("IP o hostname"), m_host));
    m_port = new QLineEdit(QStringLiteral("9100"));
    m_port->setPlaceholderText(QStringLiteral("9100"));
    // The hint only suggests a numeric keyboard and does not stop other text, which is why
    // _saveNetworkPrinter parses the port and has a fallback.
    m_port->setInputMethodHints(Qt::ImhDigitsOnly);
    m_name = new QLineEdit;
    m_name->setPlaceholderText(QStringLiteral("Ej. Caja 1"));
    column->addWidget(new FieldRow({new AppField(QStringLiteral("Puerto"), m_port),
                                    new AppField(QStringLiteral("Nombre"), m_name, {}, true)}));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_saveNetwork = kitButton(QStringLiteral("Guardar y probar conexión"));
    m_saveNetwork->setIcon(AppIcons::icon(AppIconName::wifi, &AppColors::primaryForeground));
    // The spinner is a child of the button outside any layout, so refresh places it by hand where
    // the icon was.
    m_saveSpinner = new AppSpinner(16, 2, m_saveNetwork, &AppColors::primaryForeground);
    m_saveSpinner->hide();
    connect(m_saveNetwork, &QPushButton::clicked, this,
            [this] { launch(&PrinterSettingsScreen::_saveNetworkPrinter); });
    buttons->addWidget(m_saveNetwork);
    m_removeNetwork =
        kitButton(QStringLiteral("Quitar impresora de red"), KitButtonVariant::outlined);
    m_removeNetwork->setIcon(AppIcons::icon(AppIconName::linkOff));
    connect(m_removeNetwork, &QPushButton::clicked, this,
            [this] { launch(&PrinterSettingsScreen::_disconnectPrinter); });
    buttons->addWidget(m_removeNetwork);
    buttons->addStretch();
    column->addLayout(buttons);
    column->addStretch();
    // Stacked fields outgrow a compact window: the tab scrolls.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the width of the viewport, so with the horizontal bar off the fields narrow
    // with the window and only the height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    return scroll;
}

QString PrinterSettingsScreen::title() const
{
    return m_profile == PrinterProfile::label ? QStringLiteral("Impresora de etiquetas")
                                              : QStringLiteral("Configuración de impresora");
}

int PrinterSettingsScreen::currentTab() const
{
    return m_tabs->currentIndex();
}

QString PrinterSettingsScreen::statusTitle() const
{
    return m_connected ? QStringLiteral("Conectado") : QStringLiteral("Desconectado");
}

// Depends on the saved connection and not on m_connected, so a printer that is saved but
// unreachable still shows its details under "Desconectado". A saved network host "caja" without a
// port reads "Red: caja:" followed by the default port.
QString PrinterSettingsScreen::_statusDetail() const
{
    if (!m_saved)
        return QStringLiteral("No hay impresora configurada");
    switch (m_saved->type) {
    case PrinterConnectionType::network:
        return QStringLiteral("Red: ") + m_saved->host.value_or(QStringLiteral("-")) +
               QLatin1Char(':') +
               QString::number(m_saved->port.value_or(PrinterService::kDefaultPort));
    case PrinterConnectionType::windows:
        return SpoolerWords::current().savedPrefix + m_saved->name.value_or(QString());
    // Leaves the switch for the return below it. With no default label, a compiler can warn when a
    // new connection type is not handled.
    case PrinterConnectionType::bluetooth:
        break;
    }
    // Discovery finds no Bluetooth device, so only the saved name can name it.
    return m_saved->name.value_or(QStringLiteral("Impresora Bluetooth"));
}

// With no connection the current tab stays as it is. Every type other than network leads to the
// first tab, Bluetooth included.
void PrinterSettingsScreen::selectTabOf(const std::optional<PrinterConnectionInfo> &connection)
{
    if (!connection)
        return;
    m_tabs->setCurrentIndex(connection->type == PrinterConnectionType::network ? kNetworkTab
                                                                               : kWindowsTab);
}

// Derives every visible state from the members, so it can be called after any change and as often
// as needed. An operation that alters a member has to call it, or the view stays behind.
void PrinterSettingsScreen::refresh()
{
    m_statusIcon->setIcon(m_connected ? AppIconName::checkCircle : AppIconName::error);
    m_statusIcon->setColor(m_connected ? &AppColors::success : &AppColors::mutedForeground);
    m_statusTitle->setText(statusTitle());
    m_statusText->setText(_statusDetail());
    m_test->setVisible(m_connected);
    m_search->setEnabled(!m_loadingDevices);
    m_saveNetwork->setEnabled(!m_saving);
    // The icon is taken away while saving so that the spinner can stand in its place.
    m_saveNetwork->setIcon(
        m_saving ? QIcon() : AppIcons::icon(AppIconName::wifi, &AppColors::primaryForeground));
    m_saveSpinner->setVisible(m_saving);
    // Centres the 16-pixel spinner: in a button 40 high it lands at y = 12. Done on each refresh
    // because the button has its real height only once it is laid out.
    m_saveSpinner->move(14, (m_saveNetwork->height() - 16) / 2);
    // Does not ask for m_connected, so a network printer that does not answer can still be
    // removed.
    m_removeNetwork->setVisible(m_saved && m_saved->type == PrinterConnectionType::network);
    refreshList();
}

void PrinterSettingsScreen::refreshList()
{
    // Set only for an installed queue, so a network printer whose name equals that of a queue
    // marks no row.
    const std::optional<QString> savedQueue =
        m_saved && m_saved->type == PrinterConnectionType::windows ? m_saved->name : std::nullopt;
    // The lambdas below keep copies of these values from the moment of this refresh. That is why
    // the rows are set anew each time and not just when the printers change.
    const bool connected = m_connected;
    DataListOptions<QString> options;
    options.loading = m_loadingDevices;
    // An empty optional equals no name, so nothing is highlighted without a saved queue.
    options.isHighlighted = [savedQueue](const QString &name) { return savedQueue == name; };
    QPointer<PrinterSettingsScreen> self(this);
    options.trailing = [self, savedQueue, connected](const QString &name) {
        AppAction action;
        // Highlighting needs only the saved name, but disconnecting also needs a live connection:
        // a saved queue that is not connected is highlighted and offers "Conectar".
        if (savedQueue == name && connected) {
            action.label = QStringLiteral("Desconectar");
            action.icon = AppIcons::icon(AppIconName::linkOff);
            action.onPressed = [self] {
                if (self)
                    self->launch(&PrinterSettingsScreen::_disconnectPrinter);
            };
        } else {
            action.label = QStringLiteral("Conectar");
            action.icon = AppIcons::icon(AppIconName::printer);
            action.onPressed = [self, name] {
                if (!self)
                    return;
                // launch takes only operations without arguments, so this one has its own starter.
                // The queue name is a parameter and therefore lives in the coroutine's frame, even
                // if the list is rebuilt and the action destroyed.
                [](QPointer<PrinterSettingsScreen> screen, QString queue) -> QCoro::Task<void> {
                    try {
                        QCoro::Task<void> connecting = screen->_connectWindowsPrinter(queue);
                        co_await connecting;
                    } catch (...) {
                        AppLog::noAtrapadoActual();
                    }
                }(self, name);
            };
        }
        return std::optional<AppAction>(action);
    };
    options.onRefresh = [self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        QCoro::Task<void> loading = self->_loadDevices();
        co_await loading;
    };
    m_list->setItems<QString>(m_windowsPrinters,
                              {{QStringLiteral("Impresora"), [](const QString &n) { return n; }}},
                              options);
}

// Starts an operation from a plain slot, where nothing can wait for it. The guard and the member
// pointer are parameters, so they are copied into the coroutine's frame and outlive the temporary
// lambda. The task is dropped while the coroutine runs on, so an exception would reach no caller
// and is logged here.
void PrinterSettingsScreen::launch(QCoro::Task<void> (PrinterSettingsScreen::*operation)())
{
    [](QPointer<PrinterSettingsScreen> self,
       QCoro::Task<void> (PrinterSettingsScreen::*op)()) -> QCoro::Task<void> {
        try {
            if (!self)
                co_return;
            QCoro::Task<void> running = (self.data()->*op)();
            co_await running;
        } catch (...) {
            AppLog::noAtrapadoActual();
        }
    }(this, operation);
}

QCoro::Task<void> PrinterSettingsScreen::_initialize()
{
    const std::optional<PrinterConnectionInfo> saved =
        PrinterService::getSavedConnection(m_preferences, m_profile);
    // Shown before the slower steps below, so the user sees the stored printer at once.
    // m_connected is not touched: whether the printer answers is known only after
    // _checkConnection.
    if (saved) {
        selectTabOf(saved);
        m_saved = saved;
        if (saved->type == PrinterConnectionType::network) {
            m_host->setText(saved->host.value_or(QString()));
            m_port->setText(QString::number(saved->port.value_or(PrinterService::kDefaultPort)));
            // The name the user gave is kept with the connection; the one given for none is
            // not shown as if typed.
            const QString stored =
                m_preferences.getString(PrinterKeys::of(m_profile).name).value_or(QString());
            m_name->setText(stored == PrinterService::kDefaultNetworkName ? QString() : stored);
        }
        refresh();
    }
    QPointer<PrinterSettingsScreen> self(this);
    // The steps run one after the other, and closing the screen after the first skips the second.
    // m_initialized is set only when both have finished.
    QCoro::Task<void> devices = _loadDevices();
    co_await devices;
    if (!self)
        co_return;
    QCoro::Task<void> checking = _checkConnection();
    co_await checking;
    if (self)
        m_initialized = true;
}

QCoro::Task<void> PrinterSettingsScreen::_loadDevices()
{
    QPointer<PrinterSettingsScreen> self(this);
    // Refresh turns this into a loading list and a disabled search button, so the button cannot
    // start a second search over a running one.
    m_loadingDevices = true;
    refresh();
    QCoro::Task<std::vector<BluetoothDevice>> discovery = PrinterService::getDevices();
    // Waited for only so that it finishes; the devices found are not used.
    co_await discovery;
    if (!self)
        co_return;
    QCoro::Task<QStringList> listing = PrinterService::getWindowsPrintersInBackground();
    const QStringList printers = co_await listing;
    if (!self)
        co_return;
    // The earlier printers stay in the member until the new names have arrived, and then both
    // members change before a single refresh.
    m_windowsPrinters = printers;
    m_loadingDevices = false;
    refresh();
}

QCoro::Task<void> PrinterSettingsScreen::_checkConnection()
{
    QPointer<PrinterSettingsScreen> self(this);
    QCoro::Task<bool> checking = PrinterService::isConnected(m_preferences, m_profile);
    const bool connected = co_await checking;
    if (!self)
        co_return;
    // Read again after the wait and not taken from _initialize, so a connection saved while the
    // check was running is the one shown.
    const std::optional<PrinterConnectionInfo> saved =
        PrinterService::getSavedConnection(m_preferences, m_profile);
    m_connected = connected;
    m_saved = saved;
    selectTabOf(saved);
    refresh();
}

// The fields are read before the first wait, so text typed while connecting does not change what
// is saved.
QCoro::Task<void> PrinterSettingsScreen::_saveNetworkPrinter()
{
    const QString host = m_host->text().trimmed();
    const std::optional<qint64> typedPort = parseInteger(m_port->text().trimmed());
    // The range is tested before the cast, so a large number is not cut down to some other port.
    // "9200" gives 9200, while "abc", an empty field or "99999999999" gives the default port.
    const int port = typedPort && *typedPort >= std::numeric_limits<int>::min() &&
                             *typedPort <= std::numeric_limits<int>::max()
                         ? static_cast<int>(*typedPort)
                         : PrinterService::kDefaultPort;
    const QString name = m_name->text().trimmed();
    // Checked before m_saving is set, so this early return does not leave the button disabled.
    if (host.isEmpty()) {
        showAppSnack(this, QStringLiteral("Escribe la IP o el hostname de la impresora"),
                     AppSnackKind::warning);
        co_return;
    }
    QPointer<PrinterSettingsScreen> self(this);
    // Disables the save button through refresh, so a second click cannot start another attempt
    // while this one waits.
    m_saving = true;
    refresh();
    // An empty field is passed as no name at all and not as an empty one. When the stored name is
    // the default, _initialize leaves the field empty again.
    const std::optional<QString> displayName =
        name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    QCoro::Task<bool> connecting =
        PrinterService::connectNetwork(m_preferences, host, displayName, port, m_profile);
    const bool ok = co_await connecting;
    if (!self)
        co_return;
    const std::optional<PrinterConnectionInfo> saved =
        PrinterService::getSavedConnection(m_preferences, m_profile);
    m_saving = false;
    m_connected = ok;
    // On failure m_saved keeps the earlier connection, so its details stay on the card under
    // "Desconectado". On success the network tab is selected again, as the user may have changed
    // tabs during the wait.
    if (ok) {
        m_tabs->setCurrentIndex(kNetworkTab);
        m_saved = saved;
    }
    refresh();
    showAppSnack(this,
                 ok ? QStringLiteral("Impresora de red configurada correctamente")
                    : QStringLiteral("No se pudo conectar a la impresora de red"),
                 ok ? AppSnackKind::success : AppSnackKind::error);
}

// The name is taken by value because it is used again in the message after the wait, when the
// caller's string may be gone.
QCoro::Task<void> PrinterSettingsScreen::_connectWindowsPrinter(QString name)
{
    QPointer<PrinterSettingsScreen> self(this);
    QCoro::Task<bool> connecting = PrinterService::connectWindows(m_preferences, name, m_profile);
    const bool ok = co_await connecting;
    if (!self)
        co_return;
    const std::optional<PrinterConnectionInfo> saved =
        PrinterService::getSavedConnection(m_preferences, m_profile);
    // As with the network printer, a failure clears the connected flag but leaves the saved
    // connection in place.
    m_connected = ok;
    if (ok)
        m_saved = saved;
    refresh();
    showAppSnack(
        this, ok ? QStringLiteral("Conectado a ") + name : QStringLiteral("No se encontró ") + name,
        ok ? AppSnackKind::success : AppSnackKind::error);
}

// Serves both the queue rows and the network tab, since it forgets whatever connection the profile
// has.
QCoro::Task<void> PrinterSettingsScreen::_disconnectPrinter()
{
    QPointer<PrinterSettingsScreen> self(this);
    QCoro::Task<void> forgetting = PrinterService::disconnect(m_preferences, m_profile);
    co_await forgetting;
    if (!self)
        co_return;
    // The members are cleared here without reading the preferences again. Refresh then hides the
    // test and remove buttons and gives every row "Conectar" again.
    m_connected = false;
    m_saved.reset();
    refresh();
    showAppSnack(this, QStringLiteral("Impresora desconectada"), AppSnackKind::info);
}

// The label profile prints its test with the stored label settings, and the other one uses the
// plain test of PrinterService. The state is left alone, so a failed test shows an error but the
// card still says "Conectado".
QCoro::Task<void> PrinterSettingsScreen::_testPrint()
{
    QPointer<PrinterSettingsScreen> self(this);
    bool ok = false;
    if (m_profile == PrinterProfile::label) {
        QCoro::Task<LabelSettings> reading = LabelSettings::load(m_preferences);
        const LabelSettings settings = co_await reading;
        QCoro::Task<bool> printing = LabelPrintService::printTest(m_preferences, settings);
        ok = co_await printing;
    } else {
        QCoro::Task<bool> printing = PrinterService::testPrint(m_preferences);
        ok = co_await printing;
    }
    if (!self)
        co_return;
    showAppSnack(this,
                 ok ? QStringLiteral("Prueba de impresión exitosa")
                    : QStringLiteral("Error en la prueba de impresión"),
                 ok ? AppSnackKind::success : AppSnackKind::error);
}
