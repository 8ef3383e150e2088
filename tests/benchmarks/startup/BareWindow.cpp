// The peer of the start-up benchmark: the least a Qt Widgets program does to show a window
// with a few controls. Built with the same compiler, flags and Qt as the tool.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    auto *tabs = new QTabWidget(&window);
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Tryck på knappen:"), page));
    layout->addWidget(new QPushButton(QStringLiteral("Stäng"), page));
    tabs->addTab(page, QStringLiteral("Första"));
    window.setCentralWidget(tabs);
    window.show();
    return app.exec();
}
