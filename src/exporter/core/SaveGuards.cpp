// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/SaveGuards.h"

#include "core/common/UserPaths.h"
#include "core/services/MessageBoxes.h"

#include <QDir>
#include <QFileInfo>

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace exporter {

std::optional<QString> folderFromBox(const QString& typed)
{
    return common::absoluteUserFolder(QDir::fromNativeSeparators(typed));
}

QString folderRefusedText(const QString& typed)
{
    return QStringLiteral("\"%1\" is not a full folder path.\r\n"
                          "Please enter a folder that starts with / or ~/, for example ~/Music/Tapes.")
        .arg(typed.trimmed());
}

QString folderFromCommandLine(const QString& typed)
{
    const QString text = QDir::fromNativeSeparators(typed.trimmed());
    if (const std::optional<QString> own = common::absoluteUserFolder(text))
        return *own;
    return QDir::cleanPath(QDir::current().absoluteFilePath(text));
}

bool confirmCloseUnsaved(platform::MessageBoxes& msg, const Playlist& playlist)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(playlist.file).absolutePath());
    return msg.show(QStringLiteral("The tracks have not been saved yet. Close without saving them?\r\n\r\n"
                                   "They are kept in:\r\n%1\r\n"
                                   "Spoolwright will offer them again the next time it starts.")
                        .arg(folder),
                    QStringLiteral("Save Tracks"), MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No)
           == MsgAnswer::Yes;
}

std::optional<QString> windowPlaylist(const QStringList& arguments)
{
    QStringList rest = arguments;
    if (!rest.isEmpty() && rest.front() == QLatin1String("--"))
        rest.removeFirst();
    if (rest.size() != 1)
        return std::nullopt;
    return rest.front();
}

} // namespace exporter
