#include "app/MainWindow.h"
#include "platform/HelpWindow.h"
#include "platform/Kernel.h"
#include "platform/MessageBoxes.h"
#include "platform/PulseMixer.h"
#include "platform/QtWaveInput.h"
#include "platform/Shell.h"
#include "platform/Unavailable.h"

#include <QApplication>
#include <QMediaDevices>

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
    // The meter's input reads in buffers of 8,192 bytes; the scope's input
    // leaves the buffer to the device.
    platform::QtWaveInput meterIn(8192);
    platform::QtWaveInput recIn;
    // The mixer may offer what the computer plays (a monitor) only when the
    // capture path lists that monitor as an input it can open.
    platform::PulseMixer mixer([](const QByteArray& sourceId) {
        for (const QAudioDevice& device : QMediaDevices::audioInputs())
            if (device.id() == sourceId)
                return true;
        return false;
    });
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
