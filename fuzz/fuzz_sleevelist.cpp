// SPDX-License-Identifier: GPL-3.0-or-later
// The sleeve's track list, pasted into the Save Tracks window or read from
// a file: decoded, then split into tracks.
#include "FuzzCheck.h"
#include "exporter/core/SleeveList.h"

#include <cstdint>
#include <cstring>

namespace {

void checkTracks(const QString& text)
{
    for (const exporter::SleeveTrack& t : exporter::parseSleeveList(text)) {
        FUZZ_CHECK(!t.title.isEmpty());
        FUZZ_CHECK(t.title == t.title.trimmed());
        FUZZ_CHECK(t.side.isEmpty() || (t.side.size() == 1 && t.side[0] >= u'A' && t.side[0] <= u'D'));
        FUZZ_CHECK(t.position >= 0 && t.position <= 999);
        FUZZ_CHECK(t.seconds >= -1);
        (void)t.label();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    if (const std::optional<QString> text = exporter::decodeSleeveText(bytes, &error)) {
        FUZZ_CHECK(error.isEmpty());
        checkTracks(*text);
    } else {
        FUZZ_CHECK(!error.isEmpty());
    }
    // A paste is any text at all, not only what a file's UTF-8 can spell:
    // the same bytes as UTF-16, unpaired surrogates included.
    QString utf16(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(utf16.data(), data, size_t(utf16.size()) * sizeof(QChar));
    checkTracks(utf16);
    return 0;
}
