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
    // Empty: every file ("Todos los archivos (*)").
    QString nameFilter;
    // Where the first dialog of the session starts; later ones start where the last file was
    // chosen.
    QStandardPaths::StandardLocation start = QStandardPaths::DocumentsLocation;
};

// Asks for one existing file with the platform's file dialog, window-modal and awaited (no
// nested event loop), in Spanish. Answers the chosen path, or none when the user cancelled or
// the window went away. Throws std::runtime_error without a widget application.
QCoro::Task<std::optional<QString>> askForFile(QWidget *context, FileOpenRequest request);

// Qt's own texts (file dialogs, the text fields' menus) in Mexican Spanish for the whole
// application; once.
void installQtSpanish();

// A file's size as the file dialog shows it: "512 bytes", "1.5 KB", "12 MB".
QString fileSizeText(qint64 bytes);
