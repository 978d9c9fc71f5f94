// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/common/SharedState.h"
#include "core/waveform/LoudnessMeter.h"
#include "core/waveform/MarkerLayout.h"

#include <QString>
#include <cstdint>
#include <optional>

// What a search for the tracks takes from the Waveform page's state, worked
// out where no widget is needed: the count the user typed, whether the
// recording can be searched at all, the bytes of it that are read, and the
// canvas the songs found are laid out on.
namespace waveform {

// The "Tracks:" box holds a count of one or two digits.
inline constexpr int MostTracksTyped = 99;

// The count in the "Tracks:" box: 0 when it is empty or only spaces (find
// them all), the number when it is digits alone from 1 to MostTracksTyped,
// and nothing for anything else (a sign, a space inside, a letter, 0).
std::optional<int> typedTrackCount(const QString& typed);

// The samples are read with the format the analysis found; without it there
// is nothing safe to read. The markers need the length the drawing found and
// a canvas to measure against.
bool canSearchForTracks(const RecordingFormat& raw, double waveSeconds, double scaleWidth);

// The stretch of the raw recording a search reads, and its sample format.
struct SearchedData {
    QString path;
    std::int64_t offset = 0; // byte where the samples start
    std::int64_t bytes = 0;  // bytes of samples to read
    PcmFormat format;
};

// Only what the waveform shows is searched, since the markers are measured
// against it: the whole frames nearest to waveSeconds, from the raw
// recording's data offset. A block align below 0 reads nothing.
SearchedData searchedData(const RecordingFormat& raw, double waveSeconds);

// The canvas the songs found are laid out on, with the marker rules in force.
MarkerCanvas markerCanvas(double waveSeconds, double scaleWidth, double tabWidth, double margin);

} // namespace waveform
