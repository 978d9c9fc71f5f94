#include "app/MainWindow.h"
#include "platform/HelpWindow.h"
#include "platform/Kernel.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"
#include "platform/Unavailable.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Spoolwright"));
    QApplication::setOrganizationName(QStringLiteral("Kelvane"));

    platform::QtMessageBoxes msg;
    platform::DesktopShell shell;
    platform::SystemKernel kernel;
    platform::HelpWindow help;
    platform::UnavailableMediaDevice mmControl;
    platform::UnavailableMediaDevice mm;
    platform::UnavailableWaveInput meterIn;
    platform::UnavailableWaveInput recIn;
    platform::UnavailableMixer mixer;
    Services services{msg, shell, kernel, help, mmControl, mm, meterIn, recIn, mixer};

    WindowState windowState;
    ModuleState moduleState;
    app::MainWindow window(windowState, moduleState, services);
    msg.setParent(&window);
    window.Form_Load();
    if (window.ended())
        return 0;
    return app.exec();
}
