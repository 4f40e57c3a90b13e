#include "app/screens/pos/start_ready_signal.h"

#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWidget>

void StartReadySignal::notice(QWidget *saleScreen, const bool catalogueLoaded)
{
    static const QString path = qEnvironmentVariable("VELMORA_READY_FILE");
    static bool sent = false;
    if (path.isEmpty() || sent || !catalogueLoaded || !saleScreen->isVisible())
        return;
    sent = true;
    // After the work already queued (the layout of what was just loaded), so the frame painted
    // is the loaded one.
    QTimer::singleShot(0, saleScreen, [screen = QPointer<QWidget>(saleScreen)] {
        if (!screen)
            return;
        screen->window()->repaint();
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write("ready\n");
    });
}
