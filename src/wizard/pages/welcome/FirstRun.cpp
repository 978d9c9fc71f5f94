// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/pages/welcome/FirstRun.h"

#include "core/common/Helpers.h"
#include "core/services/MessageBoxes.h"
#include "wizard/kit/HelpLinks.h"
#include "wizard/kit/NoticeDialog.h"

#include <QFile>

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace app {

QString FirstRun::markerPath() const { return common::AddBackslash(wz_.ConfigFolder) + QStringLiteral("register.txt"); }

void FirstRun::run()
{
    const QString marker = markerPath();
    if (common::FileExists(marker))
        return;

    {
        NoticeDialog notice(wz_.host.window());
        // Only I Agree goes on. Exit, the close box and Esc all decline, and a
        // declined notice leaves no marker, so it comes back next start.
        if (notice.exec() != QDialog::Accepted) {
            wz_.host.endNow();
            return;
        }
    }

    // A marker that cannot be made (nowhere writable) only brings the notice
    // back next time; it is no reason to stop.
    QFile file(marker);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.close();

    const MsgAnswer answer = wz_.s.msg.show(
        QStringLiteral("Welcome to Kelvane Spoolwright!\r\nWould you like to register and receive information "
                       "about new versions and updates? Registration is free and takes only a few moments!"),
        QStringLiteral("Welcome"), MsgIcon::Information, MsgButtons::YesNo, MsgAnswer::Yes);
    if (answer != MsgAnswer::Yes)
        return;
    const QString address = wz_.web.RegistrationPageAddress
                            + QStringLiteral("?progname=Spoolwright&version=%1.%2")
                                  .arg(SPOOLWRIGHT_VERSION_MAJOR)
                                  .arg(SPOOLWRIGHT_VERSION_MINOR);
    app::RunFile(wz_.s.shell, address, QStringLiteral("Open"), QString(), QString(), 0);
}

} // namespace app
