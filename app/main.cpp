#include <QtGlobal>

#include "app/routes/app_startup.h"
#include "platform/engine/app_entry.h"

// The application's one entry. Its arguments (the host's command line) are ignored and no
// environment variable is read.
extern "C" Q_DECL_EXPORT QWidget *velmora_app_entry(const VelmoraAppContext *)
{
    return startApplication();
}
