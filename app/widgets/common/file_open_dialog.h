#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QStandardPaths>
#include <QString>

class QWidget;

// What the open dialog asks for.
struct FileOpenRequest
{
    QString title;
    // Empty: every file.
    QString nameFilter;
    // Where the first dialog of the session starts; later ones start where the last file was
    // chosen.
    QStandardPaths::StandardLocation start = QStandardPaths::DocumentsLocation;
};

// Asks for one existing file with the platform's file dialog, window-modal and awaited (no
// nested event loop), in Spanish. Answers the chosen path, or none when the user cancelled or
// the window went away. Throws std::runtime_error without a widget application.
QCoro::Task<std::optional<QString>> askForFile(QWidget *context, FileOpenRequest request);

// Qt's own Spanish texts (file dialogs, the text fields' menus) for the whole application;
// once, and only where the translations are installed.
void installQtSpanish();
