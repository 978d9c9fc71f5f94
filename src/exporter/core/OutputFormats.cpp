// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/OutputFormats.h"

#include <sndfile.h>

namespace exporter {

namespace {

bool canWrite(int major, int subtype, int channels, int sampleRate)
{
    SF_INFO info{};
    info.format = major | subtype;
    info.channels = channels;
    info.samplerate = sampleRate;
    return sf_format_check(&info) != 0;
}

std::vector<OutputFormat> buildList()
{
    // A short, familiar list rather than every container the library knows
    // (MATLAB files and the like have no place in a music folder).
    const OutputFormat wanted[] = {
        {QStringLiteral("flac"), QStringLiteral("FLAC (lossless, smaller)"), QStringLiteral("flac"), SF_FORMAT_FLAC},
        {QStringLiteral("wav"), QStringLiteral("WAV"), QStringLiteral("wav"), SF_FORMAT_WAV},
        {QStringLiteral("aiff"), QStringLiteral("AIFF"), QStringLiteral("aiff"), SF_FORMAT_AIFF},
        {QStringLiteral("caf"), QStringLiteral("Core Audio (CAF)"), QStringLiteral("caf"), SF_FORMAT_CAF},
        {QStringLiteral("w64"), QStringLiteral("Wave64 (W64)"), QStringLiteral("w64"), SF_FORMAT_W64},
        {QStringLiteral("rf64"), QStringLiteral("RF64"), QStringLiteral("rf64"), SF_FORMAT_RF64},
    };
    std::vector<OutputFormat> list;
    for (const OutputFormat& f : wanted) {
        if (canWrite(f.major, SF_FORMAT_PCM_16, 2, 44100))
            list.push_back(f);
    }
    return list;
}

} // namespace

const std::vector<OutputFormat>& outputFormats()
{
    static const std::vector<OutputFormat> list = buildList();
    return list;
}

std::optional<OutputFormat> formatById(const QString& id)
{
    for (const OutputFormat& f : outputFormats()) {
        if (f.id.compare(id.trimmed(), Qt::CaseInsensitive) == 0)
            return f;
    }
    return std::nullopt;
}

std::optional<int> losslessSubtype(const OutputFormat& format, int sourceFormat, int channels, int sampleRate)
{
    const int subtype = sourceFormat & SF_FORMAT_SUBMASK;
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32: break;
    default: return std::nullopt; // only plain PCM can be checked exactly
    }
    if (canWrite(format.major, subtype, channels, sampleRate))
        return subtype;
    // Signed and unsigned 8-bit hold the same values shifted by 128.
    const int twin = subtype == SF_FORMAT_PCM_U8   ? SF_FORMAT_PCM_S8
                     : subtype == SF_FORMAT_PCM_S8 ? SF_FORMAT_PCM_U8
                                                   : 0;
    if (twin && canWrite(format.major, twin, channels, sampleRate))
        return twin;
    return std::nullopt;
}

} // namespace exporter
