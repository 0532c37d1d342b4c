// The yardstick of the start-up measurement: a bare Qt Widgets window of the main window's size,
// with nothing in it.

#include <QApplication>
#include <QScreen>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    window.resize(qRound(0.7 * area.width()), qRound(0.8 * area.height()));
    window.show();
    return QApplication::exec();
}
