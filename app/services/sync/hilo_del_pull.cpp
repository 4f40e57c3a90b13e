/*
 * Names the calling thread on Linux; on other systems the call does nothing.
 */
#include "app/services/sync/hilo_del_pull.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include <pthread.h>
#endif

namespace hilo_del_pull {

void nombrarHilo()
{
#if defined(Q_OS_LINUX)
    // Linux takes at most 15 characters here and refuses a longer name; kNombre has 14.
    pthread_setname_np(pthread_self(), kNombre);
#endif
}

} // namespace hilo_del_pull
