// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/waveform/TrackFinder.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace waveform {

using namespace findtracks;

namespace {

int windowsFor(double seconds, double windowSeconds) { return std::max(1, int(std::lround(seconds / windowSeconds))); }

// ---------------------------------------------------------------------------
// The loudness curve, smoothed and summed up.

constexpr int LevelBins = 1001; // -1000 .. 0 tenths of a dB

int binOf(Level v) { return std::clamp(int(v) - SilentLevel, 0, LevelBins - 1); }

Level levelOf(int bin) { return Level(bin + SilentLevel); }

// Running median over 2 * half + 1 windows (fewer at the ends). The levels
// are small integers, so a histogram with a moving middle does it in one
// pass whatever the window.
std::vector<Level> runningMedian(const std::vector<Level>& in, int half)
{
    const int n = int(in.size());
    std::vector<Level> out(in.size());
    // Each level's bin, worked out once: every level enters the histogram
    // and leaves it again.
    std::vector<std::uint16_t> bins(in.size());
    std::transform(in.begin(), in.end(), bins.begin(), [](Level v) { return std::uint16_t(binOf(v)); });
    std::vector<int> hist(LevelBins, 0);
    int count = 0, middle = 0, below = 0; // below: values in bins under `middle`
    auto add = [&](int b) {
        ++hist[size_t(b)];
        ++count;
        if (b < middle)
            ++below;
    };
    auto remove = [&](int b) {
        --hist[size_t(b)];
        --count;
        if (b < middle)
            --below;
    };
    // Window i spans [i - half, i + half], cut to the curve: each step adds
    // the level entering at its right and drops the one leaving at its left.
    for (int k = 0; k < std::min(n, half); ++k)
        add(bins[size_t(k)]);
    for (int i = 0; i < n; ++i) {
        // The entering window is under n, so the sum fits an int.
        if (i + half < n)
            add(bins[size_t(i + half)]); // NOLINT(bugprone-misplaced-widening-cast)
        if (i - half - 1 >= 0)
            remove(bins[size_t(i - half - 1)]);
        const int rank = (count - 1) / 2;
        while (below > rank) {
            --middle;
            below -= hist[size_t(middle)];
        }
        while (below + hist[size_t(middle)] <= rank) {
            below += hist[size_t(middle)];
            ++middle;
        }
        out[size_t(i)] = levelOf(middle);
    }
    return out;
}

// The lowest level that the curve stays at or under for `hold` windows on
// end, within [from, to).
Level quietestHeld(const std::vector<Level>& s, int from, int to, int hold)
{
    if (to - from <= hold)
        return *std::min_element(s.begin() + from, s.begin() + to);
    // The loudest of each stretch of `hold` windows, from the loudest so far
    // within blocks of `hold` windows, forwards and backwards: a stretch
    // spans the end of one block and the start of the next, whatever the
    // hold, in three plain passes.
    const Level* level = s.data() + from;
    const int n = to - from;
    std::vector<Level> forward(static_cast<size_t>(n)), backward(static_cast<size_t>(n));
    for (int block = 0; block < n; block += hold) {
        const int end = std::min(n, block + hold);
        forward[size_t(block)] = level[block];
        for (int i = block + 1; i < end; ++i)
            forward[size_t(i)] = std::max(forward[size_t(i - 1)], level[i]);
        backward[size_t(end - 1)] = level[end - 1];
        for (int i = end - 2; i >= block; --i) {
            // i + 1 < end <= n: the sum fits an int.
            // NOLINTNEXTLINE(bugprone-misplaced-widening-cast)
            backward[size_t(i)] = std::max(backward[size_t(i + 1)], level[i]);
        }
    }
    Level lowest = 0;
    for (int i = 0; i + hold <= n; ++i)
        lowest = std::min(lowest, std::max(backward[size_t(i)], forward[size_t(i + hold - 1)]));
    return lowest;
}

struct Run {
    int a = 0; // first window
    int b = 0; // one past the last
    int length() const { return b - a; }
};

// The stretches of [from, to) where the curve lies at or under `limit`,
// with loud stretches of at most `blip` windows between two quiet ones
// counted as quiet too.
std::vector<Run> quietRuns(const std::vector<Level>& s, int from, int to, int blip, Level limit)
{
    const Level* level = s.data();
    std::vector<Run> runs;
    int i = from;
    while (i < to) {
        while (i < to && level[i] > limit)
            ++i;
        if (i == to)
            break;
        int j = i;
        while (j < to && level[j] <= limit)
            ++j;
        if (!runs.empty() && i - runs.back().b <= blip)
            runs.back().b = j;
        else
            runs.push_back(Run{i, j});
        i = j;
    }
    return runs;
}

// What the curve says about the recording as a whole.
struct Summary {
    Level music = SilentLevel; // the typical level of the music
    Level floor = SilentLevel; // the noise floor between songs
    Level threshold = 0;       // silence lies at or under this
    Level candidate = 0;       // possible breaks lie at or under this
    bool silence = false;      // the floor lies far enough under the music
};

// Level at which `share` of the counted windows lie at or under it.
Level percentile(const std::vector<int>& hist, int total, double share)
{
    const int rank = std::clamp(int(share * (total - 1)), 0, std::max(0, total - 1));
    int seen = 0;
    for (int b = 0; b < LevelBins; ++b) {
        seen += hist[size_t(b)];
        if (seen > rank)
            return levelOf(b);
    }
    return levelOf(LevelBins - 1);
}

Summary summarise(const std::vector<Level>& s, double windowSeconds)
{
    Summary out;
    const int n = int(s.size());
    std::vector<int> hist(LevelBins, 0);
    for (Level v : s)
        ++hist[size_t(binOf(v))];
    // The loud tenth of the recording is music, however much silence there
    // is around it; the music's typical level is the middle of everything
    // within 20 dB of that.
    const Level loud = percentile(hist, n, 0.9);
    std::vector<int> musicHist(LevelBins, 0);
    int musicCount = 0;
    for (int b = binOf(Level(loud - 200)); b < LevelBins; ++b) {
        musicHist[size_t(b)] = hist[size_t(b)];
        musicCount += hist[size_t(b)];
    }
    out.music = percentile(musicHist, musicCount, 0.5);

    // The floor is looked for only between the first and the last loud
    // music: the sound card's own hush before the tape starts or after it
    // stops lies far below the hiss between the songs.
    int first = 0, last = n - 1;
    const Level loudish = Level(out.music - 100);
    while (first < n && s[size_t(first)] < loudish)
        ++first;
    while (last > first && s[size_t(last)] < loudish)
        --last;
    if (first >= n) {
        first = 0;
        last = n - 1;
    }
    out.floor = quietestHeld(s, first, last + 1, windowsFor(FloorHoldSeconds, windowSeconds));

    const int range = out.music - out.floor;
    out.silence = range >= MinGapDepthDb * 10;
    const int rise = std::max(int(FloorRiseDb * 10), int(std::lround(ThresholdFraction * range)));
    out.threshold = Level(std::min<int>(out.floor + rise, 0));
    out.candidate = Level(out.floor + int(std::lround(CandidateFraction * range)));
    return out;
}

struct Break {
    Run gap;            // the silence itself
    double clarity = 0; // dB below the music, less the penalty for shortness
    bool automatic = false;
};

// The songs between `breaks` (sorted, inside [start, end)).
std::vector<Run> songsBetween(int start, int end, const std::vector<Break>& breaks)
{
    std::vector<Run> songs;
    int from = start;
    for (const Break& b : breaks) {
        songs.push_back(Run{from, b.gap.a});
        from = b.gap.b;
    }
    songs.push_back(Run{from, end});
    return songs;
}

} // namespace

// ---------------------------------------------------------------------------

FoundSongs findSongs(const std::vector<Level>& levels, double windowSeconds, int knownCount)
{
    FoundSongs found;
    const int n = int(levels.size());
    const double seconds = n * windowSeconds;
    if (n == 0 || windowSeconds <= 0) {
        found.songs.push_back(SongSpan{0, std::max(0.0, seconds)});
        found.music = false;
        return found;
    }

    const std::vector<Level> s = runningMedian(levels, windowsFor(SmoothingSeconds, windowSeconds) / 2);
    const Summary sum = summarise(s, windowSeconds);
    // Digital silence throughout, or next to it: there is nothing to find.
    if (sum.music <= -900) {
        found.songs.push_back(SongSpan{0, seconds});
        found.music = false;
        return found;
    }

    const int blip = windowsFor(BlipSeconds, windowSeconds);
    const int minGap = windowsFor(MinGapSeconds, windowSeconds);
    const int minSilentGap = windowsFor(MinSilentGapSeconds, windowSeconds);
    const Level nearFloor = Level(sum.floor + int(FloorRiseDb * 10));
    const int minTrack = windowsFor(MinTrackSeconds, windowSeconds);

    // Where the music starts and ends: the silence before the first song and
    // after the last belongs to no track.
    int start = 0, end = n;
    if (sum.silence) {
        const std::vector<Run> quiet = quietRuns(s, 0, n, blip, sum.threshold);
        if (!quiet.empty() && quiet.front().a == 0)
            start = quiet.front().b;
        if (!quiet.empty() && quiet.back().b == n)
            end = std::max(start, quiet.back().a);
        if (start >= end) {
            found.songs.push_back(SongSpan{0, seconds});
            found.music = false;
            return found;
        }
    }

    // Every dip below half way between floor and music is a possible break.
    // Its gap is where it lies near its own bottom, and its clarity is how
    // deep that bottom lies under the music, less a penalty when it is short.
    std::vector<Break> candidates;
    for (const Run& dip : quietRuns(s, start, end, blip, sum.candidate)) {
        if (dip.a <= start || dip.b >= end)
            continue;
        const Level bottom = *std::min_element(s.begin() + dip.a, s.begin() + dip.b);
        const Level edge = std::max<Level>(sum.threshold, Level(bottom + int(FloorRiseDb * 10)));
        Run gap;
        for (const Run& r : quietRuns(s, dip.a, dip.b, blip, edge))
            if (r.length() > gap.length())
                gap = r;
        Break b;
        b.gap = gap;
        const double depth = (sum.music - bottom) / 10.0;
        const double shortness = std::max(0.0, std::log2(double(minGap) / std::max(1, gap.length())));
        b.clarity = depth - ShortGapPenaltyDb * shortness;
        int silent = 0;
        for (const Run& r : quietRuns(s, gap.a, gap.b, blip, nearFloor))
            silent = std::max(silent, r.length());
        b.automatic = sum.silence && bottom <= sum.threshold && depth >= MinGapDepthDb
                      && (gap.length() >= minGap || silent >= minSilentGap);
        candidates.push_back(b);
    }

    std::vector<Break> chosen;
    if (knownCount <= 0) {
        for (const Break& b : candidates)
            if (b.automatic)
                chosen.push_back(b);
        // A "song" shorter than a track is a stray sound between two gaps,
        // or the start of the side cut off; it goes with the neighbour across
        // the less clear of its breaks.
        for (;;) {
            const std::vector<Run> songs = songsBetween(start, end, chosen);
            int shortest = -1;
            for (int k = 0; k < int(songs.size()); ++k) {
                if (songs[size_t(k)].length() < minTrack
                    && (shortest < 0 || songs[size_t(k)].length() < songs[size_t(shortest)].length()))
                    shortest = k;
            }
            if (shortest < 0 || chosen.empty())
                break;
            const size_t drop
                = breakToJoin(size_t(shortest), chosen.size() + 1, [&](size_t i) { return chosen[i].clarity; });
            chosen.erase(chosen.begin() + std::ptrdiff_t(drop));
        }
    } else {
        // The clearest breaks first; one that would leave a song shorter
        // than a track is passed over for the next.
        std::vector<size_t> order(candidates.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t x, size_t y) { return candidates[x].clarity > candidates[y].clarity; });
        for (size_t i : order) {
            if (int(chosen.size()) >= knownCount - 1)
                break;
            const Break& b = candidates[i];
            auto after = std::lower_bound(chosen.begin(), chosen.end(), b,
                                          [](const Break& x, const Break& y) { return x.gap.a < y.gap.a; });
            const int before = after == chosen.begin() ? start : std::prev(after)->gap.b;
            const int next = after == chosen.end() ? end : after->gap.a;
            if (b.gap.a - before < minTrack || next - b.gap.b < minTrack)
                continue;
            chosen.insert(after, b);
        }
    }

    for (const Run& song : songsBetween(start, end, chosen))
        found.songs.push_back(SongSpan{song.a * windowSeconds, song.b * windowSeconds});
    for (const Break& b : chosen)
        found.breakClarity.push_back(b.clarity);
    return found;
}

TrackSearch findTracksInFile(const QString& path, std::int64_t dataOffset, std::int64_t dataBytes,
                             const PcmFormat& format, int knownCount, const std::function<void(double)>& progress)
{
    TrackSearch result;
    if (!measurableFormat(format)) {
        result.error = QStringLiteral("The recording's sample format is not one this program records.");
        return result;
    }
    // Unbuffered: the pieces are large, and a second copy through the file
    // object's own buffer would only cost time.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        result.error = file.errorString();
        return result;
    }
    if (dataOffset < 0 || !file.seek(dataOffset)) {
        result.error = file.errorString();
        return result;
    }
    const std::int64_t available = std::max<std::int64_t>(0, file.size() - dataOffset);
    const std::int64_t total = std::min(std::max<std::int64_t>(0, dataBytes), available);

    LoudnessMeter meter(format);
    meter.expect(total);
    // Half a megabyte at a time: each read costs a system call, which at an
    // eighth of a megabyte was a tenth of the whole search, while a piece
    // this size is still in the processor's cache when it is measured (the
    // meter reads only half of each window, in runs).
    constexpr std::int64_t Piece = 512 << 10;
    std::vector<char> buffer(static_cast<size_t>(Piece));
    std::int64_t done = 0;
    std::int64_t reported = 0;
    while (done < total) {
        const std::int64_t want = std::min(Piece, total - done);
        const qint64 got = file.read(buffer.data(), want);
        if (got < 0) {
            result.error = file.errorString();
            return result;
        }
        if (got == 0)
            break; // the file ended sooner than it said
        meter.feed(buffer.data(), got);
        done += got;
        if (progress && (done - reported >= (32 << 20) || done == total)) {
            reported = done;
            progress(double(done) / double(total));
        }
    }
    meter.finish();
    result.found = findSongs(meter.levels(), meter.windowSeconds(), knownCount);
    return result;
}

// ---------------------------------------------------------------------------
} // namespace waveform
