// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/Playlist.h"

#include "core/common/RecordFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace exporter {

namespace {

PlaylistResult failure(const QString& message)
{
    PlaylistResult r;
    r.error = message;
    return r;
}

// Splits at CR LF, CR or LF. Quoted fields never hold a line break (the
// wizard's names and title come from one-line boxes), so a line is a record.
std::vector<QByteArray> splitLines(const QByteArray& bytes)
{
    std::vector<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        lines.push_back(bytes.mid(start, i - start));
        if (bytes[i] == '\r' && i + 1 < n && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.push_back(bytes.mid(start));
    return lines;
}

bool isBlankLine(const QByteArray& line) { return line.trimmed().isEmpty(); }

} // namespace

PlaylistResult readPlaylist(const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return failure(QStringLiteral("The playlist \"%1\" does not exist.").arg(shown));
    if (info.isDir())
        return failure(QStringLiteral("\"%1\" is a folder, not a playlist.").arg(shown));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("The playlist \"%1\" cannot be read: %2.").arg(shown, file.errorString()));
    // A playlist is a few lines per track; anything far bigger is some other file.
    constexpr qint64 kLargestPlaylist = 4 << 20;
    if (file.size() > kLargestPlaylist)
        return failure(QStringLiteral("\"%1\" is not a playlist: it is far too large.").arg(shown));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failure(QStringLiteral("The playlist \"%1\" cannot be read: %2.").arg(shown, file.errorString()));
    file.close();

    if (bytes.trimmed().isEmpty())
        return failure(QStringLiteral("The playlist \"%1\" is empty.").arg(shown));
    if (bytes.contains('\0'))
        return failure(QStringLiteral("\"%1\" is not a playlist: it holds binary data.").arg(shown));

    const std::vector<QByteArray> lines = splitLines(bytes);
    Playlist list;
    list.file = info.absoluteFilePath();
    const QDir base = info.absoluteDir();
    bool haveTitle = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (isBlankLine(line))
            continue;
        const int lineNumber = int(i) + 1;
        common::RecordReader reader(line);
        if (!haveTitle) {
            list.title = reader.readText().value_or(QString());
            if (!reader.atEnd()) {
                return failure(QStringLiteral("Line %1 of the playlist \"%2\" should hold only the "
                                              "recording title, in double quotes.")
                                   .arg(lineNumber)
                                   .arg(shown));
            }
            haveTitle = true;
            continue;
        }
        const auto name = reader.readText();
        const auto trackPath = reader.readText();
        if (!name || !trackPath || trackPath->trimmed().isEmpty() || !reader.atEnd()) {
            return failure(QStringLiteral("Line %1 of the playlist \"%2\" is not a track name and "
                                          "a file path, each in double quotes.")
                               .arg(lineNumber)
                               .arg(shown));
        }
        list.tracks.push_back({*name, QDir::cleanPath(base.absoluteFilePath(*trackPath))});
    }
    if (list.tracks.empty())
        return failure(QStringLiteral("The playlist \"%1\" lists no tracks.").arg(shown));

    PlaylistResult r;
    r.ok = true;
    r.playlist = std::move(list);
    return r;
}

} // namespace exporter
