// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <optional>
#include <vector>

// The file formats the tracks can be saved in. Only lossless ones are offered:
// every saved file is read back and compared sample for sample with its
// source, which a lossy encoding could never pass.
namespace exporter {

struct OutputFormat {
    QString id;        // what --format takes: "flac", "wav", ...
    QString label;     // for the format list
    QString extension; // without the dot
    int major = 0;     // the audio library's container format
};

// FLAC first (the default), then WAV, then the other lossless containers the
// audio library on this machine can write.
const std::vector<OutputFormat>& outputFormats();

// The format with this id (case-insensitive), if it is offered.
std::optional<OutputFormat> formatById(const QString& id);

// The sample encoding to write `sourceFormat` audio into `format` with no
// change to any sample: the source's own, or its 8-bit twin where a container
// stores 8-bit samples the other way round. Nothing when the container cannot
// hold the samples exactly.
std::optional<int> losslessSubtype(const OutputFormat& format, int sourceFormat, int channels, int sampleRate);

// The compression level for FLAC, on FLAC's own 0..8 scale.
inline constexpr int kFlacCompressionLevel = 5;

} // namespace exporter
