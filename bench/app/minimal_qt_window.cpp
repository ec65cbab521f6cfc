// The reference of the start-up benchmark: the least a Qt Widgets program does to put a window on the screen,
// a window of the application's size with one line of text, measured with the same hook as the application.
#include "app/first_paint_probe.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Referenzfenster"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Willkommen"), &window), 0, Qt::AlignCenter);
    window.resize(1280, 800);
    new corvalind::FirstPaintProbe([&window](QObject *painted) { return painted == &window; });
    window.show();
    return QApplication::exec();
}
