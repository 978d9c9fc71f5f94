// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "exporter/core/Cover.h"
#include "exporter/core/OutputFormats.h"
#include "exporter/core/Playlist.h"
#include "exporter/core/TrackExport.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;

// Saving every track of a playlist into a folder: plan the file names, encode
// and check each track, and only when all of them are safely saved remove the
// recording's temporary files.
namespace exporter {

class LoudnessMeter;

// What the user said of one track beyond its name (which is in the playlist).
struct TrackDetails {
    QString artist;   // empty: the album's artist
    QString position; // the sleeve's "A1"; empty when not known
    QString musicBrainzTrackId;
};

struct ExportRequest {
    Playlist playlist;   // the names in it are the ones to save under
    QString album;       // the title, as edited
    QString artist;      // every track's artist unless its own is given
    QString albumArtist; // empty: the artist
    QString year;
    QString genre;
    int disc = 1;
    int discs = 1;
    QString musicBrainzAlbumId;
    std::vector<TrackDetails> tracks; // by track; may be shorter than the playlist
    CoverImage cover;                 // empty: none
    bool replayGain = true;
    CleanupSettings cleanup; // applied to the saved files only
    QString folder;
    OutputFormat format;
    bool removeTemporaries = true;
};

// What to do with files of the same name already in the folder.
enum class ExistingFiles {
    Refuse, // nothing is saved; the user has to choose
    Replace,
    KeepBoth, // the new files get free names beside the old ones
};

struct PlannedTrack {
    int number = 0; // 1-based
    QString name;   // as in the playlist
    QString source;
    QString fileName;    // "NN - Name.ext"
    bool exists = false; // a file of that name is already in the folder
};

struct ExportProgress {
    int track = 0; // 1-based, the earliest track not yet saved
    int trackCount = 0;
    double trackFraction = 0;   // 0..1 of this track (encoding, then the check)
    double overallFraction = 0; // 0..1 of all the audio
};

struct ExportResult {
    bool ok = false;
    int failedTrack = 0;    // 1-based; 0 when no one track is to blame
    QString message;        // what went wrong, a whole sentence for the user
    QStringList savedFiles; // full paths, each one checked against its source
    bool temporariesRemoved = false;
    QString cleanupNote; // why the temporary files were kept or not all removed
    QString coverNote;   // why no cover file was written beside the tracks
};

class ExportJob {
public:
    explicit ExportJob(ExportRequest request);
    ~ExportJob();

    const ExportRequest& request() const { return request_; }
    const std::vector<PlannedTrack>& plan() const { return plan_; }
    // The planned file names already present in the folder.
    QStringList existingFiles() const;
    void setExistingFiles(ExistingFiles policy);

    // Does the whole save. `progress` is called from worker threads, but never
    // from two at once; `stop`, when set by another thread, ends the run at
    // the next block as a failure that loses nothing.
    ExportResult run(const std::function<void(const ExportProgress&)>& progress = {},
                     const std::atomic<bool>* stop = nullptr);

    // How many tracks are saved at once; 0 lets the machine decide.
    int parallelTracks = 0;

    // Opens a new, empty file for the encoder to write. Replaceable so that a
    // test can stand in a device that fails part-way, like a full disk.
    std::function<std::unique_ptr<QIODevice>(const QString& path, QString* error)> openOutput;

    // Makes each track's cleaner: cleanerFor(request().cleanup) unless a
    // test stands in its own; empty, the sound is saved as recorded.
    CleanerFactory makeCleaner;

private:
    // What became of each track of a save: saved under its name, or why not
    // (empty for a track a stop kept from starting).
    struct SavedTracks {
        std::vector<bool> saved;
        std::vector<QString> reasons;
    };
    // Each track's audio, probed before anything is written; or, when a
    // track file is missing or cannot be saved losslessly, why nothing is.
    std::optional<ExportResult> checkSources(std::vector<SourceAudio>& audio) const;
    // The folder made and, unless the user chose otherwise, free of the
    // planned names; or why nothing is saved.
    std::optional<ExportResult> prepareFolder();
    // Encodes, checks and names every track, several at once.
    SavedTracks saveTracks(const std::vector<SourceAudio>& audio,
                           const std::function<void(const ExportProgress&)>& progress, const std::atomic<bool>* stop);
    // The outcome the user is told, once the album gain, the cover and the
    // temporary files are seen to.
    ExportResult finish(const SavedTracks& tracks) const;
    // Writes track `t` into a new part file in the folder; its path goes to
    // `part` as soon as the file exists. Empty on success, else the reason.
    QString encode(const PlannedTrack& t, QString* part, const FrameProgress& progress);
    // Gives a checked part file the track's name.
    QString giveName(const QString& part, const PlannedTrack& t) const;
    ExportResult failure(const PlannedTrack& t, const QString& reason) const;
    TrackTags tagsFor(const PlannedTrack& t) const;
    // The album's ReplayGain into every saved file; empty on success.
    QString finishAlbumGain(const ExportResult& result) const;
    // "cover.jpg" or "cover.png" beside the tracks.
    void saveCoverFile(ExportResult& result) const;
    void removeTemporaries(ExportResult& result) const;
    bool isHandOffTemporary(const PlannedTrack& t) const;

    ExportRequest request_;
    std::vector<PlannedTrack> plan_;
    ExistingFiles existing_ = ExistingFiles::Refuse;
    std::vector<std::unique_ptr<LoudnessMeter>> meters_; // by track, filled while encoding
    std::vector<EncodedDigest> digests_;                 // by track, of the cleaned samples encoded
};

// Opens `path` as a new file for reading and writing, unbuffered so that a
// failed write is reported by the write itself.
std::unique_ptr<QIODevice> openNewFile(const QString& path, QString* error);

} // namespace exporter
