// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/Tagging.h"

#include "exporter/core/Loudness.h"

#include <QFile>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/uniquefileidentifierframe.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <sndfile.h>

#include <utility>
#include <vector>

namespace exporter {

namespace {

using Fields = std::vector<std::pair<QString, QString>>;

TagLib::String tl(const QString& s) { return TagLib::String(s.toUtf8().constData(), TagLib::String::UTF8); }

QByteArray fileName(const QString& path) { return QFile::encodeName(path); }

QString number(int n) { return n > 0 ? QString::number(n) : QString(); }
QString numberOf(int n, int total)
{
    if (n <= 0)
        return QString();
    return total > 0 ? QStringLiteral("%1/%2").arg(n).arg(total) : QString::number(n);
}

void addGain(Fields& f, const ReplayGainValues& g, bool track, bool album)
{
    if (track && g.trackLoudness) {
        f.emplace_back(field::TrackGain, replayGainText(*g.trackLoudness));
        f.emplace_back(field::TrackPeak, replayPeakText(g.trackPeak));
    }
    if (album && g.albumLoudness) {
        f.emplace_back(field::AlbumGain, replayGainText(*g.albumLoudness));
        f.emplace_back(field::AlbumPeak, replayPeakText(g.albumPeak));
    }
}

// Vorbis comments hold the counts in fields of their own, as plain numbers
// that players sort by.
Fields vorbisFields(const TrackTags& t)
{
    return {{field::Title, t.title},
            {field::Artist, t.artist},
            {field::Album, t.album},
            {field::AlbumArtist, t.albumArtist},
            {field::Date, t.year},
            {field::Genre, t.genre},
            {field::TrackNumber, number(t.number)},
            {field::TrackTotal, number(t.count)},
            {field::DiscNumber, number(t.disc)},
            {field::DiscTotal, number(t.discs)},
            {field::SidePosition, t.position},
            {field::MusicBrainzAlbumId, t.musicBrainzAlbumId},
            {field::MusicBrainzTrackId, t.musicBrainzTrackId}};
}

void setVorbis(TagLib::Ogg::XiphComment* c, const Fields& fields)
{
    for (const auto& [key, value] : fields) {
        c->removeFields(tl(key));
        if (!value.isEmpty())
            c->addField(tl(key), tl(value));
    }
}

void setUserText(TagLib::ID3v2::Tag* tag, const Fields& fields)
{
    for (const auto& [key, value] : fields) {
        while (auto* old = TagLib::ID3v2::UserTextIdentificationFrame::find(tag, tl(key)))
            tag->removeFrame(old);
        if (value.isEmpty())
            continue;
        auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
        frame->setDescription(tl(key));
        frame->setText(tl(value));
        tag->addFrame(frame);
    }
}

// ID3v2 has frames of its own for most fields and "3/12" for the counts;
// the rest go into user text frames under the Vorbis name, where players
// that read ReplayGain from ID3 look for it.
void setId3(TagLib::ID3v2::Tag* tag, const TrackTags& t, const Fields& extra)
{
    auto text = [tag](const char* id, const QString& value) {
        tag->removeFrames(id);
        if (value.isEmpty())
            return;
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
        frame->setText(tl(value));
        tag->addFrame(frame);
    };
    text("TIT2", t.title);
    text("TPE1", t.artist);
    text("TALB", t.album);
    text("TPE2", t.albumArtist);
    text("TDRC", t.year);
    text("TCON", t.genre);
    text("TRCK", numberOf(t.number, t.count));
    text("TPOS", numberOf(t.disc, t.discs));
    Fields user = {{field::SidePosition, t.position}};
    // The names other taggers give these in ID3.
    user.emplace_back(QStringLiteral("MusicBrainz Album Id"), t.musicBrainzAlbumId);
    user.insert(user.end(), extra.begin(), extra.end());
    setUserText(tag, user);
    // The recording's id goes where ID3 readers look for it: a unique file
    // identifier owned by the database.
    tag->removeFrames("UFID");
    if (!t.musicBrainzTrackId.isEmpty()) {
        tag->addFrame(new TagLib::ID3v2::UniqueFileIdentifierFrame(
            tl(QStringLiteral("http://musicbrainz.org")),
            TagLib::ByteVector(t.musicBrainzTrackId.toUtf8().constData())));
    }
}

void setId3Cover(TagLib::ID3v2::Tag* tag, const CoverImage& cover)
{
    if (cover.isEmpty())
        return;
    tag->removeFrames("APIC");
    auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    frame->setMimeType(tl(cover.mimeType));
    frame->setPicture(TagLib::ByteVector(cover.data.constData(), unsigned(cover.data.size())));
    tag->addFrame(frame);
}

// The encoder keeps the room for the tags as a comment of blanks (it can
// write no padding block); it goes at the first tag write, which turns it
// into padding.
const QString kRoomField = QStringLiteral("COMMENT");

// A metadata block's length has 24 bits.
constexpr qint64 kLargestFlacBlock = (1 << 24) - 1;

// Bytes the tag library may later need for the album gain, beyond the
// fields it replaces, plus a little over for the estimate's own slips.
constexpr qint64 kRoomToSpare = 1024;

QString writeFlac(const QString& path, const Fields& fields, const CoverImage* cover)
{
    TagLib::FLAC::File file(fileName(path).constData(), false);
    if (!file.isValid())
        return QStringLiteral("its tags cannot be written (the file does not read as FLAC)");
    TagLib::Ogg::XiphComment* comment = file.xiphComment(true);
    comment->removeFields(tl(kRoomField));
    setVorbis(comment, fields);
    if (cover && !cover->isEmpty()) {
        file.removePictures();
        auto* picture = new TagLib::FLAC::Picture;
        picture->setType(TagLib::FLAC::Picture::FrontCover);
        picture->setMimeType(tl(cover->mimeType));
        picture->setWidth(cover->width);
        picture->setHeight(cover->height);
        picture->setColorDepth(cover->depth);
        picture->setData(TagLib::ByteVector(cover->data.constData(), unsigned(cover->data.size())));
        file.addPicture(picture);
    }
    return file.save() ? QString() : QStringLiteral("its tags cannot be written");
}

} // namespace

bool tagsWrittenAfterAudio(const OutputFormat& format)
{
    return format.major == SF_FORMAT_FLAC || format.major == SF_FORMAT_WAV || format.major == SF_FORMAT_AIFF;
}

qint64 tagRoomToReserve(const OutputFormat& format, const TrackTags& tags, const CoverImage& cover)
{
    if (format.major != SF_FORMAT_FLAC)
        return 0;
    // What the tag library renders: each Vorbis field as a length and
    // "KEY=value", the picture block as its header, fixed fields, MIME type
    // and data. The vendor text is in the encoder's comment block already.
    Fields fields = vorbisFields(tags);
    ReplayGainValues widest;
    widest.trackLoudness = widest.albumLoudness = -99.99;
    widest.trackPeak = widest.albumPeak = 99.999999;
    addGain(fields, widest, true, true);
    qint64 room = kRoomToSpare + 4; // and the padding block's header
    for (const auto& [key, value] : fields) {
        if (!value.isEmpty())
            room += 4 + key.toUtf8().size() + 1 + value.toUtf8().size();
    }
    if (!cover.isEmpty())
        room += 4 + 32 + cover.mimeType.toUtf8().size() + cover.data.size();
    // The blanks are held in memory a few times over while the encoder
    // starts, once per track saved at once: past half a block's largest
    // length (covers of several megabytes) the tag library makes the room
    // itself instead, at the cost of moving the audio once.
    return room <= kLargestFlacBlock / 2 ? room : 0;
}

QStringList fieldsNotKept(const OutputFormat& format)
{
    if (tagsWrittenAfterAudio(format))
        return {};
    QStringList lost
        = {QStringLiteral("album artist"), QStringLiteral("disc number"), QStringLiteral("side position"),
           QStringLiteral("cover"),        QStringLiteral("ReplayGain"),  QStringLiteral("MusicBrainz ids")};
    // The audio library reads no text back from Wave64 at all.
    if (format.major == SF_FORMAT_W64) {
        lost = QStringList{QStringLiteral("title"), QStringLiteral("artist"), QStringLiteral("album"),
                           QStringLiteral("year"),  QStringLiteral("genre"),  QStringLiteral("track number")}
               + lost;
    }
    return lost;
}

QString writeTags(const QString& path, const OutputFormat& format, const TrackTags& tags, const CoverImage& cover,
                  const ReplayGainValues* gain)
{
    Fields extra;
    if (gain)
        addGain(extra, *gain, true, true);
    if (format.major == SF_FORMAT_FLAC) {
        Fields fields = vorbisFields(tags);
        fields.insert(fields.end(), extra.begin(), extra.end());
        return writeFlac(path, fields, &cover);
    }
    if (format.major == SF_FORMAT_WAV) {
        TagLib::RIFF::WAV::File file(fileName(path).constData(), false);
        if (!file.isValid())
            return QStringLiteral("its tags cannot be written (the file does not read as WAV)");
        setId3(file.ID3v2Tag(), tags, extra);
        setId3Cover(file.ID3v2Tag(), cover);
        // RIFF INFO for the readers that know no ID3 in a WAV file.
        TagLib::RIFF::Info::Tag* info = file.InfoTag();
        info->setTitle(tl(tags.title));
        info->setArtist(tl(tags.artist));
        info->setAlbum(tl(tags.album));
        info->setGenre(tl(tags.genre));
        info->setYear(tags.year.toUInt());
        info->setTrack(unsigned(std::max(tags.number, 0)));
        return file.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripOthers, TagLib::ID3v2::v3)
                   ? QString()
                   : QStringLiteral("its tags cannot be written");
    }
    if (format.major == SF_FORMAT_AIFF) {
        TagLib::RIFF::AIFF::File file(fileName(path).constData(), false);
        if (!file.isValid())
            return QStringLiteral("its tags cannot be written (the file does not read as AIFF)");
        setId3(file.tag(), tags, extra);
        setId3Cover(file.tag(), cover);
        return file.save(TagLib::ID3v2::v3) ? QString() : QStringLiteral("its tags cannot be written");
    }
    return QString(); // the audio library wrote what this container holds
}

QString writeAlbumGain(const QString& path, const OutputFormat& format, const ReplayGainValues& gain)
{
    Fields fields;
    addGain(fields, gain, false, true);
    if (fields.empty() || !tagsWrittenAfterAudio(format))
        return QString();
    if (format.major == SF_FORMAT_FLAC)
        return writeFlac(path, fields, nullptr);
    QString failed = QStringLiteral("its album gain cannot be written");
    if (format.major == SF_FORMAT_WAV) {
        TagLib::RIFF::WAV::File file(fileName(path).constData(), false);
        if (!file.isValid())
            return failed;
        setUserText(file.ID3v2Tag(), fields);
        return file.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripOthers, TagLib::ID3v2::v3) ? QString()
                                                                                                         : failed;
    }
    TagLib::RIFF::AIFF::File file(fileName(path).constData(), false);
    if (!file.isValid())
        return failed;
    setUserText(file.tag(), fields);
    return file.save(TagLib::ID3v2::v3) ? QString() : failed;
}

} // namespace exporter
