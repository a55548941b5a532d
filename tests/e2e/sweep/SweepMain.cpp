// The sweep drives the launcher in this process: one application object, skinned like the real
// program, on Qt's offscreen platform (the rides' windows go to the test's virtual screen).
#include <gtest/gtest.h>

#include <QApplication>

#include "launcher/Skin.h"

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName("Sonorail");
    applyBuiltInSkin(application);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
