#include "app/services/sync/hilo_del_pull.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#if defined(Q_OS_LINUX)
#include <pthread.h>
#endif

namespace hilo_del_pull {

QThreadPool *pool()
{
    static QPointer<QThreadPool> hilos;
    if (!hilos) {
        hilos = new QThreadPool(QCoreApplication::instance());
        // A new pull need not wait for one dropped meanwhile (a company switch) to end.
        hilos->setMaxThreadCount(2);
    }
    return hilos;
}

void nombrarHilo()
{
#if defined(Q_OS_LINUX)
    pthread_setname_np(pthread_self(), kNombre);
#endif
}

} // namespace hilo_del_pull
