// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/ExportJob.h"

#include "exporter/core/Loudness.h"
#include "exporter/core/Tagging.h"
#include "handoff/UnsavedRecordings.h"

#include "core/wavesplit/TrackWriter.h"
#include "exporter/core/TrackNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace exporter {

namespace {

// Encoding costs far more than reading back, so the track's bar gives it the
// larger share.
constexpr double kEncodeShare = 0.8;

// Beyond a few tracks at once the disk, not the processor, sets the pace.
constexpr int kMostParallelTracks = 4;

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

QString trackLabel(const PlannedTrack& t) { return QStringLiteral("Track %1 (\"%2\")").arg(t.number).arg(t.name); }

// Asks the system to put a file's data (or a folder's entries) on the disk
// itself, so that what was read back survives a power cut before the
// temporary copies go.
bool syncToDisk(const QString& path, bool folder)
{
    const int fd = ::open(QFile::encodeName(path).constData(), (folder ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

std::unique_ptr<QIODevice> openNewFile(const QString& path, QString* error)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        *error = file->errorString();
        return nullptr;
    }
    return file;
}

ExportJob::ExportJob(ExportRequest request)
    : openOutput(&openNewFile), makeCleaner(cleanerFor(request.cleanup)), request_(std::move(request))
{
    QStringList names;
    for (const PlaylistTrack& t : request_.playlist.tracks)
        names.append(t.name);
    const QStringList files = trackFileNames(names, request_.format.extension);
    const QDir dir(request_.folder);
    for (qsizetype i = 0; i < files.size(); ++i) {
        PlannedTrack t;
        t.number = int(i) + 1;
        t.name = names[i];
        t.source = request_.playlist.tracks[std::size_t(i)].path;
        t.fileName = files[i];
        t.exists = !request_.folder.isEmpty() && QFileInfo::exists(dir.filePath(t.fileName));
        plan_.push_back(t);
    }
    meters_.resize(plan_.size());
    digests_.resize(plan_.size());
}

ExportJob::~ExportJob() = default;

QStringList ExportJob::existingFiles() const
{
    QStringList out;
    for (const PlannedTrack& t : plan_) {
        if (t.exists)
            out.append(t.fileName);
    }
    return out;
}

void ExportJob::setExistingFiles(ExistingFiles policy)
{
    existing_ = policy;
    if (policy != ExistingFiles::KeepBoth)
        return;
    QSet<QString> taken;
    for (const PlannedTrack& t : plan_)
        taken.insert(t.fileName.toCaseFolded());
    for (PlannedTrack& t : plan_) {
        if (!t.exists)
            continue;
        t.fileName = freeFileName(request_.folder, t.fileName, taken);
        taken.insert(t.fileName.toCaseFolded());
        t.exists = false;
    }
}

ExportResult ExportJob::run(const std::function<void(const ExportProgress&)>& progress, const std::atomic<bool>* stop)
{
    if (plan_.empty()) {
        ExportResult result;
        result.message = QStringLiteral("There are no tracks to save.");
        return result;
    }
    std::vector<SourceAudio> audio;
    if (std::optional<ExportResult> refused = checkSources(audio))
        return *refused;
    if (std::optional<ExportResult> refused = prepareFolder())
        return *refused;
    return finish(saveTracks(audio, progress, stop));
}

std::optional<ExportResult> ExportJob::checkSources(std::vector<SourceAudio>& audio) const
{
    // Every track is checked before anything is written, so that a missing
    // or unusable track file stops the save while nothing has changed yet.
    for (const PlannedTrack& t : plan_) {
        ExportResult result;
        QString reason;
        const auto a = probeSource(t.source, &reason);
        if (!a) {
            result.failedTrack = t.number;
            result.message = QStringLiteral("%1: the track file \"%2\" %3. Nothing was saved.")
                                 .arg(trackLabel(t), shown(t.source), reason);
            return result;
        }
        const auto subtype = losslessSubtype(request_.format, a->format, a->channels, a->sampleRate);
        if (!subtype) {
            result.failedTrack = t.number;
            result.message = QStringLiteral("%1: its audio (%2 channels at %3 Hz) cannot be saved as %4 "
                                            "without changing it. Nothing was saved.")
                                 .arg(trackLabel(t))
                                 .arg(a->channels)
                                 .arg(a->sampleRate)
                                 .arg(request_.format.label);
            return result;
        }
        audio.push_back(*a);
    }
    return std::nullopt;
}

std::optional<ExportResult> ExportJob::prepareFolder()
{
    ExportResult result;
    const QString folder = request_.folder;
    if (folder.trimmed().isEmpty()) {
        result.message = QStringLiteral("No destination folder was given. Nothing was saved.");
        return result;
    }
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        result.message = QStringLiteral("The folder \"%1\" cannot be created. Nothing was saved.").arg(shown(folder));
        return result;
    }
    if (existing_ == ExistingFiles::Refuse) {
        for (PlannedTrack& t : plan_) {
            t.exists = QFileInfo::exists(QDir(folder).filePath(t.fileName));
            if (t.exists) {
                result.failedTrack = t.number;
                result.message = QStringLiteral("\"%1\" is already in the folder \"%2\". Nothing was saved.")
                                     .arg(t.fileName, shown(folder));
                return result;
            }
        }
    }
    return std::nullopt;
}

ExportJob::SavedTracks ExportJob::saveTracks(const std::vector<SourceAudio>& audio,
                                             const std::function<void(const ExportProgress&)>& progress,
                                             const std::atomic<bool>* stop)
{
    // Several tracks are saved at once, one per worker, each encoded and then
    // checked. The outcome is still the one of a save in track order: checked
    // files take their names strictly in track order, and when a track fails,
    // the tracks before it are finished while the ones after it are stopped
    // or never started, and none of their files is kept.
    const int count = int(plan_.size());
    const int workers = std::clamp(parallelTracks > 0 ? parallelTracks : QThread::idealThreadCount(), 1,
                                   std::min(count, kMostParallelTracks));
    SavedTracks out;
    out.saved.assign(plan_.size(), false);
    out.reasons.resize(plan_.size());
    std::vector<bool>& saved = out.saved;
    std::vector<QString>& reasons = out.reasons; // why a track failed
    std::mutex lock;                             // guards everything below
    std::vector<qint64> encoded(plan_.size(), 0), checked(plan_.size(), 0);
    std::vector<QString> checkedParts(plan_.size()); // checked, waiting for the tracks before them
    std::size_t nextTrack = 0;
    std::size_t nextToName = 0;
    std::atomic<std::size_t> firstFailed{plan_.size()};
    qint64 totalFrames = 0;
    for (const SourceAudio& a : audio)
        totalFrames += a.frames;
    const double total = double(std::max<qint64>(totalFrames, 1));

    auto report = [&] { // called with `lock` held
        if (!progress)
            return;
        double done = 0;
        for (std::size_t i = 0; i < plan_.size(); ++i)
            done += kEncodeShare * double(encoded[i]) + (1 - kEncodeShare) * double(checked[i]);
        // The track bar follows the earliest track still being saved.
        std::size_t shownTrack = plan_.size() - 1;
        for (std::size_t i = 0; i < plan_.size(); ++i) {
            if (!saved[i] && reasons[i].isEmpty()) {
                shownTrack = i;
                break;
            }
        }
        const double frames = double(std::max<qint64>(audio[shownTrack].frames, 1));
        ExportProgress p;
        p.track = int(shownTrack) + 1;
        p.trackCount = count;
        p.trackFraction = saved[shownTrack] ? 1.0
                                            : std::min(1.0, (kEncodeShare * double(encoded[shownTrack])
                                                             + (1 - kEncodeShare) * double(checked[shownTrack]))
                                                                / frames);
        p.overallFraction = std::min(1.0, done / total);
        progress(p);
    };
    // A track goes on while nothing earlier failed and no one asked to stop.
    auto mayGoOn = [&](std::size_t i) { return !(stop && stop->load()) && i < firstFailed.load(); };
    auto markFailed = [&](std::size_t i, const QString& reason) { // with `lock` held
        reasons[i] = reason;
        std::size_t seen = firstFailed.load();
        while (i < seen && !firstFailed.compare_exchange_weak(seen, i)) {}
    };
    auto fail = [&](std::size_t i, const QString& reason) {
        std::lock_guard guard(lock);
        markFailed(i, reason);
    };

    auto work = [&] {
        for (;;) {
            std::size_t i;
            {
                std::lock_guard guard(lock);
                if (nextTrack >= plan_.size() || !mayGoOn(nextTrack))
                    return;
                i = nextTrack++;
                report();
            }
            const PlannedTrack& t = plan_[i];
            QString part;
            QString reason = encode(t, &part, [&](qint64 done) {
                std::lock_guard guard(lock);
                encoded[i] = done;
                report();
                return mayGoOn(i);
            });
            if (reason.isEmpty()) {
                reason = verifyTrack(
                    part, t.source,
                    [&](qint64 done) {
                        std::lock_guard guard(lock);
                        checked[i] = done;
                        report();
                        return mayGoOn(i);
                    },
                    makeCleaner ? &digests_[i] : nullptr);
                digests_[i] = EncodedDigest{}; // its job is done
            }
            if (!reason.isEmpty()) {
                if (!part.isEmpty())
                    QFile::remove(part); // only our own unfinished copy
                fail(i, reason);
                continue;
            }
            std::lock_guard guard(lock);
            checkedParts[i] = part;
            // Name every checked file whose earlier tracks all have their names.
            while (nextToName < plan_.size() && !checkedParts[nextToName].isEmpty() && nextToName < firstFailed.load()
                   && !(stop && stop->load())) {
                const std::size_t k = nextToName;
                const QString named = giveName(checkedParts[k], plan_[k]);
                if (!named.isEmpty()) {
                    QFile::remove(checkedParts[k]);
                    checkedParts[k].clear();
                    markFailed(k, named);
                    break;
                }
                checkedParts[k].clear();
                saved[k] = true;
                ++nextToName;
            }
            report();
        }
    };

    std::vector<std::thread> threads;
    for (int w = 1; w < workers; ++w) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break; // fewer helpers: the tracks still all get saved
        }
    }
    work();
    for (std::thread& t : threads)
        t.join();
    // Checked files left waiting behind a failed or stopped track go too.
    for (const QString& part : checkedParts) {
        if (!part.isEmpty())
            QFile::remove(part);
    }
    return out;
}

ExportResult ExportJob::finish(const SavedTracks& tracks) const
{
    ExportResult result;
    for (std::size_t i = 0; i < plan_.size(); ++i) {
        if (tracks.saved[i])
            result.savedFiles.append(QDir(request_.folder).filePath(plan_[i].fileName));
    }
    for (std::size_t i = 0; i < plan_.size(); ++i) {
        if (!tracks.saved[i]) {
            // The earliest track that did not make it: its own reason, or, when
            // it never started because of a stop, that it was stopped.
            ExportResult r = failure(plan_[i], tracks.reasons[i].isEmpty() ? stoppedReason() : tracks.reasons[i]);
            r.savedFiles = result.savedFiles;
            return r;
        }
    }
    // The album's gain needs every track measured; it goes into the files
    // once they all have their names, in the room their first tags left.
    if (const QString reason = finishAlbumGain(result); !reason.isEmpty()) {
        result.message = reason;
        return result;
    }
    saveCoverFile(result);
    result.ok = true;
    if (request_.removeTemporaries)
        removeTemporaries(result);
    return result;
}

ExportResult ExportJob::failure(const PlannedTrack& t, const QString& reason) const
{
    ExportResult r;
    r.failedTrack = t.number;
    r.message = QStringLiteral("%1 could not be saved as \"%2\": %3. The recording's temporary "
                               "files were kept in \"%4\".")
                    .arg(trackLabel(t), shown(QDir(request_.folder).filePath(t.fileName)), reason,
                         shown(QFileInfo(request_.playlist.file).absolutePath()));
    return r;
}

QString ExportJob::encode(const PlannedTrack& t, QString* part, const FrameProgress& progress)
{
    QString reason;
    const auto a = probeSource(t.source, &reason);
    if (!a)
        return QStringLiteral("the track file ") + reason;
    const auto subtype = losslessSubtype(request_.format, a->format, a->channels, a->sampleRate);
    if (!subtype)
        return QStringLiteral("its audio format changed while saving");

    // The new file takes its name only once it has been read back whole: a
    // half-written file never sits under a track's name, and a file it
    // replaces stays until then. The leading dot keeps it out of players'
    // sight meanwhile.
    const QString path
        = QDir(request_.folder)
              .filePath(freeFileName(request_.folder, QStringLiteral(".") + t.fileName + QStringLiteral(".part"), {}));
    QString openError;
    std::unique_ptr<QIODevice> out = openOutput(path, &openError);
    if (!out)
        return openError.isEmpty() ? QStringLiteral("the file cannot be created") : openError;
    *part = path;

    const TrackTags tags = tagsFor(t);
    LoudnessMeter* meter = nullptr;
    if (request_.replayGain && tagsWrittenAfterAudio(request_.format)) {
        meters_[std::size_t(t.number - 1)] = std::make_unique<LoudnessMeter>(a->channels, a->sampleRate);
        meter = meters_[std::size_t(t.number - 1)].get();
    }
    reason = writeTrack(t.source, *out, request_.format, *subtype, tags, progress, meter,
                        tagRoomToReserve(request_.format, tags, request_.cover), makeCleaner,
                        &digests_[std::size_t(t.number - 1)]);
    // Start putting the file on the disk now, while the check and the other
    // tracks keep the processor busy; the flush before the temporary files
    // go then has little left to wait for.
    if (auto* file = qobject_cast<QFileDevice*>(out.get()); reason.isEmpty() && file && file->handle() >= 0)
        ::sync_file_range(file->handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
    out->close();
    if (!reason.isEmpty() || !tagsWrittenAfterAudio(request_.format))
        return reason;
    ReplayGainValues gain;
    if (meter) {
        gain.trackLoudness = meter->loudness();
        gain.trackPeak = meter->peak();
    }
    return writeTags(path, request_.format, tags, request_.cover, meter ? &gain : nullptr);
}

TrackTags ExportJob::tagsFor(const PlannedTrack& t) const
{
    const std::size_t i = std::size_t(t.number - 1);
    const TrackDetails details = i < request_.tracks.size() ? request_.tracks[i] : TrackDetails{};
    TrackTags tags;
    tags.title = t.name.trimmed().isEmpty() ? QStringLiteral("Track %1").arg(t.number) : t.name;
    tags.album = request_.album;
    tags.albumArtist = request_.albumArtist.trimmed().isEmpty() ? request_.artist : request_.albumArtist;
    tags.artist = !details.artist.trimmed().isEmpty()    ? details.artist
                  : !request_.artist.trimmed().isEmpty() ? request_.artist
                                                         : tags.albumArtist;
    tags.year = request_.year;
    tags.genre = request_.genre;
    tags.number = t.number;
    tags.count = int(plan_.size());
    tags.disc = request_.disc;
    tags.discs = request_.discs;
    tags.position = details.position;
    tags.musicBrainzAlbumId = request_.musicBrainzAlbumId;
    tags.musicBrainzTrackId = details.musicBrainzTrackId;
    return tags;
}

QString ExportJob::finishAlbumGain(const ExportResult& result) const
{
    std::vector<const LoudnessMeter*> meters;
    ReplayGainValues gain;
    for (const auto& m : meters_) {
        if (!m)
            return QString(); // not measured (turned off, or a format without the fields)
        meters.push_back(m.get());
        gain.albumPeak = std::max(gain.albumPeak, m->peak());
    }
    gain.albumLoudness = LoudnessMeter::albumLoudness(meters);
    for (qsizetype i = 0; i < result.savedFiles.size(); ++i) {
        const QString reason = writeAlbumGain(result.savedFiles[i], request_.format, gain);
        if (!reason.isEmpty())
            return QStringLiteral("%1 was saved as \"%2\", but %3. The recording's temporary files were kept.")
                .arg(trackLabel(plan_[std::size_t(i)]), shown(result.savedFiles[i]), reason);
    }
    return QString();
}

void ExportJob::saveCoverFile(ExportResult& result) const
{
    const CoverImage& cover = request_.cover;
    if (cover.isEmpty())
        return;
    const QDir dir(request_.folder);
    const QString target = dir.filePath(cover.fileName);
    if (QFileInfo::exists(target)) {
        QFile old(target);
        if (old.size() == cover.data.size() && old.open(QIODevice::ReadOnly) && old.readAll() == cover.data)
            return;
        if (existing_ != ExistingFiles::Replace) {
            result.coverNote = QStringLiteral("\"%1\" was already in the folder and was kept.").arg(cover.fileName);
            return;
        }
    }
    // Written aside and then renamed, like the tracks: a cut-off picture
    // never takes the name.
    const QString part = dir.filePath(
        freeFileName(request_.folder, QStringLiteral(".") + cover.fileName + QStringLiteral(".part"), {}));
    QFile file(part);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
                         && file.write(cover.data) == cover.data.size() && file.flush();
    file.close();
    if (!written || std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(part);
        result.coverNote
            = QStringLiteral("The cover could not be saved as \"%1\"; it is in every track file.").arg(shown(target));
    }
}

QString ExportJob::giveName(const QString& part, const PlannedTrack& t) const
{
    const QString target = QDir(request_.folder).filePath(t.fileName);
    if (existing_ == ExistingFiles::Replace) {
        if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        return QString();
    }
    // Never over an existing file: this rename refuses when the name is taken.
    QFile file(part);
    if (file.rename(target))
        return QString();
    return QFileInfo::exists(target) ? QStringLiteral("a file of that name appeared in the folder while saving")
                                     : file.errorString();
}

bool ExportJob::isHandOffTemporary(const PlannedTrack& t) const
{
    // The wizard leaves "Track N.wav" for track N beside the playlist; only
    // those are its temporary files. A playlist written by hand may list a
    // user's own recordings, which are never ours to remove.
    const QFileInfo source(t.source);
    return source.fileName() == wavesplit::TrackFileName(QString(), t.number)
           && source.canonicalPath() == QFileInfo(request_.playlist.file).canonicalPath();
}

void ExportJob::removeTemporaries(ExportResult& result) const
{
    for (const PlannedTrack& t : plan_) {
        if (!isHandOffTemporary(t)) {
            result.cleanupNote = QStringLiteral("The track files were kept: they are not the temporary "
                                                "files of a recording.");
            return;
        }
    }
    for (const QString& saved : result.savedFiles) {
        if (!syncToDisk(saved, false)) {
            result.cleanupNote = QStringLiteral("The saved files could not be flushed to the disk, so "
                                                "the recording's temporary files were kept.");
            return;
        }
    }
    syncToDisk(request_.folder, true);

    QStringList kept;
    for (const PlannedTrack& t : plan_) {
        if (!QFile::remove(t.source))
            kept.append(shown(t.source));
    }
    if (!QFile::remove(request_.playlist.file))
        kept.append(shown(request_.playlist.file));
    result.temporariesRemoved = kept.isEmpty();
    // The hand-off's own folder in the work folder goes with its last file.
    if (result.temporariesRemoved)
        output::removeUnhandedFolder(QFileInfo(request_.playlist.file).absolutePath());
    if (!kept.isEmpty())
        result.cleanupNote
            = QStringLiteral("These temporary files could not be removed: %1.").arg(kept.join(QStringLiteral(", ")));
}

} // namespace exporter
