// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Fakes.h"

namespace fakes {

void FakeMediaDevice::command(platform::MediaCommand command)
{
    using platform::MediaCommand;
    const QString word = platform::commandWord(command);
    log.append(word);
    if (onCommand)
        onCommand(word);
    if (failingCommands.contains(word))
        return;
    switch (command) {
    case MediaCommand::Open: currentMode = ModeStopped; break;
    case MediaCommand::Close: currentMode = ModeNotOpen; break;
    case MediaCommand::Play:
        if (currentMode != ModeNotOpen)
            currentMode = ModePlaying;
        break;
    case MediaCommand::Record:
        if (currentMode != ModeNotOpen && recordStarts)
            currentMode = ModeRecording;
        break;
    case MediaCommand::Stop:
        if (currentMode != ModeNotOpen)
            currentMode = ModeStopped;
        break;
    case MediaCommand::Pause:
        if (currentMode == ModePlaying || currentMode == ModeRecording)
            pausedFrom = currentMode, currentMode = ModePaused;
        else if (currentMode == ModePaused)
            currentMode = pausedFrom;
        break;
    case MediaCommand::Save: break;
    }
}

QStringList FakeMediaDevice::commands() const
{
    static const QSet<QString> words{"Open", "Close", "Record", "Play", "Pause", "Stop", "Save"};
    QStringList out;
    for (const QString& line : log)
        if (words.contains(line))
            out.append(line);
    return out;
}

std::vector<platform::RecordInput> FakeMixer::recordInputs(qint32 type) const
{
    if (const auto it = inputs.find(type); it != inputs.end())
        return it->second;
    if (type == mixer::SourceKeep || !accepted.contains(type))
        return {};
    return {{QByteArray::number(type), QStringLiteral("Input %1").arg(type)}};
}

void FakeMixer::setRecordSource(qint32 type, const QByteArray& inputId)
{
    log.append(QStringLiteral("Source=%1").arg(type)
               + (inputId.isEmpty() ? QString() : u':' + QString::fromUtf8(inputId)));
    if (type != mixer::SourceKeep && recordInputs(type).empty()) {
        if (onMixerError)
            onMixerError(QStringLiteral("The source type is not available."), ErrorNoSuchSource);
        return;
    }
    source = type;
    input = inputId;
}

void FakeMixer::setRecordVolume(qint32 level)
{
    log.append(QStringLiteral("RecVolume=%1").arg(level));
    const bool changed = level != recLevel;
    recLevel = level;
    if (echoWrites && changed && onRecVolumeChanged)
        onRecVolumeChanged(level);
}

void FakeMixer::setPlayVolume(qint32 level)
{
    log.append(QStringLiteral("PlayVolume=%1").arg(level));
    const bool changed = level != playLevel;
    playLevel = level;
    if (echoWrites && changed && onPlayVolumeChanged)
        onPlayVolumeChanged(level);
}

} // namespace fakes
