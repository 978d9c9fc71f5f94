// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <cstdint>
#include <vector>

// The working state that several subsystems read and write. There is one set
// per process; the main window owns both structs and hands them by reference
// to each page's class. All of it is touched on the UI thread only.

// Lives as long as the main window.
struct WindowState {
    float MarkerTabWidth = 0; // twips; also the least width of a marker
    float MarkerMargin = 0;   // twips; least gap between markers
    QString WaveFileName;     // the file drawn on the Waveform page
    std::int32_t WaveSampleRate = 0;
    float WaveSeconds = 0; // frames / rate, unrounded
    float PlayEndMs = 0;   // preview range
    float PlayStartMs = 0;
    std::int16_t ZoomFactor = 0;
    std::int16_t SkipMarkerMouseUp = 0; // -1 after a marker double-click
    std::int16_t CurrentScreen = 0;     // index of the visible page
    std::int16_t RecordSeconds = 0;
    std::int16_t PauseAtSeconds = 0; // 0: no flip pause
    std::int16_t CurrentTrack = 0;   // 0-based row of the track list
    QString TempFolder;              // empty or ends in the separator
    std::int16_t RecordingMade = 0;  // -1 once a recording has started
    std::int16_t ElapsedSeconds = 0;
};

// The raw recording's format as the analysis found it; the track writer cuts
// with these values.
// Channels of a recording by its channel mode: anything but "Stereo" (also
// "Error!") is taken as one channel.
inline int channelCount(const QString& channelMode) { return channelMode == QLatin1String("Stereo") ? 2 : 1; }

struct RecordingFormat {
    QString RawSourceFile;
    QString RawChannelMode; // "Stereo", "Mono" or "Error!"
    std::int32_t RawSampleRate = 0;
    std::int16_t RawBlockAlign = 0;
    std::int16_t RawBitsPerSample = 0;
    std::int16_t RawDataOffset = 0;
    // False until an analysis of the current recording has succeeded: no
    // track may be cut from a recording whose header could not be read.
    bool Valid = false;

    int channels() const { return channelCount(RawChannelMode); }
};

// Lives as long as the process.
struct ModuleState {
    QString RawRecordingFile; // empty until the first run
    QString TrackFolder;      // copy of TempFolder
    std::int16_t TrackCount = 0;
    std::vector<std::int16_t> TrackStart; // index 0 .. TrackCount, 0 unused
    std::vector<std::int16_t> TrackEnd;
    RecordingFormat Raw;
    // Frames of the raw recording before which sound is missing that the
    // sound server dropped while recording, in order.
    std::vector<std::int64_t> LostSoundFrames;
};

// Flags are -1 for true and 0 for false, as everywhere in the program.
inline constexpr std::int16_t True16 = -1;
inline constexpr std::int16_t False16 = 0;
