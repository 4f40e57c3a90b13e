#include <QProcessEnvironment>
#include <QtGlobal>

#include "app/routes/app_startup.h"
#include "platform/engine/app_entry.h"

// The application's one entry. Of the host's command line and the environment it reads only
// the vendor's addresses, so that a local demo server is reached without rebuilding.
extern "C" Q_DECL_EXPORT QWidget *velmora_app_entry(const VelmoraAppContext *context)
{
    StartupOptions options;
    if (context != nullptr && context->argv != nullptr) {
        for (int i = 0; i < context->argc; ++i)
            options.arguments << QString::fromUtf8(context->argv[i]);
    }
    options.environment = QProcessEnvironment::systemEnvironment();
    return startApplication(options);
}
