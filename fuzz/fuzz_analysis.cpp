// SPDX-License-Identifier: GPL-3.0-or-later
// The raw recording's header as the track cutter reads it: any bytes at all,
// since the file may have been cut short or overwritten by anything.
#include "FuzzCheck.h"
#include "core/wavesplit/Analysis.h"

#include <QBuffer>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Not copied: a read past the input's end lands outside the fuzzer's
    // buffer, where AddressSanitizer sees it.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);

    RecordingFormat raw;
    if (!wavesplit::readRecordingFormat(device, raw))
        return 0;

    // A format the cutter is allowed to cut with.
    FUZZ_CHECK(raw.RawChannelMode == QLatin1String("Stereo") || raw.RawChannelMode == QLatin1String("Mono"));
    FUZZ_CHECK(raw.RawBitsPerSample == 8 || raw.RawBitsPerSample == 16);
    // The samples start right behind the tag's "ata" and the size field, both
    // inside the file. (The byte before "ata" is a "d", or the last of a
    // scan of 100 bytes that found none.)
    const qint64 offset = raw.RawDataOffset;
    FUZZ_CHECK(offset >= 8 && offset <= qint64(size));
    FUZZ_CHECK(std::memcmp(data + offset - 7, "ata", 3) == 0);
    return 0;
}
