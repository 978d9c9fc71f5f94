// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/devices/InterruptedRecordings.h"
#include "platform/devices/Kernel.h"
#include "platform/devices/MediaDevice.h"
#include "platform/devices/WaveInput.h"
#include "platform/pulse/Mixer.h"
#include "platform/widgets/HelpViewer.h"
#include "support/Printing.h"
#include "support/ServiceFakes.h"

#include <QSet>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <vector>

// Test doubles for the platform services: each records what it was asked and
// plays answers scripted by the test.
namespace fakes {

class FakeKernel : public platform::Kernel {
public:
    QString programFolder() const override { return programDir; }
    QString tempFolder() const override { return tempDir; }
    std::optional<platform::DiskSpace> diskSpace(const QString& folder) const override
    {
        queriedFolders.append(folder);
        return space;
    }
    bool createNamedMutex(const QString& name) override
    {
        mutexes.append(name);
        return firstCopy;
    }
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        started.push_back({program, arguments});
        if (onStart)
            return onStart(program, arguments);
        return startSucceeds;
    }
    void endNow() override { ++endCalls; }

    QString programDir;
    QString tempDir;
    std::optional<platform::DiskSpace> space = platform::DiskSpace{12LL << 30, 30LL << 30};
    mutable QStringList queriedFolders;
    QStringList mutexes;
    // False: another copy of the program holds the mutex already.
    bool firstCopy = true;
    struct Start {
        QString program;
        QStringList arguments;
    };
    std::vector<Start> started;
    bool startSucceeds = true;
    // When set, answers startDetached in place of startSucceeds: a test uses
    // it to look at the files at the moment of the start, or to start for real.
    std::function<bool(const QString&, const QStringList&)> onStart;
    int endCalls = 0;
};

class FakeHelpViewer : public platform::HelpViewer {
public:
    void showTopic(const QString& helpFile, int contextNumber) override
    {
        files.append(helpFile);
        topics.push_back(contextNumber);
    }
    void quit() override { ++quits; }
    QStringList files;
    std::vector<int> topics;
    int quits = 0;
};

// Records every setting and command as a line of text ("FileName=...",
// "Open", "From=1000") so a test can compare the whole sequence. It both
// records and plays, so it stands in for either kind of device.
class FakeMediaDevice : public platform::WaveDevice {
public:
    void setDeviceType(const QString& type) override { log.append("DeviceType=" + type); }
    void setFileName(const QString& path) override
    {
        file = path;
        log.append("FileName=" + path);
    }
    QString fileName() const override { return file; }
    void setWait(bool wait) override { log.append(QStringLiteral("Wait=%1").arg(wait)); }
    void setNotify(bool notify) override { log.append(QStringLiteral("Notify=%1").arg(notify)); }
    void setShareable(bool shareable) override { log.append(QStringLiteral("Shareable=%1").arg(shareable)); }
    void setTimeFormat(int format) override { log.append(QStringLiteral("TimeFormat=%1").arg(format)); }
    void setUpdateInterval(int ms) override { log.append(QStringLiteral("UpdateInterval=%1").arg(ms)); }
    void setFrom(qint32 ms) override { log.append(QStringLiteral("From=%1").arg(ms)); }
    void setTo(qint32 ms) override { log.append(QStringLiteral("To=%1").arg(ms)); }
    void command(platform::MediaCommand command) override;
    Mode mode() const override { return currentMode; }
    qint32 position() const override { return currentPosition; }
    bool canRecord() const override { return recordable; }
    Fault fault() const override { return currentFault; }
    QString faultText() const override { return currentFaultText; }
    QString keptRecording() const override { return kept; }
    std::vector<LostSound> lostSound() const override { return lost; }

    // The commands alone, in order.
    QStringList commands() const;
    void fireDone(int code)
    {
        if (onDone)
            onDone(code);
    }
    void fireStatusUpdate()
    {
        if (onStatusUpdate)
            onStatusUpdate();
    }

    QStringList log;
    QString file;
    Mode currentMode = ModeNotOpen;
    qint32 currentPosition = 0;
    bool recordable = true;
    // False: "Record" does nothing, as a recorder that cannot start.
    bool recordStarts = true;
    Fault currentFault = Fault::None;
    QString currentFaultText;
    QString kept;
    std::vector<LostSound> lost;
    Mode pausedFrom = ModePlaying;
    // Commands that fail: they are logged but change nothing, which is how a
    // real device's command fails.
    QSet<QString> failingCommands;
    // Runs after each command is logged: a test uses it to see what else
    // happened at that moment, or to make the device fail there.
    std::function<void(const QString&)> onCommand;
};

class FakeWaveInput : public platform::WaveInput {
public:
    int deviceAvailability() const override { return availability; }
    void start() override
    {
        log.append("start");
        note("start");
        active = true;
    }
    void stop() override
    {
        log.append("stop");
        note("stop");
        active = false;
    }
    void close() override
    {
        log.append("close");
        active = false;
    }
    bool isActive() const override { return active; }
    void setSourceId(const QByteArray& id) override
    {
        sourceId = id;
        log.append("source=" + QString::fromUtf8(id));
    }
    void feed(const std::vector<qint16>& interleaved)
    {
        if (onSamples)
            onSamples(interleaved.data(), int(interleaved.size() / 2));
    }

    int availability = 1;
    bool active = false;
    QByteArray sourceId;
    QStringList log;
    // When set, start and stop also go into this list as "<name>:start", so
    // the order of calls across several inputs (and devices) can be checked.
    QStringList* trace = nullptr;
    QString name;

private:
    void note(const char* what)
    {
        if (trace)
            trace->append(name + u':' + QLatin1String(what));
    }
};

// A mixer with the source types in `accepted`; it records every write.
class FakeMixer : public platform::Mixer {
public:
    // One input per accepted type, named by its code; asking writes nothing.
    std::vector<platform::RecordInput> recordInputs(qint32 type) const override;
    using platform::Mixer::setRecordSource;
    void setRecordSource(qint32 type, const QByteArray& input) override;
    void setRecordVolume(qint32 level) override;
    qint32 recordVolume() const override { return recLevel; }
    void setRecordMute1(qint16 mute) override { log.append(QStringLiteral("Mute1=%1").arg(mute)); }
    void setRecordMute2(qint16 mute) override { log.append(QStringLiteral("Mute2=%1").arg(mute)); }
    void setSelection(qint32 selection) override { log.append(QStringLiteral("Selection=%1").arg(selection)); }
    void setPlayVolume(qint32 level) override;
    QByteArray selectedSourceId() const override { return input.isEmpty() ? QByteArray::number(source) : input; }

    // Source types the "sound card" has; every other non-zero type is refused
    // with the no-such-source error.
    QSet<qint32> accepted{mixer::SourceLineIn, mixer::SourceMicrophone, mixer::SourceWave,
                          mixer::SourceMidi,   mixer::SourceCdAudio,    mixer::SourcePhone,
                          mixer::SourceAux,    mixer::SourceDigitalIn,  mixer::SourceAnalogIn};
    // The inputs of a type that has other than the one above.
    std::map<qint32, std::vector<platform::RecordInput>> inputs;
    QByteArray input; // which of the type's inputs was asked for
    // Makes the mixer echo its own level writes, as some mixers do.
    bool echoWrites = false;
    qint32 source = 0;
    qint32 recLevel = 0;
    qint32 playLevel = 0;
    QStringList log;
};

// Interrupted recordings as a list of names the test puts in `left`; each
// find() holds the next one. keep() and discard() note what became of it.
class FakeInterruptedRecordings : public platform::InterruptedRecordings {
public:
    bool find(const QString& target, bool otherCopyRunning) override
    {
        targets.append(target);
        otherCopies.push_back(otherCopyRunning);
        held.clear();
        if (left.isEmpty())
            return false;
        held = left.takeFirst();
        return true;
    }
    bool keep(const QString& target) override
    {
        if (held.isEmpty() || !keepSucceeds)
            return false;
        kept.append(held);
        held.clear();
        if (onKeep)
            onKeep(target);
        return true;
    }
    void discard() override
    {
        if (!held.isEmpty())
            discarded.append(held);
        held.clear();
    }

    QStringList left;
    QString held;
    QStringList targets;
    std::vector<bool> otherCopies; // what each find() was told
    QStringList kept;
    QStringList discarded;
    bool keepSucceeds = true;
    // Runs when a recording is kept, with the target: a test writes the
    // recording there, as the real one would put it there.
    std::function<void(const QString&)> onKeep;
};

} // namespace fakes
