// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/devices/TakeFile.h"

#include "core/common/FileIo.h"
#include "core/common/WaveHeader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

// Writes all of `size` bytes at the current position unless the disk refuses;
// returns what was written.
qint64 writeAll(int fd, const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

bool writeAllAt(int fd, const QByteArray& bytes, off_t at)
{
    return common::writeAllAt(fd, bytes.constData(), bytes.size(), at);
}

// Makes the file a whole WAV of `dataBytes` bytes of samples, on the disk:
// cut to that length, its header saying so, and both written through.
bool sealWave(int fd, const QAudioFormat& format, quint32 dataBytes)
{
    return ::ftruncate(fd, off_t(TakeFile::HeaderBytes + qint64(dataBytes))) == 0
           && writeAllAt(fd, canonicalWaveHeader(format, dataBytes), 0) && ::fdatasync(fd) == 0;
}

QByteArray readAt(int fd, qint64 size, off_t at)
{
    QByteArray bytes(int(size), '\0');
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(size - done), at + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    bytes.truncate(int(done));
    return bytes;
}

// The hidden names of the takes of a target: "." + its name + "." + six
// letters or digits. A take is created under that name plus ".new" and
// renamed once it is locked, so a take under its own name is always either
// locked by a living recorder or left by a dead one.
QString takePrefix(const QFileInfo& target) { return QStringLiteral(".") + target.fileName() + QStringLiteral("."); }

QString randomSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString s;
    for (int i = 0; i < 6; ++i)
        s += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return s;
}

// Gives `from` the name `to` unless `to` exists already.
bool renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return true;
    }
    if (errno == EEXIST)
        return false;
    // A file system without hard links: the names are random, so a plain
    // rename over another take is as unlikely as two equal names.
    struct stat st {};
    if (::stat(to.constData(), &st) == 0)
        return false;
    return ::rename(from.constData(), to.constData()) == 0;
}

// Makes a new or changed name in `folder` durable: without it a power cut
// can lose the name, and the file with it, however durable its contents.
void syncFolder(const QString& folder)
{
    const int fd = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

QByteArray canonicalWaveHeader(const QAudioFormat& format, quint32 dataBytes)
{
    return common::canonicalWaveHeader(format.channelCount(), format.sampleRate(), format.bytesPerSample() * 8,
                                       dataBytes);
}

std::optional<WaveHeaderInfo> parseCanonicalWaveHeader(const QByteArray& h)
{
    if (h.size() < TakeFile::HeaderBytes)
        return std::nullopt;
    const char* p = h.constData();
    if (memcmp(p, "RIFF", 4) != 0 || memcmp(p + 8, "WAVEfmt ", 8) != 0 || memcmp(p + 36, "data", 4) != 0)
        return std::nullopt;
    const quint32 fmtSize = qFromLittleEndian<quint32>(p + 16);
    const quint16 tag = qFromLittleEndian<quint16>(p + 20);
    const quint16 channels = qFromLittleEndian<quint16>(p + 22);
    const quint32 rate = qFromLittleEndian<quint32>(p + 24);
    const quint16 blockAlign = qFromLittleEndian<quint16>(p + 32);
    const quint16 bits = qFromLittleEndian<quint16>(p + 34);
    if (fmtSize != 16 || tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16)
        || blockAlign != channels * (bits / 8) || rate < 1000 || rate > 384000)
        return std::nullopt;
    WaveHeaderInfo info;
    info.format.setSampleRate(int(rate));
    info.format.setChannelCount(channels);
    info.format.setSampleFormat(bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    info.dataBytes = qFromLittleEndian<quint32>(p + 40);
    return info;
}

// --- TakeFile ----------------------------------------------------------------

std::unique_ptr<TakeFile> TakeFile::create(const QString& target, const QAudioFormat& format, int checkpointMs)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    const QByteArray header = canonicalWaveHeader(format, 0);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir(folder).filePath(takePrefix(info) + randomSuffix());
        const QByteArray pending = nativePath(path + QStringLiteral(".new"));
        const int fd = ::open(pending.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return nullptr;
        }
        // A file system that cannot lock at all still records; its takes
        // just cannot be told from a dead run's, so none is ever offered.
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        if (!locked || writeAll(fd, header.constData(), header.size()) != header.size()) {
            ::unlink(pending.constData());
            ::close(fd);
            return nullptr;
        }
        if (!renameNoReplace(pending, nativePath(path))) {
            ::unlink(pending.constData());
            ::close(fd);
            continue;
        }
        syncFolder(folder);
        std::unique_ptr<TakeFile> take(new TakeFile);
        take->fd_ = fd;
        take->path_ = path;
        take->format_ = format;
        take->startCheckpoints(checkpointMs);
        return take;
    }
    return nullptr;
}

QStringList TakeFile::takesOf(const QString& target)
{
    const QFileInfo info(target);
    QDir folder(info.absolutePath());
    const QStringList names = folder.entryList({takePrefix(info) + QStringLiteral("??????")},
                                               QDir::Files | QDir::Hidden | QDir::System, QDir::Time);
    QStringList paths;
    for (const QString& name : names)
        paths.append(folder.filePath(name));
    return paths;
}

TakeFile::~TakeFile() { discard(); }

qint64 TakeFile::wholeFrames(qint64 bytes) const
{
    const int frame = std::max(1, format_.bytesPerFrame());
    return bytes - bytes % frame;
}

qint64 TakeFile::write(const char* data, qint64 size)
{
    if (fd_ < 0 || size <= 0)
        return 0;
    const qint64 written = writeAll(fd_, data, size);
    dataBytes_.fetch_add(written, std::memory_order_release);
    return written;
}

void TakeFile::startCheckpoints(int intervalMs)
{
    intervalMs_ = intervalMs;
    if (intervalMs <= 0)
        return;
    stopping_ = false;
    checkpoints_ = std::thread([this, intervalMs] { checkpointLoop(intervalMs); });
}

void TakeFile::stopCheckpoints()
{
    if (!checkpoints_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    checkpoints_.join();
}

void TakeFile::checkpointLoop(int intervalMs)
{
    // Off the thread that reads the input: making a few seconds of samples
    // durable can take a while on a slow disk, and the input must not wait.
    std::unique_lock lock(mutex_);
    for (;;) {
        if (wake_.wait_for(lock, std::chrono::milliseconds(intervalMs), [this] { return stopping_; }))
            return;
        const qint64 bytes = wholeFrames(dataBytes_.load(std::memory_order_acquire));
        if (bytes == checkpointed_.load() || bytes > common::MaxWaveDataBytes)
            continue;
        // The samples first, then the header that claims them: after a power
        // cut the header on disk never describes samples that did not reach
        // it. Both writes leave the position the recording appends at alone.
        if (::fdatasync(fd_) != 0)
            continue;
        if (writeAllAt(fd_, canonicalWaveHeader(format_, quint32(bytes)), 0))
            checkpointed_.store(bytes);
    }
}

bool TakeFile::commit(const QString& target)
{
    if (fd_ < 0)
        return false;
    stopCheckpoints();
    const qint64 aligned = wholeFrames(dataBytes());
    if (!sealWave(fd_, format_, quint32(aligned))) {
        startCheckpoints(intervalMs_);
        return false;
    }
    // Should the rename and the copy below both fail, the take is still one
    // whole file, and recording more goes on at its new end.
    ::lseek(fd_, off_t(HeaderBytes + aligned), SEEK_SET);
    dataBytes_.store(aligned);
    checkpointed_.store(aligned);

    // Renamed while still locked: no other copy can find it between.
    if (::rename(nativePath(path_).constData(), nativePath(target).constData()) == 0) {
        syncFolder(QFileInfo(target).absolutePath());
        path_.clear();
        closeFile();
        return true;
    }

    // The target was moved to another file system since the recording
    // began: copy, still replacing it only once the copy is whole.
    QSaveFile out(target);
    bool copied = out.open(QIODevice::WriteOnly);
    const qint64 total = HeaderBytes + aligned;
    for (qint64 at = 0; copied && at < total;) {
        const QByteArray chunk = readAt(fd_, std::min<qint64>(qint64(256) * 1024, total - at), off_t(at));
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            copied = false;
        at += chunk.size();
    }
    if (!copied || !out.commit()) {
        startCheckpoints(intervalMs_);
        return false;
    }
    discard();
    return true;
}

void TakeFile::discard()
{
    stopCheckpoints();
    // The name goes before the lock, so that no other copy ever sees it
    // unlocked and takes it for an interrupted recording.
    if (!path_.isEmpty())
        ::unlink(nativePath(path_).constData());
    path_.clear();
    closeFile();
}

QString TakeFile::leave()
{
    if (fd_ < 0)
        return QString();
    stopCheckpoints();
    // A header that cannot be written leaves the last checkpoint's, which
    // describes fewer samples but is still a whole file.
    sealWave(fd_, format_, quint32(std::min<qint64>(wholeFrames(dataBytes()), common::MaxWaveDataBytes)));
    QString left = QFileInfo::exists(path_) ? path_ : QString();
    path_.clear();
    closeFile(); // the lock goes with the file: nobody alive holds it now
    return left;
}

void TakeFile::closeFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    dataBytes_.store(0);
}

// --- OrphanedTakes -----------------------------------------------------------

OrphanedTakes::~OrphanedTakes() { release(); }

void OrphanedTakes::release()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    path_.clear();
    info_ = WaveHeaderInfo();
}

OrphanedTakes::Claim OrphanedTakes::claim(const QString& path)
{
    const QByteArray native = nativePath(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return Claim::Passed; // saved or deleted since the folder was read
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd); // a running copy holds it
        return Claim::Passed;
    }
    // Between the open and the lock its recorder may have saved it
    // (renamed) or deleted it and let go: then the name no longer leads to
    // what was locked, and it is not an interrupted recording.
    struct stat opened {
    }, named{};
    if (::fstat(fd, &opened) != 0 || ::stat(native.constData(), &named) != 0 || opened.st_dev != named.st_dev
        || opened.st_ino != named.st_ino) {
        ::close(fd);
        return Claim::Passed;
    }
    std::optional<WaveHeaderInfo> info = parseCanonicalWaveHeader(readAt(fd, TakeFile::HeaderBytes, 0));
    if (info) {
        // Never more than the file holds, and whole frames only.
        const qint64 held = std::max<qint64>(0, qint64(opened.st_size) - TakeFile::HeaderBytes);
        qint64 bytes = std::min<qint64>(info->dataBytes, held);
        bytes -= bytes % std::max(1, info->format.bytesPerFrame());
        info->dataBytes = quint32(bytes);
    }
    if (!info || info->dataBytes == 0) {
        ::close(fd);
        return Claim::Unusable;
    }
    fd_ = fd;
    path_ = path;
    info_ = *info;
    return Claim::Held;
}

bool OrphanedTakes::find(const QString& target, bool otherCopyRunning)
{
    release();
    for (const QString& path : TakeFile::takesOf(target)) {
        if (passed_.contains(path))
            continue;
        const Claim c = claim(path);
        if (c == Claim::Passed)
            continue;
        passed_.append(path);
        if (c == Claim::Held)
            return true;
        // A take that died before its first header update holds nothing a
        // header describes, and nobody else will ever claim it.
        ::unlink(nativePath(path).constData());
    }
    // The saved recording, left because the program died before it could
    // delete it. One without samples is the template a run copies before it
    // starts; it is left alone.
    if (!otherCopyRunning && !passed_.contains(target) && QFileInfo::exists(target)) {
        passed_.append(target);
        if (claim(target) == Claim::Held)
            return true;
    }
    return false;
}

bool OrphanedTakes::keep(const QString& target)
{
    if (fd_ < 0)
        return false;
    // Cut to what the last header described: after a power cut anything
    // beyond it may never have reached the disk.
    if (!sealWave(fd_, info_.format, info_.dataBytes))
        return false;
    if (path_ != target) {
        if (::rename(nativePath(path_).constData(), nativePath(target).constData()) != 0)
            return false;
        syncFolder(QFileInfo(target).absolutePath());
    }
    release();
    return true;
}

void OrphanedTakes::discard()
{
    if (fd_ >= 0 && !path_.isEmpty())
        ::unlink(nativePath(path_).constData());
    release();
}

} // namespace platform
