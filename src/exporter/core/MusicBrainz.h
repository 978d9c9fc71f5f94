// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Finding a record in the MusicBrainz database by the lengths of the tracks
// just cut: the table of contents a CD with those tracks would have, the
// answers of the web service read into plain data, and our own ranking of
// the candidates.
namespace exporter::musicbrainz {

// "1+N+leadout+offset1+...+offsetN" in CD frames of 1/75 s, the first track
// at 150. Empty when there are no tracks or more than 99 (a CD's limit, and
// the service's).
QString tableOfContents(const std::vector<double>& seconds);

struct Track {
    QString id; // the track's own MBID
    QString recordingId;
    QString number; // as printed: "A1", "3"
    QString title;
    QString artist;       // its credit, when it differs from the release's
    qint64 lengthMs = -1; // -1 when not known
};

struct Medium {
    int position = 0; // 1-based within the release
    QString format;   // "12\" Vinyl", "Cassette", "CD", ...
    int trackCount = 0;
    std::vector<Track> tracks;
};

struct Release {
    QString id;
    QString title;
    QString artist; // the artist credit, written out with its join phrases
    QString date;   // "1987", "1987-05", "1987-05-01" or empty
    QString country;
    std::vector<Medium> media;

    QString year() const { return date.left(4); }
};

// The outcome of reading an answer: the releases, or why there are none.
struct Answer {
    bool ok = false;
    std::vector<Release> releases;
    QString error; // for the user, when !ok
};

// Reads a "releases" answer (a table-of-contents look-up or a search) or a
// single release. Anything not in the expected shape is an error, never a
// crash or a half-read candidate.
Answer parseReleases(const QByteArray& json);

// One way a release fits the recording: one of its media, track for track.
struct Candidate {
    Release release;
    int medium = 0;          // index into release.media
    qint64 differenceMs = 0; // sum of the per-track length differences
    qint64 worstMs = 0;      // the largest single one

    const Medium& media() const { return release.media[std::size_t(medium)]; }
};

// Every medium of `releases` with as many tracks as `seconds`, each track
// with a length, best first: smallest total difference, then vinyl and
// cassette before other formats, then the earliest date.
std::vector<Candidate> rank(const std::vector<Release>& releases, const std::vector<double>& seconds);

// The service matches tracks within about this much of their lengths.
inline constexpr qint64 kToleranceMs = 10000;

// True when a candidate's every track is within the tolerance.
bool withinTolerance(const Candidate& c);

// "12" Vinyl, 1987, GB - 3:12 off" and the like, for the list of candidates.
QString describe(const Candidate& c);

// The text search's query: album and artist as phrases, and the track count.
QString searchQuery(const QString& album, const QString& artist, int tracks);

} // namespace exporter::musicbrainz
