#pragma once

#include <functional>

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class ConnectivitySource;
class QWidget;

// Where the process-wide services keep their files; empty texts take the user's folders.
struct StartupOptions
{
    QString preferencesPath;
    QString databaseFolder;
    QString secureStoreFolder;
    // The vendor's addresses: `apiBaseUrl` when given, else what the command line and the
    // environment choose (ServiceAddresses), else the build's.
    QString apiBaseUrl;
    QStringList arguments;
    QProcessEnvironment environment;
    std::function<ConnectivitySource *()> connectivitySource;
};

// The application's start-up, in order: the in-memory log, the active company's database, the
// shared stock alerts following the company epoch, the local notifications of the server
// notices, then the root view (with the updater as its update banner's source). A step that fails
// gives a page with the failure's message instead of the root, so a shop sees why it does not
// start. The process-wide services live until the process ends. Null without a QApplication.
QWidget *startApplication(const StartupOptions &options = {});
