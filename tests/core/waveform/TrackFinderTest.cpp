// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/waveform/TrackFinder.h"
#include "core/waveform/MarkerLayout.h"

#include "support/TrackCorpus.h"
#include "support/WavFixture.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <gtest/gtest.h>

using namespace waveform;

namespace {

// ---------------------------------------------------------------------------
// Loudness curves drawn by hand, a window (10 ms) at a time: music swings a
// few dB as notes come and go, noise stays within half a dB.

constexpr double Window = 0.01;

struct Segment {
    double seconds;
    double db;
    double swing = 0.5; // +- dB around db
};

Segment music(double seconds, double db = -18) { return {seconds, db, 5}; }
Segment noise(double seconds, double db = -55) { return {seconds, db, 0.5}; }

std::vector<Level> curve(const std::vector<Segment>& segments, std::uint64_t seed = 1)
{
    trackcorpus::Random r(seed);
    std::vector<Level> out;
    for (const Segment& s : segments) {
        const int n = int(std::lround(s.seconds / Window));
        for (int i = 0; i < n; ++i) {
            const double wobble = s.swing * (0.6 * std::sin(i * 0.13) + 0.4 * (2 * r.uniform() - 1));
            out.push_back(Level(std::lround((s.db + wobble) * 10)));
        }
    }
    return out;
}

// Seconds from the start of the curve to the end of segment `k`.
double endOf(const std::vector<Segment>& segments, size_t k)
{
    double t = 0;
    for (size_t i = 0; i <= k; ++i)
        t += segments[i].seconds;
    return t;
}

// Where the breaks between the songs found lie: the end of each song but
// the last.
std::vector<double> breaks(const FoundSongs& f)
{
    std::vector<double> out;
    for (size_t k = 0; k + 1 < f.songs.size(); ++k)
        out.push_back(f.songs[k].end);
    return out;
}

// ---------------------------------------------------------------------------
// Recordings made byte by byte.

// Samples on the 16-bit scale, in the given layout; `pad` bytes of junk
// after each frame.
QByteArray pcm(const std::vector<std::vector<int>>& frames, int bits, int pad = 0)
{
    QByteArray b;
    for (const auto& frame : frames) {
        for (int v : frame) {
            if (bits == 16) {
                char x[2];
                qToLittleEndian(qint16(std::clamp(v, -32768, 32767)), x);
                b.append(x, 2);
            } else {
                b.append(char(std::clamp(int(std::lround(v / 256.0)) + 128, 0, 255)));
            }
        }
        b.append(QByteArray(pad, '\x5A'));
    }
    return b;
}

std::vector<Level> measure(const PcmFormat& f, const QByteArray& bytes, int piece)
{
    LoudnessMeter meter(f);
    for (int i = 0; i < bytes.size(); i += piece)
        meter.feed(bytes.constData() + i, std::min<qint64>(piece, bytes.size() - i));
    meter.finish();
    return meter.levels();
}

// ---------------------------------------------------------------------------
// The rules every marker keeps, as the page's own checks see them.

void expectMarkerRules(const std::vector<MarkerExtent>& extents, const MarkerCanvas& c, const std::string& what)
{
    std::vector<Marker> markers;
    for (const MarkerExtent& e : extents)
        markers.push_back(Marker{e.left, e.width, QString()});
    for (size_t k = 0; k < extents.size(); ++k) {
        const MarkerExtent& e = extents[k];
        const int i = int(k);
        EXPECT_GT(e.width, c.tabWidth) << what << ": marker " << k << " too narrow";
        EXPECT_TRUE(OKtoMove(markers, e.left, i, c.scaleWidth, c.margin)) << what << ": left edge of " << k;
        EXPECT_TRUE(OKtoMove(markers, e.left + e.width, i, c.scaleWidth, c.margin)) << what << ": right edge of " << k;
        EXPECT_EQ(e.left, std::round(e.left)) << what << ": whole twips";
        EXPECT_EQ(e.width, std::round(e.width)) << what << ": whole twips";
        if (k > 0) {
            EXPECT_GE(e.left, extents[k - 1].left + extents[k - 1].width + c.margin) << what << ": order at " << k;
        }
    }
}

FoundSongs songs(const std::vector<std::pair<double, double>>& spans, std::vector<double> clarity = {})
{
    FoundSongs f;
    for (const auto& s : spans)
        f.songs.push_back(SongSpan{s.first, s.second});
    if (clarity.empty())
        clarity.assign(spans.size() > 0 ? spans.size() - 1 : 0, 30.0);
    f.breakClarity = clarity;
    return f;
}

} // namespace

// ---------------------------------------------------------------------------
// Measuring loudness

TEST(LoudnessMeter, EveryFormatAndAnyPieceSizeGiveTheSameLevels)
{
    // Half a second of a 440 Hz sine at a quarter of full scale on the left
    // and an eighth on the right, then half a second of silence.
    constexpr int Rate = 8000;
    std::vector<std::vector<int>> stereo, mono;
    for (int i = 0; i < Rate; ++i) {
        const double s = i < Rate / 2 ? std::sin(2 * M_PI * 440.0 * i / Rate) : 0;
        stereo.push_back({int(std::lround(8192 * s)), int(std::lround(4096 * s))});
        mono.push_back({int(std::lround(8192 * s))});
    }
    // The mean distance of a sine from its middle is 2/pi of its peak.
    const double stereoDb = 20 * std::log10((2 / M_PI) * (8192 + 4096) / 2 / 32768);
    const double monoDb = 20 * std::log10((2 / M_PI) * 8192 / 32768);

    // Half of each window is measured, in runs spread through it, so a tone
    // reads within a few tenths of a dB of its true level.
    struct Case {
        const char* name;
        int channels, bits, pad;
        double db, tolerance;
    };
    for (const Case c : {Case{"16-bit stereo", 2, 16, 0, stereoDb, 0.4}, Case{"16-bit mono", 1, 16, 0, monoDb, 0.4},
                         Case{"8-bit stereo", 2, 8, 0, stereoDb, 0.5}, Case{"8-bit mono", 1, 8, 0, monoDb, 0.5},
                         Case{"16-bit stereo, padded frames", 2, 16, 2, stereoDb, 0.4}}) {
        const PcmFormat f{c.channels, c.bits, Rate, c.channels * c.bits / 8 + c.pad};
        const QByteArray bytes = pcm(c.channels == 2 ? stereo : mono, c.bits, c.pad);
        const std::vector<Level> whole = measure(f, bytes, int(bytes.size()));
        ASSERT_EQ(whole.size(), 100u) << c.name; // 80-frame windows
        for (int i = 0; i < 50; ++i)
            ASSERT_NEAR(whole[size_t(i)] / 10.0, c.db, c.tolerance) << c.name << " window " << i;
        for (int i = 50; i < 100; ++i)
            ASSERT_EQ(whole[size_t(i)], SilentLevel) << c.name << " window " << i;
        // Pieces that cut frames and windows anywhere change nothing.
        for (int piece : {1, 3, 333, 4096})
            EXPECT_EQ(measure(f, bytes, piece), whole) << c.name << " in pieces of " << piece;
    }
}

TEST(LoudnessMeter, VectorAndPlainMeasuringAgreeExactly)
{
    // Packed 16-bit frames go through the vector code, padded ones through
    // the plain loop: on the same samples they must agree to the tenth of a
    // dB, at every window length: 48, 44.1 and 22.05 kHz windows have
    // measurers of their own, the shorter ones go through the general
    // vector code, and the full-scale frames at the end make a last, short
    // window.
    trackcorpus::Random r(5);
    for (int rate : {48000, 44100, 22050, 11025, 8000}) {
        std::vector<std::vector<int>> frames;
        for (int i = 0; i < rate / 2; ++i) {
            const double level = std::pow(10.0, -(i % 700) / 100.0); // loud to quiet, over and over
            frames.push_back({int(r.gaussian() * 9000 * level) + 300, int(r.gaussian() * 5000 * level) - 7000});
        }
        // Full scale in both directions, where the differences saturate.
        frames.push_back({-32768, 32767});
        frames.push_back({32767, -32768});
        const std::vector<Level> packed = measure(PcmFormat{2, 16, rate, 4}, pcm(frames, 16), 1 << 16);
        const std::vector<Level> padded = measure(PcmFormat{2, 16, rate, 6}, pcm(frames, 16, 2), 1 << 16);
        EXPECT_EQ(packed, padded) << rate;
        const size_t window = size_t(LoudnessMeter(PcmFormat{2, 16, rate, 4}).windowFrames());
        EXPECT_EQ(packed.size(), (frames.size() + window - 1) / window) << rate;
    }
}

TEST(LoudnessMeter, TheSoundCardsOffsetIsNotLoudness)
{
    // Hiss around an offset of 3000 measures as the same hiss around 0, and
    // a steady offset alone is silence, from the very first window after
    // loud, lopsided music.
    trackcorpus::Random r(9);
    std::vector<std::vector<int>> centred, offset;
    for (int i = 0; i < 8000; ++i) {
        const int hiss = int(std::lround(r.gaussian() * 60));
        centred.push_back({hiss});
        offset.push_back({hiss + 3000});
    }
    const PcmFormat f{1, 16, 8000, 2};
    const std::vector<Level> a = measure(f, pcm(centred, 16), 1 << 20);
    const std::vector<Level> b = measure(f, pcm(offset, 16), 1 << 20);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], 5) << i;

    std::vector<std::vector<int>> lopsided;
    for (int i = 0; i < 800; ++i)
        lopsided.push_back({i % 40 < 30 ? 20000 : -5000}); // bass-heavy, far off centre
    for (int i = 0; i < 800; ++i)
        lopsided.push_back({-1200});
    const std::vector<Level> c = measure(f, pcm(lopsided, 16), 1 << 20);
    ASSERT_EQ(c.size(), 20u);
    EXPECT_GT(c[9], -200);
    for (size_t i = 10; i < 20; ++i)
        EXPECT_EQ(c[i], SilentLevel) << i;
}

// ---------------------------------------------------------------------------
// Finding the songs in a loudness curve

TEST(FindSongs, GapRulesTellSilencesFromMusic)
{
    // Two songs around the dip under test, and a plain 3-second gap at the
    // hiss level elsewhere, so the floor is known: floor -55 dB, music
    // -18 dB, so the threshold lies a quarter of the way up, at -45.75 dB.
    struct Case {
        const char* what;
        Segment dip;
        bool gap;
    };
    const std::vector<Case> cases = {
        {"3 s of hiss", noise(3), true},
        {"1.5 s a little over the floor, under the threshold", noise(1.6, -47), true},
        {"1.2 s a little over the floor: too short for that", noise(1.2, -47), false},
        {"1 s right at the floor", noise(1.0), true},
        {"0.6 s at the floor: a pause inside a song", noise(0.6), false},
        {"5 s of a quiet passage, 14 dB down", music(5, -32), false},
        {"4 s of an audience 20 dB down", noise(4, -38), false},
        {"2 s at -43 dB: over the threshold", noise(2, -43), false},
    };
    for (const Case& c : cases) {
        const std::vector<Segment> side = {noise(2), music(30), c.dip, music(30), noise(3), music(30), noise(2)};
        const FoundSongs f = findSongs(curve(side), Window, 0);
        std::vector<double> expected;
        if (c.gap)
            expected.push_back(endOf(side, 1));
        expected.push_back(endOf(side, 3)); // the plain gap
        const std::vector<double> found = breaks(f);
        ASSERT_EQ(found.size(), expected.size()) << c.what;
        for (size_t k = 0; k < found.size(); ++k)
            EXPECT_NEAR(found[k], expected[k], 0.2) << c.what;
        EXPECT_TRUE(f.music) << c.what;
    }
}

TEST(FindSongs, ClicksInsideAGapDoNotEndIt)
{
    // A 2-second gap with crackle: single loud windows every quarter
    // second, and a burst of three together in the middle.
    std::vector<Segment> side = {noise(1), music(30), noise(2), music(30), noise(1)};
    std::vector<Level> levels = curve(side);
    const int gapStart = int(std::lround(endOf(side, 1) / Window));
    for (int i = gapStart + 10; i < gapStart + 200; i += 25)
        levels[size_t(i)] = -200;
    for (int i = gapStart + 100; i < gapStart + 103; ++i)
        levels[size_t(i)] = -150;
    const FoundSongs f = findSongs(levels, Window, 0);
    ASSERT_EQ(f.songs.size(), 2u);
    EXPECT_NEAR(f.songs[0].end, endOf(side, 1), 0.2);
    EXPECT_NEAR(f.songs[1].start, endOf(side, 2), 0.2);
}

TEST(FindSongs, SilenceBeforeAndAfterTheMusicBelongsToNoTrack)
{
    // The sound card's own hush first, then the tape's hiss; at the end the
    // tape stopped and only the hush is left. The hiss between the songs is
    // the floor, not the hush.
    const std::vector<Segment> side
        = {noise(3, -92), noise(4), music(40), noise(2.5), music(35), noise(2), music(30), noise(6), noise(20, -95)};
    const FoundSongs f = findSongs(curve(side), Window, 0);
    ASSERT_EQ(f.songs.size(), 3u);
    EXPECT_NEAR(f.songs[0].start, endOf(side, 1), 0.2);
    EXPECT_NEAR(f.songs[2].end, endOf(side, 6), 0.2);

    // Music from the first window to the last: the songs reach the ends.
    const std::vector<Segment> full = {music(30), noise(2), music(30)};
    const FoundSongs g = findSongs(curve(full), Window, 0);
    ASSERT_EQ(g.songs.size(), 2u);
    EXPECT_EQ(g.songs[0].start, 0);
    EXPECT_NEAR(g.songs[1].end, endOf(full, 2), 1e-6);
}

TEST(FindSongs, SidesWithoutGapsOrWithoutMusic)
{
    // Songs that run into each other over an audience never 20 dB under
    // the music: one song over everything.
    const std::vector<Segment> live = {music(40), noise(3, -33), music(50, -20), music(6, -30), music(40)};
    const FoundSongs f = findSongs(curve(live), Window, 0);
    ASSERT_EQ(f.songs.size(), 1u);
    EXPECT_TRUE(f.music);
    EXPECT_EQ(f.songs[0].start, 0);
    EXPECT_NEAR(f.songs[0].end, endOf(live, 4), 1e-6);

    // Nothing but digital silence: no music at all.
    const FoundSongs g = findSongs(std::vector<Level>(3000, SilentLevel), Window, 0);
    ASSERT_EQ(g.songs.size(), 1u);
    EXPECT_FALSE(g.music);
    EXPECT_NEAR(g.songs[0].end, 30, 1e-6);

    // Nothing at all.
    const FoundSongs h = findSongs({}, Window, 0);
    ASSERT_EQ(h.songs.size(), 1u);
    EXPECT_FALSE(h.music);
}

TEST(FindSongs, AStraySoundBetweenGapsJoinsTheNeighbourAcrossTheWeakerGap)
{
    // Three seconds of sound between a long deep gap and a shorter one: too
    // short for a track, it goes with the song across the shorter gap.
    const std::vector<Segment> side = {music(30), noise(4), music(3), noise(1.6, -48), music(30)};
    const FoundSongs f = findSongs(curve(side), Window, 0);
    ASSERT_EQ(f.songs.size(), 2u);
    EXPECT_NEAR(f.songs[0].end, endOf(side, 0), 0.2);
    EXPECT_NEAR(f.songs[1].start, endOf(side, 1), 0.2);
    ASSERT_EQ(f.breakClarity.size(), 1u);
}

TEST(FindSongs, AKnownCountTakesTheClearestBreaks)
{
    // Breaks of every clarity: a 3 s gap at the floor (A), a 0.8 s one at
    // the floor (B, too short for the automatic rule), 2 s of an audience
    // 17 dB over the floor (C, too loud for it) and a very quiet passage
    // (D, 22 dB down, deeper than C but not at the floor).
    const std::vector<Segment> side = {noise(2),      music(30), noise(3),    music(30), noise(0.8), music(30),
                                       noise(2, -38), music(20), {6, -40, 1}, music(20), noise(2)};
    const double a = endOf(side, 1), b = endOf(side, 3), c = endOf(side, 5), d = endOf(side, 7);
    struct Case {
        int count;
        std::vector<double> breaks;
    };
    for (const Case& k : {Case{0, {a}}, Case{1, {}}, Case{2, {a}}, Case{3, {a, b}}, Case{4, {a, b, d}},
                          Case{5, {a, b, c, d}}, Case{9, {a, b, c, d}}}) {
        const std::vector<double> found = breaks(findSongs(curve(side), Window, k.count));
        ASSERT_EQ(found.size(), k.breaks.size()) << "count " << k.count;
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR(found[i], k.breaks[i], 0.3) << "count " << k.count << " break " << i;
    }
}

TEST(FindSongs, AKnownCountLeavesNoSongShorterThanATrack)
{
    // The clearest dip lies 6 s into the music: taking it would make a
    // 6-second track, so the next clearest is taken instead.
    const std::vector<Segment> side = {noise(2), music(6), noise(4), music(30), noise(1.2), music(30), noise(2)};
    const std::vector<double> found = breaks(findSongs(curve(side), Window, 2));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0], endOf(side, 3), 0.3);
}

// ---------------------------------------------------------------------------
// Generated sides, end to end: file, songs, markers

namespace {

struct CorpusCase {
    const char* name;
    trackcorpus::Kind kind;
    std::uint64_t seed;
    int rate, channels, bits;
};

trackcorpus::SidePlan planOf(const CorpusCase& c)
{
    // Five songs of 18 to 36 s: two and a half minutes a side, made and
    // searched in well under a second.
    trackcorpus::SideOptions o;
    o.rate = c.rate;
    o.channels = c.channels;
    o.bits = c.bits;
    o.songs = 5;
    o.shortestSong = 18;
    o.longestSong = 36;
    return trackcorpus::randomSide(c.name, c.kind, c.seed, o);
}

struct Searched {
    trackcorpus::Truth truth;
    FoundSongs found;
    std::vector<MarkerExtent> markers;
    MarkerCanvas canvas;
};

Searched search(const QTemporaryDir& dir, const trackcorpus::SidePlan& plan, int knownCount)
{
    Searched s;
    const QString path = dir.filePath(QString::fromStdString(plan.name) + ".wav");
    if (!QFile::exists(path)) {
        EXPECT_TRUE(trackcorpus::writeSide(QFile::encodeName(path).toStdString(), plan));
    }
    s.truth = trackcorpus::truthOf(plan);
    const int blockAlign = plan.channels * plan.bits / 8;
    const qint64 frames = qint64(std::llround(s.truth.seconds * plan.rate));
    const TrackSearch found = findTracksInFile(path, 44, frames * blockAlign,
                                               PcmFormat{plan.channels, plan.bits, plan.rate, blockAlign}, knownCount);
    EXPECT_TRUE(found.found) << qPrintable(found.error);
    if (found.found)
        s.found = *found.found;
    s.canvas = MarkerCanvas{double(frames) / plan.rate, 30000, 1005, 50};
    s.markers = layOutMarkers(s.found, s.canvas);
    return s;
}

} // namespace

TEST(FindTracks, GeneratedSidesUnderHissHumAndCrackle)
{
    // Sides of every kind of noise and every format the recorder makes,
    // with fades, quiet passages, pauses inside songs and gaps of 1 to 4 s.
    const std::vector<CorpusCase> corpus = {
        {"cassette", trackcorpus::Kind::Cassette, 11, 8000, 2, 16},
        {"hiss and hum, 8-bit mono", trackcorpus::Kind::NoisyCassette, 12, 11025, 1, 8},
        {"record crackle", trackcorpus::Kind::Record, 13, 8000, 2, 16},
        {"worn record, 8-bit", trackcorpus::Kind::WornRecord, 14, 8000, 2, 8},
        {"clean, mono", trackcorpus::Kind::Clean, 15, 8000, 1, 16},
    };
    QTemporaryDir dir;
    int fades = 0, quiet = 0, pauses = 0, shortGaps = 0;
    for (const CorpusCase& c : corpus) {
        const trackcorpus::SidePlan plan = planOf(c);
        for (const trackcorpus::Song& s : plan.songs) {
            fades += s.fadeOut > 0;
            quiet += s.quietSeconds > 0;
            pauses += s.restSeconds > 0;
        }
        for (double g : plan.gaps)
            shortGaps += g < 1.5;
        for (int count : {0, int(plan.songs.size())}) {
            const Searched s = search(dir, plan, count);
            const trackcorpus::Score score
                = trackcorpus::scoreMarkers(s.truth, s.markers, s.canvas.waveSeconds, s.canvas.scaleWidth);
            const std::string what = std::string(c.name) + (count ? ", count given" : "");
            EXPECT_EQ(s.markers.size(), plan.songs.size()) << what;
            EXPECT_EQ(score.gapsFound, score.gaps) << what;
            EXPECT_EQ(score.breaksRight, score.breaks) << what;
            expectMarkerRules(s.markers, s.canvas, what);
            // Each marker starts a little before its music, and one whose
            // song stops without a fade ends after it.
            auto seconds = [&](double twips) { return twips / s.canvas.scaleWidth * s.canvas.waveSeconds; };
            for (size_t k = 0; k < std::min(s.markers.size(), s.truth.songs.size()); ++k) {
                const double left = seconds(s.markers[k].left), right = seconds(s.markers[k].left + s.markers[k].width);
                EXPECT_LE(left, s.truth.songs[k].start + 0.01) << what << " song " << k;
                EXPECT_GE(left, s.truth.songs[k].start - 0.6) << what << " song " << k;
                if (plan.songs[k].fadeOut == 0) {
                    EXPECT_GE(right, s.truth.songs[k].end) << what << " song " << k;
                }
            }
        }
    }
    // The corpus does hold what it is meant to test.
    EXPECT_GE(fades, 5);
    EXPECT_GE(quiet, 5);
    EXPECT_GE(pauses, 3);
    EXPECT_GE(shortGaps, 2);
}

TEST(FindTracks, ALiveSideIsOneTrack)
{
    QTemporaryDir dir;
    const trackcorpus::SidePlan plan = planOf({"live", trackcorpus::Kind::Live, 16, 8000, 2, 16});
    const Searched s = search(dir, plan, 0);
    ASSERT_EQ(s.markers.size(), 1u);
    EXPECT_TRUE(s.found.music);
    expectMarkerRules(s.markers, s.canvas, "live");
}

TEST(FindTracks, FileProblemsAreReportedNotGuessed)
{
    QTemporaryDir dir;
    const PcmFormat stereo{2, 16, 8000, 4};
    TrackSearch missing = findTracksInFile(dir.filePath("nothing.wav"), 44, 1000, stereo, 0);
    EXPECT_FALSE(missing.found);
    EXPECT_FALSE(missing.error.isEmpty());

    const QString path = dir.filePath("short.wav");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The header promises ten seconds; the file holds one.
    std::vector<std::vector<int>> second(8000, std::vector<int>{1000, -1000});
    wavfixture::Header h;
    h.rate = 8000;
    h.dataBytes = 10 * 8000 * 4;
    h.riffBytes = 36 + h.dataBytes;
    f.write(wavfixture::wav(h, pcm(second, 16)));
    f.close();

    for (const PcmFormat bad :
         {PcmFormat{2, 24, 8000, 6}, PcmFormat{0, 16, 8000, 4}, PcmFormat{2, 16, 0, 4}, PcmFormat{2, 16, 8000, 3}}) {
        const TrackSearch r = findTracksInFile(path, 44, 10 * 8000 * 4, bad, 0);
        EXPECT_FALSE(r.found) << bad.channels << " " << bad.bitsPerSample << " " << bad.sampleRate;
        EXPECT_FALSE(r.error.isEmpty());
    }

    std::vector<double> progress;
    const TrackSearch r
        = findTracksInFile(path, 44, 10 * 8000 * 4, stereo, 0, [&](double done) { progress.push_back(done); });
    ASSERT_TRUE(r.found);
    ASSERT_EQ(r.found->songs.size(), 1u);
    EXPECT_NEAR(r.found->songs[0].end, 1.0, 1e-6); // what the file holds
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
}

// ---------------------------------------------------------------------------
// Laying songs out as markers

TEST(LayOutMarkers, PadsMarginsAndCanvasEnds)
{
    // 300 seconds on 30000 twips: 100 twips a second, so the lead is 30 and
    // the tail 60 twips; margin 50, markers wider than 1005.
    const MarkerCanvas canvas{300, 30000, 1005, 50};
    struct Case {
        const char* what;
        FoundSongs found;
        std::vector<std::pair<double, double>> markers; // left, right
    };
    const std::vector<Case> cases = {
        {"room for the whole lead and tail", songs({{10, 60}, {63, 120}}), {{970, 6060}, {6270, 12060}}},
        {"the margin fits the silence: tail and lead share the rest",
         songs({{10, 60}, {60.8, 120}}),
         {{970, 6020}, {6070, 12060}}},
        {"the silence is narrower than the margin: the later song keeps its start",
         songs({{10, 60}, {60.3, 120}}),
         {{970, 5950}, {6000, 12060}}},
        {"music from the start and to the end", songs({{0, 150}, {155, 300}}), {{1, 15060}, {15470, 30000}}},
        {"a song too short to be a marker widens into the silence",
         songs({{10, 60}, {70, 76}, {90, 150}}),
         {{970, 6060}, {6970, 7976}, {8970, 15060}}},
        {"one with no room to widen joins the neighbour across the weaker break",
         songs({{10, 60}, {62, 65}, {70, 120}}, {30, 20}),
         {{970, 6060}, {6170, 12060}}},
        {"or the one before, when that break is the weaker",
         songs({{10, 60}, {62, 65}, {70, 120}}, {20, 30}),
         {{970, 6560}, {6970, 12060}}},
    };
    for (const Case& c : cases) {
        const std::vector<MarkerExtent> got = layOutMarkers(c.found, canvas);
        ASSERT_EQ(got.size(), c.markers.size()) << c.what;
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].left, c.markers[k].first) << c.what << " marker " << k;
            EXPECT_EQ(got[k].left + got[k].width, c.markers[k].second) << c.what << " marker " << k;
        }
        expectMarkerRules(got, canvas, c.what);
    }

    // Nothing but silence: one marker over the whole canvas.
    FoundSongs silence = songs({{0, 300}});
    silence.music = false;
    const std::vector<MarkerExtent> one = layOutMarkers(silence, canvas);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].left, 1);
    EXPECT_EQ(one[0].width, 29999);

    // No canvas, no markers.
    EXPECT_TRUE(layOutMarkers(songs({{0, 10}}), MarkerCanvas{0, 30000, 1005, 50}).empty());
    EXPECT_TRUE(layOutMarkers(songs({{0, 10}}), MarkerCanvas{300, 0, 1005, 50}).empty());
}

TEST(LayOutMarkers, AnySongsOnAnyCanvasKeepEveryRule)
{
    // Songs of every length on recordings of every length, more than the
    // canvas can hold among them: whatever is joined, every marker keeps
    // every rule and the markers run left to right.
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        trackcorpus::Random r(seed);
        MarkerCanvas canvas;
        canvas.waveSeconds = r.uniform(30, 3 * 3600);
        canvas.scaleWidth = 10000 * (1 + r.below(3));
        canvas.tabWidth = r.chance(0.5) ? 1005 : 995;
        canvas.margin = 50;
        FoundSongs f;
        double t = r.uniform(0, 5);
        const int n = 1 + r.below(45);
        for (int k = 0; k < n && t < canvas.waveSeconds; ++k) {
            const double end = std::min(canvas.waveSeconds, t + r.uniform(1, canvas.waveSeconds / 8));
            f.songs.push_back(SongSpan{t, end});
            t = end + r.uniform(0, 5);
            f.breakClarity.push_back(r.uniform(5, 60));
        }
        f.breakClarity.resize(f.songs.size() - 1);
        const std::vector<MarkerExtent> got = layOutMarkers(f, canvas);
        ASSERT_FALSE(got.empty()) << seed;
        EXPECT_LE(got.size(), f.songs.size()) << seed;
        expectMarkerRules(got, canvas, "seed " + std::to_string(seed));
        EXPECT_LE(got.back().left + got.back().width, canvas.scaleWidth) << seed;
    }
}
