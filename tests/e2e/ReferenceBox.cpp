// Not a test: shows one message box exactly as the launcher would, skinned with its built-in
// skin, so that a test can set a box it met on the screen side by side with the box that says
// what it should have said.
//
//   e2e_reference_box <title> <text>
#include <QApplication>
#include <QMessageBox>

#include "launcher/Skin.h"
#include "launcher/TitleRoom.h"

int main(int argc, char* argv[]) {
    if (argc != 3) return 2;
    QApplication application(argc, argv);
    QApplication::setApplicationName("Sonorail");
    QApplication::setApplicationDisplayName("Sonorail");
    applyBuiltInSkin(application);
    QMessageBox box(QMessageBox::Information, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                    QMessageBox::Ok);
    makeRoomForTitle(box);  // as wide as its title needs, as the launcher's boxes are
    box.exec();
    return 0;
}
