#pragma once

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "app/services/printing/printer_connection.h"

class AppSpinner;
class DataListView;
class KitIconView;
class KitLabel;
class LabelFormatSection;
class Preferences;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;

// Configures the receipt printer or the label printer: whether the saved printer answers, the
// installed system printers, a network printer, a test print and forgetting the printer; the
// label printer also shows its label format.
class PrinterSettingsScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PrinterSettingsScreen)

public:
    static constexpr int kWindowsTab = 0;
    static constexpr int kNetworkTab = 1;

    PrinterSettingsScreen(Preferences &preferences, PrinterProfile profile,
                          QWidget *parent = nullptr);

    PrinterProfile profile() const { return m_profile; }
    const std::optional<PrinterConnectionInfo> &saved() const { return m_saved; }
    bool connected() const { return m_connected; }
    bool loadingDevices() const { return m_loadingDevices; }
    bool saving() const { return m_saving; }
    // The first look at the saved printer and the installed ones has ended.
    bool initialized() const { return m_initialized; }
    const QStringList &windowsPrinters() const { return m_windowsPrinters; }
    int currentTab() const;
    QString title() const;
    QString statusTitle() const;
    QString _statusDetail() const;

    // The views, for tests and the render tool.
    QTabBar *tabBar() const { return m_tabs; }
    QPushButton *testButton() const { return m_test; }
    QPushButton *labelPrinterButton() const { return m_labelPrinter; }
    LabelFormatSection *labelFormat() const { return m_format; }
    DataListView *windowsList() const { return m_list; }
    QPushButton *searchButton() const { return m_search; }
    QLineEdit *hostField() const { return m_host; }
    QLineEdit *portField() const { return m_port; }
    QLineEdit *nameField() const { return m_name; }
    QPushButton *saveNetworkButton() const { return m_saveNetwork; }
    QPushButton *removeNetworkButton() const { return m_removeNetwork; }

    // The operations behind the buttons, each finished when its answer is shown.
    QCoro::Task<void> _initialize();
    QCoro::Task<void> _loadDevices();
    QCoro::Task<void> _checkConnection();
    QCoro::Task<void> _saveNetworkPrinter();
    QCoro::Task<void> _connectWindowsPrinter(QString name);
    QCoro::Task<void> _disconnectPrinter();
    QCoro::Task<void> _testPrint();

private:
    void refresh();
    void refreshList();
    void selectTabOf(const std::optional<PrinterConnectionInfo> &connection);
    QWidget *buildWindowsTab();
    QWidget *buildNetworkTab();
    // Starts an operation whose errors end in the log.
    void launch(QCoro::Task<void> (PrinterSettingsScreen::*operation)());

    Preferences &m_preferences;
    PrinterProfile m_profile;
    QStringList m_windowsPrinters;
    std::optional<PrinterConnectionInfo> m_saved;
    bool m_loadingDevices = false;
    bool m_connected = false;
    bool m_saving = false;
    bool m_initialized = false;

    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_pages = nullptr;
    KitIconView *m_statusIcon = nullptr;
    KitLabel *m_statusTitle = nullptr;
    KitLabel *m_statusText = nullptr;
    QPushButton *m_test = nullptr;
    QPushButton *m_labelPrinter = nullptr;
    LabelFormatSection *m_format = nullptr;
    DataListView *m_list = nullptr;
    QPushButton *m_search = nullptr;
    QLineEdit *m_host = nullptr;
    QLineEdit *m_port = nullptr;
    QLineEdit *m_name = nullptr;
    QPushButton *m_saveNetwork = nullptr;
    AppSpinner *m_saveSpinner = nullptr;
    QPushButton *m_removeNetwork = nullptr;
};
