// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/script/ScriptMode.h"

#include "exporter/core/CleanupChoices.h"
#include "exporter/core/ExportJob.h"
#include "exporter/core/OutputFormats.h"
#include "exporter/core/Playlist.h"
#include "exporter/core/SaveGuards.h"
#include "exporter/core/SleeveList.h"
#include "exporter/core/TrackExport.h"
#include "exporter/net/MusicBrainzClient.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

namespace exporter {

namespace {

QString formatIds()
{
    QStringList ids;
    for (const OutputFormat& f : outputFormats())
        ids.append(f.id);
    return ids.join(QStringLiteral(", "));
}

// "N/M" or "N", with 1 <= N <= M <= 99.
bool parseDisc(const QString& text, int* disc, int* discs)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*(\d{1,2})\s*(?:/\s*(\d{1,2}))?\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    *disc = m.captured(1).toInt();
    *discs = m.capturedLength(2) ? m.captured(2).toInt() : std::max(*disc, 1);
    return *disc >= 1 && *discs >= *disc;
}

// Asks MusicBrainz for the record by its track lengths and, when exactly one
// medium fits within the service's tolerance, puts its names and album
// details into `request` where the command line gave none. Says what it did.
void lookUp(ExportRequest& request, const QStringList& given, QTextStream& out)
{
    std::vector<double> seconds;
    for (const PlaylistTrack& t : request.playlist.tracks) {
        QString ignored;
        const auto a = probeSource(t.path, &ignored);
        seconds.push_back(a && a->sampleRate > 0 ? double(a->frames) / a->sampleRate : 0.0);
    }
    musicbrainz::Client client(musicbrainz::defaultClientSettings(QCoreApplication::applicationDirPath()));
    musicbrainz::Answer answer;
    QEventLoop loop;
    client.lookUpByLengths(seconds, [&](const musicbrainz::Answer& a) {
        answer = a;
        loop.quit();
    });
    loop.exec();
    const QString keep = QStringLiteral("saving with the playlist's names.");
    if (!answer.ok) {
        out << "Look-up: " << answer.error << " Now " << keep << "\n";
        return;
    }
    std::vector<musicbrainz::Candidate> fits;
    for (const musicbrainz::Candidate& c : musicbrainz::rank(answer.releases, seconds)) {
        if (musicbrainz::withinTolerance(c))
            fits.push_back(c);
    }
    if (fits.empty()) {
        out << "Look-up: no record with these " << seconds.size() << " track lengths was found; " << keep << "\n";
        return;
    }
    if (fits.size() > 1) {
        out << "Look-up: " << fits.size() << " records fit these lengths, so none was chosen; " << keep
            << " (The window lets you pick one.)\n";
        return;
    }
    const musicbrainz::Candidate& c = fits.front();
    const musicbrainz::Medium& m = c.media();
    request.tracks.resize(request.playlist.tracks.size());
    for (std::size_t i = 0; i < m.tracks.size() && i < request.playlist.tracks.size(); ++i) {
        const musicbrainz::Track& t = m.tracks[i];
        request.playlist.tracks[i].name = t.title;
        request.tracks[i].artist = t.artist;
        if (!t.number.isEmpty() && t.number.front().isLetter())
            request.tracks[i].position = t.number;
        request.tracks[i].musicBrainzTrackId = t.recordingId;
    }
    if (!given.contains(QStringLiteral("title")))
        request.album = c.release.title;
    if (!given.contains(QStringLiteral("album-artist")) && !given.contains(QStringLiteral("artist")))
        request.albumArtist = c.release.artist;
    if (!given.contains(QStringLiteral("year")))
        request.year = c.release.year();
    if (!given.contains(QStringLiteral("disc"))) {
        request.disc = std::max(1, m.position);
        request.discs = std::max<int>(1, int(c.release.media.size()));
    }
    request.musicBrainzAlbumId = c.release.id;
    out << "Look-up: using " << musicbrainz::describe(c) << ".\n";
}

} // namespace

bool isScriptCommandLine(const QStringList& arguments)
{
    // Everything after "--" is a file name, whatever it starts with: the
    // wizard passes its playlist that way, so a title such as "--to x" is
    // never read as an option.
    for (const QString& a : arguments) {
        if (a == QLatin1String("--"))
            return false;
        if (a.startsWith(QStringLiteral("--")))
            return true;
    }
    return false;
}

QString programNameOf(const char* argv0)
{
    const QString name = argv0 ? QFileInfo(QString::fromLocal8Bit(argv0)).fileName() : QString();
    return name.isEmpty() ? QStringLiteral("output.exe") : name;
}

int runScript(const QString& programName, const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    // "--declick" alone means the normal strength. The parser knows no
    // option whose value may be left out, and taking the next word as the
    // value would eat the playlist; so the bare option becomes
    // "--declick=normal" here, and only "--declick=X" ever gives a value.
    QStringList args = arguments;
    for (QString& a : args) {
        if (a == QLatin1String("--"))
            break;
        if (a == QLatin1String("--declick"))
            a = QStringLiteral("--declick=normal");
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Saves the tracks of a Spoolwright playlist."));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("The folder to save the tracks in."),
                                QStringLiteral("DIR"));
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("The file format: %1 (default flac).").arg(formatIds()),
                                    QStringLiteral("FORMAT"), QStringLiteral("flac"));
    const QCommandLineOption title(
        QStringLiteral("title"), QStringLiteral("The album title (default: the playlist's)."), QStringLiteral("TEXT"));
    const QCommandLineOption artist(QStringLiteral("artist"), QStringLiteral("The artist."), QStringLiteral("TEXT"));
    const QCommandLineOption year(QStringLiteral("year"), QStringLiteral("The year."), QStringLiteral("YEAR"));
    const QCommandLineOption albumArtist(QStringLiteral("album-artist"),
                                         QStringLiteral("The album artist (default: the artist)."),
                                         QStringLiteral("TEXT"));
    const QCommandLineOption genre(QStringLiteral("genre"), QStringLiteral("The genre."), QStringLiteral("TEXT"));
    const QCommandLineOption disc(
        QStringLiteral("disc"),
        QStringLiteral("This record's disc number and the number of discs, as N/M (default 1/1)."),
        QStringLiteral("N/M"));
    const QCommandLineOption cover(QStringLiteral("cover"),
                                   QStringLiteral("A PNG or JPEG front cover, embedded and saved beside the tracks."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption tracklist(
        QStringLiteral("tracklist"),
        QStringLiteral(
            "The sleeve's track list (UTF-8, one track a line, e.g. \"A1 Title 3:45\"): the track names, in order."),
        QStringLiteral("FILE"));
    const QCommandLineOption lookup(
        QStringLiteral("lookup"),
        QStringLiteral(
            "Take the names and album details from MusicBrainz when exactly one record fits the track lengths."));
    const QCommandLineOption declick(
        QStringLiteral("declick"),
        QStringLiteral("Remove clicks and crackle (records): light, normal or strong; --declick alone is normal."),
        QStringLiteral("light|normal|strong"));
    const QCommandLineOption dehum(
        QStringLiteral("dehum"),
        QStringLiteral("Remove mains hum: auto (finds it, or leaves the sound alone), 50 or 60 (Hz)."),
        QStringLiteral("auto|50|60"));
    const QCommandLineOption rumble(QStringLiteral("rumble"),
                                    QStringLiteral("Filter out rumble below the music (records)."));
    const QCommandLineOption noReplayGain(QStringLiteral("no-replaygain"), QStringLiteral("Write no ReplayGain tags."));
    const QCommandLineOption replace(QStringLiteral("replace"), QStringLiteral("Replace files of the same name."));
    const QCommandLineOption keepBoth(QStringLiteral("keep-both"),
                                      QStringLiteral("Give new files free names beside existing ones."));
    const QCommandLineOption keep(QStringLiteral("keep-temporaries"),
                                  QStringLiteral("Keep the playlist and its track files."));
    const QCommandLineOption help(QStringLiteral("help"), QStringLiteral("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the program's version."));
    parser.addOptions({to,     format,  title, artist, year,         albumArtist, genre,    disc, cover, tracklist,
                       lookup, declick, dehum, rumble, noReplayGain, replace,     keepBoth, keep, help,  version});
    parser.addPositionalArgument(QStringLiteral("PLAYLIST"), QStringLiteral("The playlist the wizard wrote."));

    if (!parser.parse(QStringList{programName} + args)) {
        err << parser.errorText() << "\n";
        return ExitBadInput;
    }
    if (parser.isSet(help)) {
        // The parser's usage line names the program by its argv[0] as it
        // came, often a whole path; the user is shown the command alone.
        QString text = parser.helpText();
        if (QCoreApplication::instance()) {
            const QString shown = QStringLiteral("Usage: ") + QCoreApplication::arguments().value(0);
            if (text.startsWith(shown + QLatin1Char(' ')))
                text.replace(0, shown.size(), QStringLiteral("Usage: ") + programName);
        }
        out << text;
        return ExitSaved;
    }
    if (parser.isSet(version)) {
        out << "Spoolwright Save Tracks (output.exe) " << SPOOLWRIGHT_VERSION << "\n";
        return ExitSaved;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        err << "Give exactly one playlist (" << positional.size() << " given).\n";
        return ExitBadInput;
    }
    if (!parser.isSet(to) || parser.value(to).trimmed().isEmpty()) {
        err << "Give the folder to save the tracks in with --to DIR.\n";
        return ExitBadInput;
    }
    if (parser.isSet(replace) && parser.isSet(keepBoth)) {
        err << "Give --replace or --keep-both, not both.\n";
        return ExitBadInput;
    }
    const auto chosen = formatById(parser.value(format));
    if (!chosen) {
        err << "Unknown format \"" << parser.value(format) << "\"; choose one of: " << formatIds() << ".\n";
        return ExitBadInput;
    }
    int discNumber = 1, discCount = 1;
    if (parser.isSet(disc) && !parseDisc(parser.value(disc), &discNumber, &discCount)) {
        err << "Bad --disc \"" << parser.value(disc) << "\": give N/M, such as 1/2, with N from 1 to M.\n";
        return ExitBadInput;
    }
    if (parser.isSet(year)
        && !QRegularExpression(QStringLiteral("^\\d{0,4}$")).match(parser.value(year).trimmed()).hasMatch()) {
        err << "Bad --year \"" << parser.value(year) << "\": give the year as up to four digits.\n";
        return ExitBadInput;
    }
    CleanupSettings cleanup;
    if (parser.isSet(declick)) {
        const auto strength = clickStrengthFromId(parser.value(declick));
        if (!strength || *strength == ClickStrength::Off) {
            err << "Bad --declick \"" << parser.value(declick) << "\": give light, normal or strong.\n";
            return ExitBadInput;
        }
        cleanup.clicks = *strength;
    }
    if (parser.isSet(dehum)) {
        const auto mode = humModeFromId(parser.value(dehum));
        if (!mode || *mode == HumMode::Off) {
            err << "Bad --dehum \"" << parser.value(dehum) << "\": give auto, 50 or 60.\n";
            return ExitBadInput;
        }
        cleanup.hum = *mode;
    }
    cleanup.rumble = parser.isSet(rumble);
    CoverImage coverImage;
    if (parser.isSet(cover)) {
        QString error;
        const auto loaded = loadCover(parser.value(cover), &error);
        if (!loaded) {
            err << error << "\n";
            return ExitBadInput;
        }
        coverImage = *loaded;
    }
    PlaylistResult list = readPlaylist(positional.front());
    if (!list.ok) {
        err << list.error << "\n";
        return ExitBadInput;
    }
    std::vector<TrackDetails> details;
    if (parser.isSet(tracklist)) {
        const QString path = parser.value(tracklist);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            err << "The track list \"" << QDir::toNativeSeparators(path) << "\" cannot be read: " << file.errorString()
                << ".\n";
            return ExitBadInput;
        }
        QString error;
        const auto text = decodeSleeveText(file.read(1 << 20), &error);
        if (!text) {
            err << QDir::toNativeSeparators(path) << ": " << error << "\n";
            return ExitBadInput;
        }
        const std::vector<SleeveTrack> sleeve = parseSleeveList(*text);
        if (sleeve.empty()) {
            err << "The track list \"" << QDir::toNativeSeparators(path) << "\" holds no track names.\n";
            return ExitBadInput;
        }
        auto& tracks = list.playlist.tracks;
        // A missed or extra break still saves: the names go on in order and
        // the rest keep the playlist's.
        if (sleeve.size() != tracks.size())
            out << "Note: the track list has " << sleeve.size() << " tracks and the recording " << tracks.size()
                << "; the names were used in order.\n";
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            TrackDetails d;
            if (i < sleeve.size()) {
                tracks[i].name = sleeve[i].title;
                d.position = sleeve[i].label();
            }
            details.push_back(d);
        }
    }

    ExportRequest request;
    request.playlist = list.playlist;
    request.album = parser.isSet(title) ? parser.value(title) : list.playlist.title;
    request.artist = parser.value(artist);
    request.albumArtist = parser.isSet(albumArtist) ? parser.value(albumArtist) : parser.value(artist);
    request.year = parser.value(year).trimmed();
    request.genre = parser.value(genre);
    request.disc = discNumber;
    request.discs = discCount;
    request.cover = coverImage;
    request.tracks = details;
    request.replayGain = !parser.isSet(noReplayGain);
    request.cleanup = cleanup;
    request.folder = folderFromCommandLine(parser.value(to));
    request.format = *chosen;
    request.removeTemporaries = !parser.isSet(keep);
    // The sleeve list the user gave wins over the service's names.
    if (parser.isSet(lookup) && !parser.isSet(tracklist)) {
        QStringList given;
        for (const QString& name : parser.optionNames())
            given.append(name);
        lookUp(request, given, out);
    }
    ExportJob job(request);
    job.setExistingFiles(parser.isSet(replace)    ? ExistingFiles::Replace
                         : parser.isSet(keepBoth) ? ExistingFiles::KeepBoth
                                                  : ExistingFiles::Refuse);
    if (!job.existingFiles().isEmpty() && !parser.isSet(replace) && !parser.isSet(keepBoth)) {
        err << "Already in " << QDir::toNativeSeparators(request.folder) << ": "
            << job.existingFiles().join(QStringLiteral(", "))
            << ". Nothing was saved; give --replace or --keep-both.\n";
        return ExitSaveFailed;
    }

    const int count = int(job.plan().size());
    out << "Saving " << count << (count == 1 ? " track" : " tracks") << " of \"" << request.album << "\" to "
        << QDir::toNativeSeparators(request.folder) << " as " << chosen->label;
    if (cleanup.any())
        out << ", cleaning " << describeCleanup(cleanup) << " (the track files stay as recorded)";
    out << "\n";
    out.flush();
    // A line per tenth of each track: enough to follow, few enough to log.
    int lastTrack = 0;
    int lastTenth = -1;
    const ExportResult result = job.run([&](const ExportProgress& p) {
        const int tenth = int(p.trackFraction * 10);
        if (p.track == lastTrack && tenth == lastTenth)
            return;
        lastTrack = p.track;
        lastTenth = tenth;
        out << "track " << p.track << "/" << p.trackCount << " " << tenth * 10 << "% (all "
            << int(p.overallFraction * 100) << "%) " << job.plan()[std::size_t(p.track - 1)].fileName << "\n";
        out.flush();
    });
    if (!result.ok) {
        err << result.message << "\n";
        return ExitSaveFailed;
    }
    out << "Saved and checked " << result.savedFiles.size() << (result.savedFiles.size() == 1 ? " track" : " tracks")
        << " in " << QDir::toNativeSeparators(request.folder) << ".\n";
    if (result.temporariesRemoved)
        out << "Removed the playlist and its track files.\n";
    if (!result.coverNote.isEmpty())
        out << result.coverNote << "\n";
    if (!result.cleanupNote.isEmpty())
        out << result.cleanupNote << "\n";
    return ExitSaved;
}

} // namespace exporter
