// Saves the whole X screen as a PNG: the way to look at the host's window under Xvfb.
//   velmora_screen_grab OUTPUT.png
#include <cstdio>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora_screen_grab OUTPUT.png\n");
        return 2;
    }
    QScreen *const screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    return screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
