// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/MusicBrainz.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace exporter::musicbrainz {

namespace {

constexpr int kFirstOffset = 150; // the two-second lead-in every CD has
constexpr int kFramesPerSecond = 75;

QString creditOf(const QJsonValue& credit)
{
    QString out;
    for (const QJsonValue part : credit.toArray()) {
        const QJsonObject o = part.toObject();
        QString name = o.value(QStringLiteral("name")).toString();
        if (name.isEmpty())
            name = o.value(QStringLiteral("artist")).toObject().value(QStringLiteral("name")).toString();
        out += name + o.value(QStringLiteral("joinphrase")).toString();
    }
    return out;
}

// The answer comes from the network: a length no track can have (beyond
// what any medium holds, or beyond what a qint64 holds at all) is taken as
// not known rather than converted, which would be undefined.
constexpr double kLongestTrackMs = 100.0 * 3600 * 1000;

qint64 lengthOf(const QJsonObject& o)
{
    const QJsonValue v = o.value(QStringLiteral("length"));
    if (!v.isDouble())
        return -1;
    const double ms = v.toDouble();
    return ms > 0 && ms <= kLongestTrackMs ? qint64(ms) : -1;
}

Release releaseFrom(const QJsonObject& o)
{
    Release r;
    r.id = o.value(QStringLiteral("id")).toString();
    r.title = o.value(QStringLiteral("title")).toString();
    r.artist = creditOf(o.value(QStringLiteral("artist-credit")));
    r.date = o.value(QStringLiteral("date")).toString();
    r.country = o.value(QStringLiteral("country")).toString();
    int position = 0;
    for (const QJsonValue mv : o.value(QStringLiteral("media")).toArray()) {
        const QJsonObject m = mv.toObject();
        Medium medium;
        // Unnumbered media follow the one before; a position at int's end
        // (which only a broken answer gives) is not stepped past it.
        medium.position = m.value(QStringLiteral("position")).toInt(position < INT_MAX ? position + 1 : position);
        position = medium.position;
        medium.format = m.value(QStringLiteral("format")).toString();
        for (const QJsonValue tv : m.value(QStringLiteral("tracks")).toArray()) {
            const QJsonObject t = tv.toObject();
            const QJsonObject recording = t.value(QStringLiteral("recording")).toObject();
            Track track;
            track.id = t.value(QStringLiteral("id")).toString();
            track.recordingId = recording.value(QStringLiteral("id")).toString();
            track.number = t.value(QStringLiteral("number")).toString();
            track.title = t.value(QStringLiteral("title")).toString();
            if (track.title.isEmpty())
                track.title = recording.value(QStringLiteral("title")).toString();
            const QString credit = creditOf(t.value(QStringLiteral("artist-credit")));
            if (credit != r.artist)
                track.artist = credit;
            track.lengthMs = lengthOf(t);
            if (track.lengthMs < 0)
                track.lengthMs = lengthOf(recording);
            medium.tracks.push_back(track);
        }
        medium.trackCount = m.value(QStringLiteral("track-count")).toInt(int(medium.tracks.size()));
        r.media.push_back(medium);
    }
    return r;
}

int formatRank(const QString& format)
{
    const QString f = format.toLower();
    return f.contains(QStringLiteral("vinyl")) || f.contains(QStringLiteral("cassette")) ? 0 : 1;
}

QString quoted(const QString& text)
{
    QString escaped = text.trimmed();
    // Lucene's own characters lose their meaning inside a phrase only when escaped.
    escaped.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    escaped.replace(QStringLiteral("\""), QStringLiteral("\\\""));
    return QStringLiteral("\"%1\"").arg(escaped);
}

} // namespace

QString tableOfContents(const std::vector<double>& seconds)
{
    if (seconds.empty() || seconds.size() > 99)
        return QString();
    QStringList offsets;
    qint64 offset = kFirstOffset;
    for (double s : seconds) {
        offsets.append(QString::number(offset));
        offset += std::llround(std::max(s, 0.0) * kFramesPerSecond);
    }
    return QStringLiteral("1+%1+%2+%3").arg(seconds.size()).arg(offset).arg(offsets.join(u'+'));
}

Answer parseReleases(const QByteArray& json)
{
    Answer a;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        a.error = QStringLiteral("MusicBrainz sent an answer that cannot be read.");
        return a;
    }
    const QJsonObject root = doc.object();
    if (root.contains(QStringLiteral("error"))) {
        a.error = QStringLiteral("MusicBrainz refused the look-up: %1")
                      .arg(root.value(QStringLiteral("error")).toString().left(200));
        return a;
    }
    if (root.value(QStringLiteral("releases")).isArray()) {
        for (const QJsonValue v : root.value(QStringLiteral("releases")).toArray()) {
            if (v.isObject())
                a.releases.push_back(releaseFrom(v.toObject()));
        }
    } else if (root.value(QStringLiteral("id")).isString() && root.value(QStringLiteral("media")).isArray()) {
        a.releases.push_back(releaseFrom(root));
    } else if (!root.contains(QStringLiteral("release-count")) && !root.contains(QStringLiteral("count"))) {
        a.error = QStringLiteral("MusicBrainz sent an answer that cannot be read.");
        return a;
    }
    a.ok = true;
    return a;
}

std::vector<Candidate> rank(const std::vector<Release>& releases, const std::vector<double>& seconds)
{
    std::vector<Candidate> out;
    for (const Release& r : releases) {
        for (std::size_t m = 0; m < r.media.size(); ++m) {
            const Medium& medium = r.media[m];
            if (medium.tracks.size() != seconds.size() || seconds.empty())
                continue;
            Candidate c;
            c.release = r;
            c.medium = int(m);
            bool complete = true;
            for (std::size_t i = 0; i < seconds.size(); ++i) {
                if (medium.tracks[i].lengthMs < 0) {
                    complete = false;
                    break;
                }
                const qint64 d = std::llabs(medium.tracks[i].lengthMs - std::llround(seconds[i] * 1000));
                c.differenceMs += d;
                c.worstMs = std::max(c.worstMs, d);
            }
            if (complete)
                out.push_back(std::move(c));
        }
    }
    // Lengths within a second of each other count as a tie: a pressing and
    // its reissue differ by less than any cut is exact.
    std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
        const qint64 da = a.differenceMs / 1000, db = b.differenceMs / 1000;
        if (da != db)
            return da < db;
        const int fa = formatRank(a.media().format), fb = formatRank(b.media().format);
        if (fa != fb)
            return fa < fb;
        const QString ya = a.release.date.isEmpty() ? QStringLiteral("9999") : a.release.date;
        const QString yb = b.release.date.isEmpty() ? QStringLiteral("9999") : b.release.date;
        return ya < yb;
    });
    return out;
}

bool withinTolerance(const Candidate& c) { return c.worstMs <= kToleranceMs; }

QString describe(const Candidate& c)
{
    QStringList parts;
    QString title = c.release.title;
    if (!c.release.artist.isEmpty())
        title = c.release.artist + QStringLiteral(" - ") + title;
    parts.append(title);
    QStringList facts;
    QString format = c.media().format.isEmpty() ? QStringLiteral("unknown format") : c.media().format;
    if (c.release.media.size() > 1)
        format += QStringLiteral(" %1 of %2").arg(c.media().position).arg(c.release.media.size());
    facts.append(format);
    if (!c.release.year().isEmpty())
        facts.append(c.release.year());
    if (!c.release.country.isEmpty())
        facts.append(c.release.country);
    const qint64 s = (c.differenceMs + 500) / 1000;
    facts.append(QStringLiteral("lengths %1:%2 off in all").arg(s / 60).arg(s % 60, 2, 10, QChar(u'0')));
    return parts.join(QString()) + QStringLiteral(" (") + facts.join(QStringLiteral(", ")) + QStringLiteral(")");
}

QString searchQuery(const QString& album, const QString& artist, int tracks)
{
    QStringList terms;
    if (!album.trimmed().isEmpty())
        terms.append(QStringLiteral("release:") + quoted(album));
    if (!artist.trimmed().isEmpty())
        terms.append(QStringLiteral("artist:") + quoted(artist));
    if (tracks > 0)
        terms.append(QStringLiteral("tracksmedium:%1").arg(tracks));
    return terms.join(QStringLiteral(" AND "));
}

} // namespace exporter::musicbrainz
