#pragma once

#include <QString>
#include <QStringList>

// The last lines of diagnostic output of the running application, for the hidden diagnostic
// dialog. Kept in memory only; never cleared while the process runs. Thread-safe, since Qt may
// print from worker threads.
class AppLog final
{
public:
    static constexpr int kMaxLineas = 500;

    // Installs the hooks: a Qt message handler that copies every message (framework warnings
    // tagged "[Qt] ") and hands it on to the previous handler, and a terminate handler that
    // records the uncaught exception before the default reporting. Called first by the program
    // entry; a second call does nothing.
    static void init();

    // Adds "HH:MM:SS <texto>" (local time); the oldest line goes past kMaxLineas.
    static void agregar(const QString &texto);

    // "[No atrapado] <error>": for tasks started without being awaited, which catch at their top.
    static void noAtrapado(const QString &error);
    // The same for the exception being handled; only inside a catch block.
    static void noAtrapadoActual();

    // Oldest first.
    static QStringList lineas();
};
