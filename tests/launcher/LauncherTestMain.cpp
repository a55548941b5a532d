// The launcher tests need one application object, skinned like the real program. They run on
// Qt's offscreen platform unless told otherwise, so no display is needed.
#include <gtest/gtest.h>

#include <QApplication>

#include "launcher/Skin.h"

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName("Sonorail");
    applyBuiltInSkin(application);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
