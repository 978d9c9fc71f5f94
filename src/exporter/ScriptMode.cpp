/*
 * Runs a save from the command line, without a window: it turns the options into an ExportRequest,
 * hands that to an ExportJob, waits for it and prints its progress. The input is checked step by
 * step before the job runs, and the first problem ends the run with a message on err. The exit
 * code tells the two kinds of failure apart: ExitBadInput for options or a playlist that cannot be
 * used, ExitSaveFailed for a save that was refused or broke off.
 */
#include "exporter/ScriptMode.h"

#include "exporter/ExportJob.h"
#include "exporter/OutputFormats.h"
#include "exporter/Playlist.h"
#include "exporter/SaveGuards.h"

#include <QCommandLineParser>
#include <QDir>
#include <QTextStream>

namespace exporter {

namespace {

// Both the help text and the unknown-format message take their list from here, so they follow
// outputFormats() without being edited.
QString formatIds()
{
    QStringList ids;
    for (const OutputFormat& f : outputFormats())
        ids.append(f.id);
    return ids.join(QStringLiteral(", "));
}

} // namespace

// One option is enough, wherever it stands: "a.txt", "--to", "d" gives true. A single dash as in
// "-x" does not count, and an empty list gives false.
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

int runScript(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Saves the tracks of a Spoolwright playlist."));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("The folder to save the tracks in."), QStringLiteral("DIR"));
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("The file format: %1 (default flac).").arg(formatIds()),
                                    QStringLiteral("FORMAT"), QStringLiteral("flac"));
    const QCommandLineOption title(QStringLiteral("title"), QStringLiteral("The album title (default: the playlist's)."), QStringLiteral("TEXT"));
    const QCommandLineOption artist(QStringLiteral("artist"), QStringLiteral("The artist."), QStringLiteral("TEXT"));
    const QCommandLineOption year(QStringLiteral("year"), QStringLiteral("The year."), QStringLiteral("YEAR"));
    const QCommandLineOption replace(QStringLiteral("replace"), QStringLiteral("Replace files of the same name."));
    const QCommandLineOption keepBoth(QStringLiteral("keep-both"), QStringLiteral("Give new files free names beside existing ones."));
    const QCommandLineOption keep(QStringLiteral("keep-temporaries"), QStringLiteral("Keep the playlist and its track files."));
    const QCommandLineOption help(QStringLiteral("help"), QStringLiteral("Show this help."));
    parser.addOptions({to, format, title, artist, year, replace, keepBoth, keep, help});
    parser.addPositionalArgument(QStringLiteral("PLAYLIST"), QStringLiteral("The playlist the wizard wrote."));

    // parse() skips the first item as the program's name, so one is put in front; without it the
    // first real argument would be lost. Unlike process(), it returns on an error instead of
    // ending the program.
    if (!parser.parse(QStringList{QStringLiteral("output.exe")} + arguments)) {
        err << parser.errorText() << "\n";
        return ExitBadInput;
    }
    // Answered before the playlist and folder are asked for, so that --help works on its own.
    if (parser.isSet(help)) {
        out << parser.helpText();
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
    // When --format is left out, value() gives the option's default, "flac", which goes through
    // the same lookup as a typed one.
    const auto chosen = formatById(parser.value(format));
    if (!chosen) {
        err << "Unknown format \"" << parser.value(format) << "\"; choose one of: " << formatIds() << ".\n";
        return ExitBadInput;
    }
    const PlaylistResult list = readPlaylist(positional.front());
    if (!list.ok) {
        err << list.error << "\n";
        return ExitBadInput;
    }

    ExportRequest request;
    request.playlist = list.playlist;
    // A title that was given wins even when it is empty; only a missing option falls back to the
    // playlist's.
    request.album = parser.isSet(title) ? parser.value(title) : list.playlist.title;
    request.artist = parser.value(artist);
    request.year = parser.value(year);
    request.folder = folderFromCommandLine(parser.value(to));
    request.format = *chosen;
    request.removeTemporaries = !parser.isSet(keep);
    ExportJob job(request);
    job.setExistingFiles(parser.isSet(replace) ? ExistingFiles::Replace
                         : parser.isSet(keepBoth) ? ExistingFiles::KeepBoth
                                                  : ExistingFiles::Refuse);
    // KeepBoth has already moved the clashing tracks to free names, but Replace leaves them
    // listed, so the options are tested too. Asking here names every clash at once, where run()
    // would stop at the first.
    if (!job.existingFiles().isEmpty() && !parser.isSet(replace) && !parser.isSet(keepBoth)) {
        err << "Already in " << QDir::toNativeSeparators(request.folder) << ": "
            << job.existingFiles().join(QStringLiteral(", "))
            << ". Nothing was saved; give --replace or --keep-both.\n";
        return ExitSaveFailed;
    }

    const int count = int(job.plan().size());
    out << "Saving " << count << (count == 1 ? " track" : " tracks") << " of \"" << request.album
        << "\" to " << QDir::toNativeSeparators(request.folder) << " as " << chosen->label << "\n";
    out.flush();
    // A line per tenth of each track: enough to follow, few enough to log.
    int lastTrack = 0;
    // No tenth equals -1, so the first report is printed even at 0%.
    int lastTenth = -1;
    const ExportResult result = job.run([&](const ExportProgress& p) {
        // Rounds down: a fraction of 0.37 gives 3, printed as 30%. The job calls this from its
        // worker threads but holds its lock meanwhile, so calls never overlap and the two
        // remembered values need no lock of their own.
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
    out << "Saved and checked " << result.savedFiles.size()
        << (result.savedFiles.size() == 1 ? " track" : " tracks") << " in "
        << QDir::toNativeSeparators(request.folder) << ".\n";
    if (result.temporariesRemoved)
        out << "Removed the playlist and its track files.\n";
    // A note about files left behind does not change the exit code: the tracks themselves are
    // saved.
    if (!result.cleanupNote.isEmpty())
        out << result.cleanupNote << "\n";
    return ExitSaved;
}

} // namespace exporter
