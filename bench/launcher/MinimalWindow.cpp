// The yardstick for the launcher's start-up: the least a Qt Widgets program does to show a
// window of the launcher's size with a line of text.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Minimal");
    window.setFixedSize(346, 411);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel("A minimal Qt Widgets window"));
    window.show();
    return application.exec();
}
