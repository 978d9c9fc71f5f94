// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/waveform/TrackSearchSetup.h"

#include <algorithm>
#include <cmath>

namespace waveform {

std::optional<int> typedTrackCount(const QString& typed)
{
    const QString count = typed.trimmed();
    if (count.isEmpty())
        return 0;
    bool ok = false;
    const int n = count.toInt(&ok);
    // toInt alone would take a sign ("+5") as part of the number.
    const bool digitsOnly = std::all_of(count.begin(), count.end(), [](QChar c) { return c.isDigit(); });
    if (!ok || !digitsOnly || n < 1 || n > MostTracksTyped)
        return std::nullopt;
    return n;
}

bool canSearchForTracks(const RecordingFormat& raw, double waveSeconds, double scaleWidth)
{
    // Only a width known to be none stops the search; the length must be
    // known to be some.
    return raw.Valid && waveSeconds > 0 && !(scaleWidth <= 0);
}

SearchedData searchedData(const RecordingFormat& raw, double waveSeconds)
{
    SearchedData data;
    data.path = raw.RawSourceFile;
    data.offset = raw.RawDataOffset;
    data.format.channels = raw.channels();
    data.format.bitsPerSample = raw.RawBitsPerSample;
    data.format.sampleRate = raw.RawSampleRate;
    data.format.blockAlign = raw.RawBlockAlign;
    // Whole frames, so that the search never reads half of one.
    const double frames = std::round(waveSeconds * raw.RawSampleRate);
    data.bytes = std::int64_t(frames) * std::max<int>(raw.RawBlockAlign, 0);
    return data;
}

MarkerCanvas markerCanvas(double waveSeconds, double scaleWidth, double tabWidth, double margin)
{
    MarkerCanvas canvas;
    canvas.waveSeconds = waveSeconds;
    canvas.scaleWidth = scaleWidth;
    canvas.tabWidth = tabWidth;
    canvas.margin = margin;
    return canvas;
}

} // namespace waveform
