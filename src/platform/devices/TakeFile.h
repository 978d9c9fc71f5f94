// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/common/WaveHeader.h"
#include "platform/devices/InterruptedRecordings.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

// The canonical 44-byte header of a PCM WAV holding `dataBytes` bytes.
QByteArray canonicalWaveHeader(const QAudioFormat& format, quint32 dataBytes);

// What a canonical header says: the format and the bytes of samples.
struct WaveHeaderInfo {
    QAudioFormat format;
    quint32 dataBytes = 0;
};
// Reads a canonical 44-byte PCM header (1 or 2 channels, 8 or 16 bits);
// nothing for anything else.
std::optional<WaveHeaderInfo> parseCanonicalWaveHeader(const QByteArray& header);

// The file a recording is written to while it runs: hidden beside the file it
// will be saved as, so that saving is a rename on the same file system.
//
// It is a valid WAV at every moment. It starts with the header of an empty
// recording, and every `checkpointMs` a thread of its own first makes the
// samples written so far durable and then writes a header that describes
// them. So whatever ends the process (a crash, a kill, a power cut) leaves a
// file that any player opens, short of at most the last interval.
//
// The recording process holds an exclusive lock on it for as long as it
// exists under its name. The lock goes with the process, however it ends: a
// take that can be locked belongs to nobody alive and is an interrupted
// recording (see OrphanedTakes), while one that is locked is another running
// copy's take in progress. To keep that true the take gets its name only once
// it is locked, and loses it (saved or deleted) before the lock is let go.
class TakeFile {
public:
    static constexpr int HeaderBytes = common::WaveHeaderBytes;
    static constexpr int CheckpointMs = 2000;

    ~TakeFile(); // deletes a take that was neither saved nor discarded
    TakeFile(const TakeFile&) = delete;
    TakeFile& operator=(const TakeFile&) = delete;

    // A new take for `target`, in `format`, holding no samples yet; nothing
    // when the file cannot be created.
    static std::unique_ptr<TakeFile> create(const QString& target, const QAudioFormat& format,
                                            int checkpointMs = CheckpointMs);

    // The takes of `target` in its folder, whoever owns them.
    static QStringList takesOf(const QString& target);

    // Appends samples; returns the bytes written (fewer when the disk is full).
    qint64 write(const char* data, qint64 size);
    qint64 dataBytes() const { return dataBytes_.load(std::memory_order_relaxed); }
    // The bytes of samples the header on disk describes at present.
    qint64 checkpointedBytes() const { return checkpointed_.load(); }
    QString path() const { return path_; }

    // Saves: the whole frames written so far under a final header, made
    // durable and renamed over `target` (copied when `target` has moved to
    // another file system). False when it could not be saved; the take then
    // stays as it was.
    bool commit(const QString& target);
    // Deletes the take.
    void discard();
    // Lets go of the take without deleting it, its header brought up to date
    // where the disk allows: it is then an interrupted recording, which the
    // next start offers. Returns where it is (empty when it has no name any
    // more, its folder gone).
    QString leave();

private:
    TakeFile() = default;
    void startCheckpoints(int intervalMs);
    void stopCheckpoints();
    void checkpointLoop(int intervalMs);
    qint64 wholeFrames(qint64 bytes) const;
    void closeFile();

    int fd_ = -1;
    QString path_;
    QAudioFormat format_;
    std::atomic<qint64> dataBytes_{0};
    std::atomic<qint64> checkpointed_{0};

    int intervalMs_ = CheckpointMs;
    std::thread checkpoints_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

// Interrupted recordings are the takes of the recorder (TakeFile) that no
// living process holds locked, and, when no other copy runs, a saved
// recording at the target: every way the program ends on purpose deletes it.
class OrphanedTakes : public InterruptedRecordings {
public:
    OrphanedTakes() = default;
    ~OrphanedTakes() override;
    bool find(const QString& target, bool otherCopyRunning) override;
    bool keep(const QString& target) override;
    void discard() override;

    // The held recording, for tests and messages.
    QString heldPath() const { return path_; }
    qint64 heldDataBytes() const { return info_.dataBytes; }

private:
    enum class Claim { Held, Passed, Unusable };
    Claim claim(const QString& path);
    void release();

    int fd_ = -1;
    QString path_;
    WaveHeaderInfo info_;
    QStringList passed_; // recordings already offered (or passed over) this time
};

} // namespace platform
