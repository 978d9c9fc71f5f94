#include "support/Fakes.h"

namespace fakes {

platform::MsgAnswer FakeMessageBoxes::show(const platform::MessageRequest& request)
{
    shown.push_back(request);
    if (whileOpen)
        whileOpen(request);
    if (!answers.empty()) {
        const auto a = answers.front();
        answers.pop_front();
        return a;
    }
    if (request.buttons != platform::MsgButtons::Ok)
        return request.defaultButton;
    return platform::MsgAnswer::Ok;
}

void FakeMediaDevice::command(const QString& command)
{
    log.append(command);
    if (onCommand)
        onCommand(command);
    const QString c = command.toLower();
    if (c == "open")
        currentMode = ModeStopped;
    else if (c == "close")
        currentMode = ModeNotOpen;
    else if (c == "play" && currentMode != ModeNotOpen)
        currentMode = ModePlaying;
    else if (c == "record" && currentMode != ModeNotOpen && recordStarts)
        currentMode = ModeRecording;
    else if (c == "stop" && currentMode != ModeNotOpen)
        currentMode = ModeStopped;
    else if (c == "pause") {
        if (currentMode == ModePlaying || currentMode == ModeRecording)
            pausedFrom = currentMode, currentMode = ModePaused;
        else if (currentMode == ModePaused)
            currentMode = pausedFrom;
    }
}

QStringList FakeMediaDevice::commands() const
{
    static const QSet<QString> words{"Open", "open", "Close", "Record", "Play", "Pause", "Stop", "Save"};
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
    if (type == 0 || !accepted.contains(type))
        return {};
    return {{QByteArray::number(type), QStringLiteral("Input %1").arg(type)}};
}

void FakeMixer::setRecordSource(qint32 type, const QByteArray& inputId)
{
    log.append(QStringLiteral("Source=%1").arg(type)
               + (inputId.isEmpty() ? QString() : u':' + QString::fromUtf8(inputId)));
    if (type != 0 && recordInputs(type).empty()) {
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
