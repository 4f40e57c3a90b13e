#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>
#include <QWidget>

#include "app/theme/app_theme.h"
#include "app/utils/app_transitions.h"
#include "tools/render-kit/kit_scenes.h"

namespace {

void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("render-kit");
    QDir().mkpath(out);
    AppTransitions::setAnimationsDisabled(true);
    KitStage stage;
    QTextStream log(stdout);
    for (const bool dark : {false, true}) {
        AppTheme::apply(dark ? AppTheme::dark() : AppTheme::light());
        stage.navigator.dark = dark;
        for (const bool compact : {false, true}) {
            for (const KitScene &scene : kitScenes()) {
                const std::unique_ptr<QWidget> window = kitSceneWindow(scene, stage);
                window->resize(compact ? 400 : 1180, compact ? 800 : 760);
                window->show();
                settle(120);
                if (scene.overlay)
                    scene.overlay(window.get());
                settle(200);
                const QString file =
                    QStringLiteral("%1/%2-%3-%4.png")
                        .arg(out, QString::fromUtf8(scene.name),
                             dark ? QStringLiteral("dark") : QStringLiteral("light"),
                             compact ? QStringLiteral("compact") : QStringLiteral("wide"));
                window->grab().save(file);
                log << file << Qt::endl;
            }
        }
    }
    return 0;
}
