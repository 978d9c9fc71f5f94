// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/pages/output/OutputHandoff.h"

#include "core/common/Helpers.h"
#include "core/common/RecordFormat.h"
#include "core/services/MessageBoxes.h"
#include "core/wavesplit/TrackWriter.h"
#include "handoff/UnsavedRecordings.h"
#include "platform/devices/Kernel.h"
#include "platform/devices/MediaDevice.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

using platform::MediaCommand;
using platform::MsgIcon;
using platform::MsgButtons;

namespace output {

QString Safefilename(const QString& FileName)
{
    // Removed one character after another, in this order, with a plain
    // case-sensitive search.
    static const QString Unsafe[]
        = {QStringLiteral("\\"), QStringLiteral("/"), QStringLiteral("?"), QStringLiteral(":"), QStringLiteral("*"),
           QStringLiteral("\""), QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("|")};
    QString name = FileName;
    for (const QString& c : Unsafe)
        name = common::ReplaceText(name, c, QString(), 1, -1, 0);
    return name;
}

namespace {

// A text as one field of one line. The boxes take a pasted line break as it
// is, but inside the playlist it would end the record early and every line
// after it would be read as the wrong track; a NUL ends the text for many a
// reader. A run of line breaks becomes one space, a NUL goes.
QString oneLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            if (i == 0 || (text[i - 1] != u'\r' && text[i - 1] != u'\n'))
                out += u' ';
        } else if (c != QChar(0)) {
            out += c;
        }
    }
    return out;
}

} // namespace

QByteArray PlaylistText(const QString& title, const QStringList& trackNames, const QString& trackFolder)
{
    common::RecordWriter out;
    out.text(oneLine(title));
    out.endRecord();
    for (qsizetype i = 0; i < trackNames.size(); ++i) {
        // A quote inside a name would end its field early for every reader.
        out.text(oneLine(common::ReplaceText(trackNames[i], QStringLiteral("\""), QString(), 1, -1, 0)));
        out.text(wavesplit::TrackFileName(trackFolder, int(i) + 1));
        out.endRecord();
    }
    return out.bytes();
}

QString SaveWholeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Unbuffered, so that a write the disk takes only in part is seen here: a
    // buffered write that fails part-way at the final flush goes unreported
    // and the shortened file would still take the playlist's name.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const QString cause = file.errorString();
        return cause.isEmpty() ? QStringLiteral("The file could not be created.") : cause;
    }
    // A short write is followed by another for the rest, which then fails
    // with the system's own reason (a full disk, a size limit).
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            const QString cause = file.errorString();
            file.cancelWriting();
            return cause.isEmpty() ? QStringLiteral("The file could not be written.") : cause;
        }
        done += n;
    }
    if (!file.commit()) {
        const QString cause = file.errorString();
        return cause.isEmpty() ? QStringLiteral("The file could not be saved.") : cause;
    }
    return QString();
}

QString OutputHandoff::playlistPath(const QString& title) const
{
    // Besides the nine characters, control characters go too: no file name
    // may hold a NUL (the system would cut the name there and write over
    // whatever file the front part names, a track included), and line
    // breaks and the like are refused by many file systems and tools.
    QString name = Safefilename(title);
    name.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    return common::AddBackslash(wz_.m.TrackFolder) + name + QStringLiteral(".txt");
}

bool OutputHandoff::WriteOutputPlaylist(const QString& FileName, QString* error)
{
    const QStringList listed = trackNames ? trackNames() : QStringList();
    QStringList names;
    for (int i = 1; i <= wz_.m.TrackCount; ++i)
        names.append(i <= listed.size() ? listed[i - 1] : QString());
    const QByteArray bytes = PlaylistText(recordingTitle ? recordingTitle() : QString(), names, wz_.m.TrackFolder);
    const QString cause = SaveWholeFile(FileName, bytes);
    if (error)
        *error = cause;
    return cause.isEmpty();
}

QStringList OutputHandoff::outputArguments(const QString& playlist)
{
    return {QStringLiteral("--"), QFileInfo(playlist).absoluteFilePath()};
}

void OutputHandoff::OfferUnsavedRecordings()
{
    auto& s = wz_.s;
    const QString program = common::AddBackslash(wz_.ProgramFolder) + QStringLiteral("output.exe");
    offerUnsavedRecordings(s.msg, wz_.w.TempFolder, [&](const UnsavedRecording& r) {
        if (common::FileExists(program) && s.kernel.startDetached(program, outputArguments(r.playlist)))
            return true;
        s.msg.show(QStringLiteral("The output program could not be started:\r\n%1\r\n\r\n"
                                  "The tracks are kept in:\r\n%2")
                       .arg(program, QDir::toNativeSeparators(r.folder())),
                   QStringLiteral("Can't start component"), MsgIcon::Critical, MsgButtons::Ok);
        return false;
    });
}

void OutputHandoff::handOver()
{
    auto& s = wz_.s;
    // The name being typed ends, the title is there, the player has stopped.
    if (!wz_.flow.validate(Page::Tracks))
        return;
    const QString title = recordingTitle ? recordingTitle() : QString();

    s.MMControl.command(MediaCommand::Stop);
    s.MMControl.command(MediaCommand::Close);

    // The playlist is the whole contract with the output program: without it
    // there is nothing to hand over, so the wizard stays here with the raw
    // recording and the tracks untouched, and the user can try again.
    const QString playlist = playlistPath(title);
    QString cause;
    if (!WriteOutputPlaylist(playlist, &cause)) {
        s.msg.show(QStringLiteral("The playlist could not be written:\r\n%1\r\n%2\r\n\r\n"
                                  "Nothing has been deleted. Change the recording title or free some disk "
                                  "space, then click Next again.")
                       .arg(playlist, cause),
                   QStringLiteral("Can't write playlist"), MsgIcon::Critical, MsgButtons::Ok);
        wz_.flow.focusInput(Page::Tracks);
        return;
    }

    wz_.host.RemoveRawRecording();

    const QString program = common::AddBackslash(wz_.ProgramFolder) + QStringLiteral("output.exe");
    if (!common::FileExists(program)) {
        s.msg.show(QStringLiteral("A Spoolwright component could not be found. Please re-install Spoolwright."),
                   QStringLiteral("Can't find component"), MsgIcon::Critical, MsgButtons::Ok);
        wz_.host.endNow();
        return;
    }

    // The playlist path goes over as one argument of a list, not through a
    // shell, so no title can change what is run and no quoting is needed.
    if (!s.kernel.startDetached(program, outputArguments(playlist))) {
        // The wizard ends all the same (the raw recording is gone), but the
        // user learns where the work is instead of seeing it vanish.
        s.msg.show(
            QStringLiteral("The output program could not be started:\r\n%1\r\n\r\n"
                           "Your tracks and the playlist are kept in:\r\n%2")
                .arg(program, wz_.m.TrackFolder.isEmpty() ? QStringLiteral("the current folder") : wz_.m.TrackFolder),
            QStringLiteral("Can't start component"), MsgIcon::Critical, MsgButtons::Ok);
    }

    wz_.w.RecordingMade = False16;
    wz_.host.endNow();
}

} // namespace output
