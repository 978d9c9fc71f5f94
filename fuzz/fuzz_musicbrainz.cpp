// SPDX-License-Identifier: GPL-3.0-or-later
// The MusicBrainz web service's answers, which come from the network: read
// into releases, ranked against the lengths of the tracks just cut, and
// described for the list of candidates.
#include "FuzzCheck.h"
#include "exporter/core/MusicBrainz.h"

#include <cstdint>

namespace mb = exporter::musicbrainz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray json = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const mb::Answer answer = mb::parseReleases(json);
    FUZZ_CHECK(answer.ok == answer.error.isEmpty());
    FUZZ_CHECK(answer.ok || answer.releases.empty());

    // The recording's tracks: those of each medium as the answer gives them,
    // a second off, so that every medium is a candidate the ranking weighs
    // with the lengths the answer brought, however wild.
    for (const mb::Release& release : answer.releases) {
        (void)release.year();
        for (const mb::Medium& medium : release.media) {
            std::vector<double> seconds;
            for (const mb::Track& track : medium.tracks)
                seconds.push_back(double(track.lengthMs < 0 ? 0 : track.lengthMs) / 1000.0 + 1.0);
            (void)mb::tableOfContents(seconds);
            const std::vector<mb::Candidate> candidates = mb::rank(answer.releases, seconds);
            for (const mb::Candidate& c : candidates) {
                FUZZ_CHECK(c.medium >= 0 && std::size_t(c.medium) < c.release.media.size());
                FUZZ_CHECK(c.media().tracks.size() == seconds.size());
                FUZZ_CHECK(c.worstMs >= 0 && c.worstMs <= c.differenceMs);
                (void)mb::withinTolerance(c);
                FUZZ_CHECK(!mb::describe(c).isEmpty());
            }
        }
    }
    return 0;
}
