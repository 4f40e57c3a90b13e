#include <gtest/gtest.h>

#include <QCoreApplication>
#ifdef VELMORA_TEST_GUI
#include <QApplication>
#endif

#include <memory>

// One Qt application object per test process: coroutines, timers and sockets need its event loop.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QCoreApplication> app;
#ifdef VELMORA_TEST_GUI
    app = std::make_unique<QApplication>(argc, argv);
#else
    app = std::make_unique<QCoreApplication>(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
