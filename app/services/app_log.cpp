/*
 * Keeps recent log lines in one process-wide, mutex-guarded buffer and feeds it from Qt messages,
 * uncaught exceptions and direct calls. Each of these paths ends in agregar, which stamps, appends
 * and trims. Both hooks then pass control to the handler that was in place before init, so normal
 * reporting goes on. The mutex is not recursive, so no code here calls agregar or a foreign
 * handler while holding it.
 */
#include "app/services/app_log.h"

#include <exception>

#include <QMutex>
#include <QMutexLocker>
#include <QTime>
#include <QtGlobal>

namespace {

struct LogState
{
    QMutex mutex;
    QStringList lineas;
    QtMessageHandler previousHandler = nullptr;
    std::terminate_handler previousTerminate = nullptr;
    bool installed = false;
};

// Built on first use, so a line can be logged before init has run.
LogState &state()
{
    static LogState s;
    return s;
}

void messageHandler(const QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        AppLog::agregar(message);
    else
        AppLog::agregar(QStringLiteral("[Qt] ") + message);

    // The pointer is copied under the lock but called after its release: a previous handler that
    // logs again would otherwise deadlock.
    QtMessageHandler previous = nullptr;
    {
        const QMutexLocker lock(&state().mutex);
        previous = state().previousHandler;
    }
    if (previous)
        previous(type, context, message);
}

[[noreturn]] void terminateHandler()
{
    QString what = QStringLiteral("terminate");
    // Null when terminate was called without an active exception; the text then stays "terminate".
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception &e) {
            what = QString::fromUtf8(e.what());
        } catch (...) {
            what = QStringLiteral("excepción desconocida");
        }
    }
    AppLog::noAtrapado(what);
    if (const std::terminate_handler previous = state().previousTerminate)
        previous();
    // Reached if there is no previous handler or it returns; a [[noreturn]] function must not come
    // back.
    std::abort();
}

} // namespace

void AppLog::init()
{
    {
        const QMutexLocker lock(&state().mutex);
        if (state().installed)
            return;
        // Raised under the lock, so one caller installs. A second installation would store
        // messageHandler as its own predecessor, and each message would recurse without end.
        state().installed = true;
    }
    // qInstallMessageHandler answers the default handler when none was installed.
    const QtMessageHandler previous = qInstallMessageHandler(messageHandler);
    const std::terminate_handler previousTerminate = std::set_terminate(terminateHandler);
    const QMutexLocker lock(&state().mutex);
    state().previousHandler = previous;
    state().previousTerminate = previousTerminate;
}

void AppLog::agregar(const QString &texto)
{
    const QString linea = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + u' ' + texto;
    const QMutexLocker lock(&state().mutex);
    state().lineas.append(linea);
    while (state().lineas.size() > kMaxLineas)
        state().lineas.removeFirst();
}

void AppLog::noAtrapado(const QString &error)
{
    agregar(QStringLiteral("[No atrapado] ") + error);
}

void AppLog::noAtrapadoActual()
{
    try {
        throw;
    } catch (const std::exception &error) {
        noAtrapado(QString::fromUtf8(error.what()));
    } catch (...) {
        noAtrapado(QStringLiteral("error desconocido"));
    }
}

QStringList AppLog::lineas()
{
    const QMutexLocker lock(&state().mutex);
    return state().lineas;
}
