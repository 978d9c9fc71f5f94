// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <optional>
#include <vector>

// A "tape" for the end-to-end tests: songs of shaped noise with quiet hiss
// between them, and the means to find where a recording of it came from.
//
// Every frame of the tape is noise, even in the quiet stretches, so any few
// dozen frames in a row occur in it only once: a recording can be placed on
// the tape sample for sample, whatever the input's start-up latency, and a
// stretch that the tape does not hold stands out.
namespace e2e {

constexpr int Rate = 44100;

struct Song {
    double from; // seconds on the tape
    double to;
};

// Interleaved stereo frames: `seconds` of tape with the given songs (loud
// shaped noise over a low tone) and hiss elsewhere. No frame is (0, 0).
std::vector<qint16> tape(double seconds, const std::vector<Song>& songs, std::uint32_t seed);

// One frame as one number, left in the low half.
inline std::uint32_t frameAt(const std::vector<qint16>& interleaved, std::size_t frame)
{
    return std::uint32_t(std::uint16_t(interleaved[2 * frame]))
           | (std::uint32_t(std::uint16_t(interleaved[2 * frame + 1])) << 16);
}
std::vector<std::uint32_t> framesOf(const std::vector<qint16>& interleaved);
std::vector<std::uint32_t> framesOf(const QByteArray& pcm16Stereo);

// A stretch of a recording: `length` frames from `at` in the recording that
// are the tape's frames from `tapeAt` on, or silence (tapeAt empty) that the
// tape does not hold.
struct Stretch {
    std::size_t at = 0;
    std::size_t length = 0;
    std::optional<std::size_t> tapeAt;
};

// Cuts `recording` into stretches of the tape and of silence, in order. A
// frame that is neither (sound the tape does not hold) ends the walk: the
// last stretch then has no tapeAt and `length` 0, at that frame.
std::vector<Stretch> placeOnTape(const std::vector<std::uint32_t>& recording,
                                 const std::vector<std::uint32_t>& tapeFrames);

// Where the tape may go on after `silence` frames of silence that followed
// tape frame `tapeEnd`, when the tape deck (the test's feeder) fell behind on
// a busy machine: PulseAudio plays the deck's late samples after the silence,
// so the tape goes on from where it was; PipeWire plays the gap as silence
// and drops the samples it stood for, so the tape goes on where it would have
// been. Either way the program recorded all the input gave it.
bool deckFellBehind(std::size_t tapeEnd, std::size_t silence, std::size_t resumedAt);

// The sample bytes of a canonical 44-byte-header PCM WAV, or nothing when the
// file is not 44,100 Hz 16-bit stereo with that header.
std::optional<QByteArray> canonicalSamples(const QString& path);

} // namespace e2e
