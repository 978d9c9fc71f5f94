// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/devices/MediaDevice.h"

namespace platform {

QString commandWord(MediaCommand command)
{
    switch (command) {
    case MediaCommand::Open: return QStringLiteral("Open");
    case MediaCommand::Close: return QStringLiteral("Close");
    case MediaCommand::Play: return QStringLiteral("Play");
    case MediaCommand::Record: return QStringLiteral("Record");
    case MediaCommand::Pause: return QStringLiteral("Pause");
    case MediaCommand::Stop: return QStringLiteral("Stop");
    case MediaCommand::Save: return QStringLiteral("Save");
    }
    return QString();
}

} // namespace platform
