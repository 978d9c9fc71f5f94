// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/waveform/MarkerLayout.h"

#include <algorithm>
#include <cmath>

namespace waveform {

using namespace findtracks;

namespace {

struct Group {
    double start = 0; // twips
    double end = 0;
    double clarityAfter = 0;
};

struct Span {
    double left = 0;
    double right = 0;
};

// Places one marker per group. Every marker keeps the margin to the next;
// some may still be narrower than the least width, which the caller mends.
std::vector<Span> place(const std::vector<Group>& groups, double lead, double tail, double margin, double leastWidth,
                        double minLeft, double maxRight)
{
    const size_t n = groups.size();
    std::vector<Span> spans(n);
    for (size_t k = 0; k < n; ++k)
        spans[k] = Span{std::round(groups[k].start - lead), std::round(groups[k].end + tail)};
    spans.front().left = std::max(spans.front().left, minLeft);
    spans.back().right = std::min(spans.back().right, maxRight);

    for (size_t k = 0; k + 1 < n; ++k) {
        Span& a = spans[k];
        Span& b = spans[k + 1];
        if (a.right + margin <= b.left)
            continue;
        const double silence = groups[k + 1].start - groups[k].end;
        if (silence >= margin) {
            // The room between the markers fits in the silence: what is left
            // of it goes to the tail and the lead in their own proportion.
            const double spare = silence - margin;
            const double tailShare = lead + tail > 0 ? tail / (lead + tail) : 0.5;
            a.right = std::floor(groups[k].end + spare * tailShare);
            b.left = a.right + margin;
        } else {
            // It does not: the later song keeps its start, with as much lead
            // as the silence gives, and the earlier one ends a margin before.
            b.left = std::round(std::max(groups[k].end, groups[k + 1].start - lead));
            a.right = b.left - margin;
        }
    }
    spans.front().left = std::max(spans.front().left, minLeft);
    spans.back().right = std::min(spans.back().right, maxRight);

    // A marker narrower than the least width may take up the silence next
    // to it, up to the margin before its neighbours: after it first, then
    // before it.
    for (size_t k = 0; k < n; ++k) {
        Span& m = spans[k];
        double need = leastWidth - (m.right - m.left);
        if (need <= 0)
            continue;
        const double rightLimit = k + 1 < n ? spans[k + 1].left - margin : maxRight;
        const double moreRight = std::clamp(rightLimit - m.right, 0.0, need);
        m.right += moreRight;
        need -= moreRight;
        const double leftLimit = k > 0 ? spans[k - 1].right + margin : minLeft;
        const double moreLeft = std::clamp(m.left - leftLimit, 0.0, need);
        m.left -= moreLeft;
    }
    return spans;
}

} // namespace

std::vector<MarkerExtent> layOutMarkers(const FoundSongs& found, const MarkerCanvas& canvas)
{
    std::vector<MarkerExtent> out;
    const double width = std::floor(canvas.scaleWidth);
    if (width < 2 || !(canvas.waveSeconds > 0))
        return out;
    // Markers are laid in whole twips: the left edge never at 0, the right
    // one at most at the canvas's end, each wider than the tab and a margin
    // or more from the next.
    const double minLeft = 1;
    const double maxRight = width;
    const double leastWidth = std::min(std::floor(canvas.tabWidth) + 1, maxRight - minLeft);
    const double margin = std::max(0.0, std::ceil(canvas.margin));
    const double perSecond = canvas.scaleWidth / canvas.waveSeconds;

    std::vector<Group> groups;
    if (found.music) {
        for (size_t k = 0; k < found.songs.size(); ++k) {
            const SongSpan& song = found.songs[k];
            Group g;
            // In whole twips from here on, so that the room worked out
            // between markers is exact.
            g.start = std::round(std::clamp(song.start, 0.0, canvas.waveSeconds) * perSecond);
            g.end = std::round(std::clamp(song.end, 0.0, canvas.waveSeconds) * perSecond);
            g.clarityAfter = k < found.breakClarity.size() ? found.breakClarity[k] : 0;
            groups.push_back(g);
        }
    }
    if (groups.empty()) {
        out.push_back(MarkerExtent{minLeft, maxRight - minLeft});
        return out;
    }

    for (;;) {
        const std::vector<Span> spans
            = place(groups, std::round(LeadSeconds * perSecond), std::round(TailSeconds * perSecond), margin,
                    leastWidth, minLeft, maxRight);
        int narrow = -1;
        for (size_t k = 0; k < spans.size(); ++k) {
            if (spans[k].right - spans[k].left < leastWidth) {
                narrow = int(k);
                break;
            }
        }
        if (narrow < 0 || groups.size() == 1) {
            for (const Span& s : spans)
                out.push_back(MarkerExtent{s.left, s.right - s.left});
            return out;
        }
        // Join the narrow one to the neighbour across its less clear break.
        // Joins groups join and join + 1.
        const size_t join
            = breakToJoin(size_t(narrow), groups.size(), [&](size_t i) { return groups[i].clarityAfter; });
        groups[join].end = groups[join + 1].end;
        groups[join].clarityAfter = groups[join + 1].clarityAfter;
        groups.erase(groups.begin() + std::ptrdiff_t(join) + 1);
    }
}

} // namespace waveform
