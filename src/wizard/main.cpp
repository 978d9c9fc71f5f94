// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/shell/MainWindow.h"
#include "wizard/shell/RealServices.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    // Answered before Qt starts, so that it works without a display (a
    // script or a package check asking which version is installed).
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Spoolwright %s\n", SPOOLWRIGHT_VERSION);
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Spoolwright"));
    QApplication::setOrganizationName(QStringLiteral("Kelvane"));

    app::RealServices real;
    WindowState windowState;
    ModuleState moduleState;
    app::MainWindow window(windowState, moduleState, real.services);
    real.msg.setParent(&window);
    window.Form_Load();
    if (window.ended())
        return 0;
    return app.exec();
}
