// SPDX-License-Identifier: GPL-3.0-or-later
#include "e2e/TapeSignal.h"

#include <QFile>
#include <QtEndian>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <functional>

namespace e2e {

namespace {

// Few enough frames to search quickly, many enough that hiss alone (a few
// bits a sample) is never repeated.
constexpr std::size_t Window = 48;

} // namespace

// The result is interleaved left, right and depends only on the arguments, so a test can build the
// same tape again from the same seed.
std::vector<qint16> tape(double seconds, const std::vector<Song>& songs, std::uint32_t seed)
{
    const std::size_t frames = std::size_t(seconds * Rate);
    std::vector<qint16> out(frames * 2);
    // A zero state would stay zero through every shift and xor, so seed 0 is replaced by 1.
    std::uint32_t x = seed ? seed : 1;
    auto noise = [&x] { // xorshift32: -1 .. 1
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return double(x) / 2147483648.0 - 1.0;
    };
    for (std::size_t f = 0; f < frames; ++f) {
        const double t = double(f) / Rate;
        double loud = 0;
        double pitch = 220;
        for (std::size_t k = 0; k < songs.size(); ++k) {
            const Song& s = songs[k];
            if (t >= s.from && t < s.to) {
                // A quick attack and a slow fade, like a note of a song.
                const double attack = std::min(1.0, (t - s.from) / 0.02);
                // With 0.15 s left of a song, fade is 0.5; from 0.3 s before the end back to the
                // attack it is held at 1.
                const double fade = std::min(1.0, (s.to - t) / 0.3);
                loud = attack * fade;
                // The first song sounds at 220 Hz, the second at 440 Hz; where songs overlap, the
                // later one in the list wins.
                pitch = 220.0 * double(k + 1);
            }
        }
        const double tone = std::sin(2 * M_PI * pitch * t);
        for (int c = 0; c < 2; ++c) {
            // Between songs loud is 0 and only hiss of at most 6 either way remains.
            const double v = loud * (6000.0 * noise() + 9000.0 * tone) + 6.0 * noise();
            qint16 s = qint16(std::lround(std::clamp(v, -32768.0, 32767.0)));
            if (c == 0 && s == 0)
                s = 1; // hiss is never digital silence
            out[2 * f + size_t(c)] = s;
        }
    }
    return out;
}

std::vector<std::uint32_t> framesOf(const std::vector<qint16>& interleaved)
{
    std::vector<std::uint32_t> out(interleaved.size() / 2);
    for (std::size_t f = 0; f < out.size(); ++f)
        out[f] = frameAt(interleaved, f);
    return out;
}

// Any bytes after the last whole frame of 4 are dropped.
std::vector<std::uint32_t> framesOf(const QByteArray& pcm)
{
    std::vector<std::uint32_t> out(std::size_t(pcm.size()) / 4);
    for (std::size_t f = 0; f < out.size(); ++f)
        out[f] = qFromLittleEndian<std::uint32_t>(pcm.constData() + 4 * f);
    return out;
}

// Splits the recording into runs of zero frames, which get no tape position, and runs that match
// the tape frame for frame, each extended until the first difference. The search then starts
// afresh from there.
std::vector<Stretch> placeOnTape(const std::vector<std::uint32_t>& rec, const std::vector<std::uint32_t>& tapeFrames)
{
    std::vector<Stretch> out;
    std::size_t k = 0;
    while (k < rec.size()) {
        if (rec[k] == 0) {
            Stretch s{k, 0, std::nullopt};
            while (k < rec.size() && rec[k] == 0)
                ++k;
            s.length = k - s.at;
            out.push_back(s);
            continue;
        }
        const std::size_t n = std::min(Window, rec.size() - k);
        const std::boyer_moore_horspool_searcher search(rec.begin() + std::ptrdiff_t(k),
                                                        rec.begin() + std::ptrdiff_t(k + n));
        // The search covers the whole tape each time and takes the first match, so a jump
        // backwards is found as well.
        const auto found = std::search(tapeFrames.begin(), tapeFrames.end(), search);
        // A piece that is not on the tape, or a tail under 8 frames, ends the list with an entry
        // of length 0 and no position.
        if (found == tapeFrames.end() || n < 8) {
            out.push_back(Stretch{k, 0, std::nullopt});
            return out;
        }
        std::size_t t = std::size_t(found - tapeFrames.begin());
        Stretch s{k, 0, t};
        while (k < rec.size() && t < tapeFrames.size() && rec[k] == tapeFrames[t]) {
            ++k;
            ++t;
        }
        s.length = k - s.at;
        out.push_back(s);
    }
    return out;
}

std::optional<QByteArray> canonicalSamples(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 8) != "WAVEfmt " || bytes.mid(36, 4) != "data")
        return std::nullopt;
    const char* h = bytes.constData();
    if (qFromLittleEndian<quint16>(h + 20) != 1 || qFromLittleEndian<quint16>(h + 22) != 2
        || qFromLittleEndian<quint32>(h + 24) != quint32(Rate) || qFromLittleEndian<quint16>(h + 34) != 16)
        return std::nullopt;
    const quint32 size = qFromLittleEndian<quint32>(h + 40);
    // The RIFF size leaves out its own first 8 bytes: 400 bytes of samples make a file of 444 and
    // a RIFF size of 436.
    if (qint64(size) != bytes.size() - 44 || qFromLittleEndian<quint32>(h + 4) != size + 36)
        return std::nullopt;
    return bytes.mid(44);
}

bool deckFellBehind(std::size_t tapeEnd, std::size_t silence, std::size_t resumedAt)
{
    if (resumedAt == tapeEnd)
        return true;
    // With tapeEnd 1000 and silence 200, resuming at 1200 counts only under PipeWire, while
    // resuming at 1000 counts on either server.
    return silence > 0 && resumedAt == tapeEnd + silence
           && qEnvironmentVariable("SPOOLWRIGHT_SOUND_SERVER") == QLatin1String("pipewire");
}

} // namespace e2e
