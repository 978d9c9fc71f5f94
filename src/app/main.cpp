#include "app/MainWindow.h"
#include "app/SystemServices.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Spoolwright"));
    QApplication::setOrganizationName(QStringLiteral("Kelvane"));

    app::SystemServices system;
    WindowState windowState;
    ModuleState moduleState;
    app::MainWindow window(windowState, moduleState, system.services());
    system.messageBoxes().setParent(&window);
    window.Form_Load();
    if (window.ended())
        return 0;
    return app.exec();
}
