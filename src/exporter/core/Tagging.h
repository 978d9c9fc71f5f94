// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "exporter/core/Cover.h"
#include "exporter/core/OutputFormats.h"

#include <QString>
#include <QStringList>
#include <optional>

// The tags of a saved track, written with the tag library into the file
// after its audio: Vorbis comments and a picture block in FLAC, an ID3v2
// chunk (plus RIFF INFO for older readers) in WAV, ID3v2 in AIFF. The other
// containers keep what the audio library can write into them.
namespace exporter {

struct TrackTags {
    QString title;
    QString artist; // the track's own, or the album artist
    QString album;
    QString albumArtist;
    QString year;
    QString genre;
    int number = 0; // 1-based, over the whole record
    int count = 0;
    int disc = 0;
    int discs = 0;
    QString position; // the sleeve's "A1", kept apart so players sort by the number
    QString musicBrainzAlbumId;
    QString musicBrainzTrackId;
};

struct ReplayGainValues {
    std::optional<double> trackLoudness; // LUFS; none for silence
    double trackPeak = 0;
    std::optional<double> albumLoudness;
    double albumPeak = 0;
};

// The field names a FLAC file carries, in the order they are written: what
// the tests and the window's notes go by.
namespace field {
inline const QString Title = QStringLiteral("TITLE");
inline const QString Artist = QStringLiteral("ARTIST");
inline const QString Album = QStringLiteral("ALBUM");
inline const QString AlbumArtist = QStringLiteral("ALBUMARTIST");
inline const QString Date = QStringLiteral("DATE");
inline const QString Genre = QStringLiteral("GENRE");
inline const QString TrackNumber = QStringLiteral("TRACKNUMBER");
inline const QString TrackTotal = QStringLiteral("TRACKTOTAL");
inline const QString DiscNumber = QStringLiteral("DISCNUMBER");
inline const QString DiscTotal = QStringLiteral("DISCTOTAL");
// No player agrees on a field for a record's side and place; this is the
// name record collectors' taggers use.
inline const QString SidePosition = QStringLiteral("VINYLTRACK");
inline const QString MusicBrainzAlbumId = QStringLiteral("MUSICBRAINZ_ALBUMID");
inline const QString MusicBrainzTrackId = QStringLiteral("MUSICBRAINZ_TRACKID");
inline const QString TrackGain = QStringLiteral("REPLAYGAIN_TRACK_GAIN");
inline const QString TrackPeak = QStringLiteral("REPLAYGAIN_TRACK_PEAK");
inline const QString AlbumGain = QStringLiteral("REPLAYGAIN_ALBUM_GAIN");
inline const QString AlbumPeak = QStringLiteral("REPLAYGAIN_ALBUM_PEAK");
} // namespace field

// True when the tag library writes this format's tags (FLAC, WAV, AIFF);
// otherwise the audio library's own few text fields are all it gets.
bool tagsWrittenAfterAudio(const OutputFormat& format);

// What the format cannot keep, for the window's note ("genre, cover, ..."):
// empty when it keeps everything.
QStringList fieldsNotKept(const OutputFormat& format);

// The room, in bytes, a FLAC file must leave in front of its audio so that
// writeTags and then writeAlbumGain fit there: the tag library then
// rewrites only the header instead of moving all the audio behind it.
// Zero for other formats, whose tags go after the audio anyway.
qint64 tagRoomToReserve(const OutputFormat& format, const TrackTags& tags, const CoverImage& cover);

// Writes the tags (and the cover, when not empty) into the file at `path`.
// `gain` adds the ReplayGain fields it has. Empty on success, else the reason.
QString writeTags(const QString& path, const OutputFormat& format, const TrackTags& tags, const CoverImage& cover,
                  const ReplayGainValues* gain);

// Adds the album's ReplayGain to a file already tagged by writeTags; it fits
// in the room the first write left, so the audio is not moved again.
QString writeAlbumGain(const QString& path, const OutputFormat& format, const ReplayGainValues& gain);

} // namespace exporter
