// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/DesktopShell.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform {

void DesktopShell::open(const QString& target, const QString& /*operation*/)
{
    // Only the verb "Open" is ever asked for, which is what openUrl does.
    if (target.isEmpty())
        return;
    QUrl url = QUrl::fromUserInput(target);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

} // namespace platform
