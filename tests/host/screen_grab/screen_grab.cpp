// Saves the X screen, or a part of it, as a PNG: the way to look at the host's window under Xvfb.
//   velmora_screen_grab OUTPUT.png [X Y WIDTH HEIGHT]
#include <cstdio>
#include <cstdlib>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    if (argc != 2 && argc != 6) {
        std::fprintf(stderr, "usage: velmora_screen_grab OUTPUT.png [X Y WIDTH HEIGHT]\n");
        return 2;
    }
    int area[4] = {0, 0, -1, -1};
    for (int i = 0; argc == 6 && i < 4; ++i)
        area[i] = std::atoi(argv[i + 2]);
    QScreen *const screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    const QPixmap shot = screen->grabWindow(0, area[0], area[1], area[2], area[3]);
    return shot.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
