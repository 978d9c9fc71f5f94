// SPDX-License-Identifier: GPL-3.0-or-later
// The playlist the output program is started with: a file any program may
// have written, read from disk as the program reads it.
#include "FuzzCheck.h"
#include "exporter/core/Playlist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("fuzz.txt"));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    const exporter::PlaylistResult result = exporter::readPlaylist(path);
    FUZZ_CHECK(result.ok == result.error.isEmpty());
    if (result.ok) {
        FUZZ_CHECK(!result.playlist.tracks.empty());
        for (const exporter::PlaylistTrack& t : result.playlist.tracks) {
            // Every track's file is named by a full path, a relative one
            // taken from the playlist's folder.
            FUZZ_CHECK(QDir::isAbsolutePath(t.path));
        }
    }
    return 0;
}
