/*
 * Builds the window on the services and shared state, then runs the event loop.
 */
#include "wizard/shell/MainWindow.h"
#include "wizard/shell/RealServices.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Spoolwright"));
    QApplication::setOrganizationName(QStringLiteral("Kelvane"));

    // Declared before the window, so destroyed after it.
    app::RealServices real;
    WindowState windowState;
    ModuleState moduleState;
    app::MainWindow window(windowState, moduleState, real.services);
    real.msg.setParent(&window);
    window.Form_Load();
    // Loading can already end the wizard, before any event loop runs.
    if (window.ended())
        return 0;
    return app.exec();
}
