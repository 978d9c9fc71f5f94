#pragma once
#include "platform/HelpViewer.h"
#include "platform/MediaDevice.h"
#include "platform/Mixer.h"
#include "platform/WaveInput.h"

// Stand-ins for a machine without the service: every command does nothing,
// nothing can record, no input is available, the mixer has no source.
namespace platform {

class UnavailableMediaDevice : public MediaDevice {
public:
    void setDeviceType(const QString&) override {}
    void setFileName(const QString& path) override { file_ = path; }
    QString fileName() const override { return file_; }
    void setWait(bool) override {}
    void setNotify(bool) override {}
    void setShareable(bool) override {}
    void setTimeFormat(int) override {}
    void setUpdateInterval(int) override {}
    void setFrom(qint32) override {}
    void setTo(qint32) override {}
    void command(const QString&) override {}
    int mode() const override { return ModeNotOpen; }
    qint32 position() const override { return 0; }
    bool canRecord() const override { return false; }

private:
    QString file_;
};

class UnavailableWaveInput : public WaveInput {
public:
    int deviceAvailability() const override { return 0; }
    void start() override {}
    void stop() override {}
    void close() override {}
    bool isActive() const override { return false; }
    void setSourceId(const QByteArray&) override {}
};

class UnavailableMixer : public Mixer {
public:
    void setRecordSource(qint32 type) override
    {
        if (type != 0 && onMixerError)
            onMixerError(QStringLiteral("No such recording source."), ErrorNoSuchSource);
    }
    void setRecordVolume(qint32 level) override { level_ = level; }
    qint32 recordVolume() const override { return level_; }
    void setRecordMute1(qint16) override {}
    void setRecordMute2(qint16) override {}
    void setSelection(qint32) override {}
    void setPlayVolume(qint32) override {}
    QByteArray selectedSourceId() const override { return {}; }

private:
    qint32 level_ = 0;
};

class UnavailableHelpViewer : public HelpViewer {
public:
    void showTopic(const QString&, int) override {}
    void quit() override {}
};

} // namespace platform
