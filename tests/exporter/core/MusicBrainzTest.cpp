// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/MusicBrainz.h"

#include "support/MusicBrainzFixtures.h"

#include <gtest/gtest.h>

using namespace exporter::musicbrainz;

TEST(MusicBrainz, TheTableOfContentsIsACdsForTheLengthsAsCut)
{
    struct Case {
        std::vector<double> seconds;
        const char* toc;
    };
    const Case cases[] = {
        // 150, then + round(75 x length); the lead-out after the last.
        {{180.0, 240.5, 200.2}, "1+3+46703+150+13650+31688"},
        {{1.0}, "1+1+225+150"},
        // A third of a frame goes down, two thirds up.
        {{0.004, 0.01}, "1+2+151+150+150"},
        {{}, ""},
        {std::vector<double>(100, 60.0), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tableOfContents(c.seconds), c.toc) << c.seconds.size();
    // 99 tracks are as many as a table of contents holds.
    EXPECT_TRUE(tableOfContents(std::vector<double>(99, 60.0)).startsWith("1+99+"));
}

TEST(MusicBrainz, AnswersAreReadInTheServicesShapeAndBadOnesAreRefused)
{
    const Answer a = parseReleases(fixtures::musicBrainzAnswer("toc-candidates.json"));
    ASSERT_TRUE(a.ok) << a.error.toStdString();
    ASSERT_EQ(a.releases.size(), 4u);
    const Release& vinyl = a.releases[2];
    EXPECT_EQ(vinyl.id, "11111111-1111-4111-8111-111111111111");
    EXPECT_EQ(vinyl.title, "Night Songs");
    EXPECT_EQ(vinyl.artist, "The Examples");
    EXPECT_EQ(vinyl.year(), "1987");
    EXPECT_EQ(vinyl.country, "GB");
    ASSERT_EQ(vinyl.media.size(), 2u);
    EXPECT_EQ(vinyl.media[0].format, "12\" Vinyl");
    EXPECT_EQ(vinyl.media[1].position, 2);
    ASSERT_EQ(vinyl.media[0].tracks.size(), 3u);
    const Track& noon = vinyl.media[0].tracks[1];
    EXPECT_EQ(noon.number, "A2");
    EXPECT_EQ(noon.title, "Noon");
    EXPECT_EQ(noon.lengthMs, 21000);
    EXPECT_EQ(noon.artist, "The Examples feat. A Guest") << "joined with the credit's join phrases";
    EXPECT_TRUE(vinyl.media[0].tracks[0].artist.isEmpty()) << "the release's own artist is not repeated";
    EXPECT_EQ(noon.recordingId, "r0000002-0000-4000-8000-000000000000");
    EXPECT_EQ(a.releases[3].media[0].tracks[0].lengthMs, -1) << "a null length is unknown";

    EXPECT_TRUE(parseReleases(fixtures::musicBrainzAnswer("toc-none.json")).ok);
    EXPECT_TRUE(parseReleases(fixtures::musicBrainzAnswer("toc-none.json")).releases.empty());
    const Answer single = parseReleases(fixtures::musicBrainzAnswer("release.json"));
    ASSERT_TRUE(single.ok);
    EXPECT_EQ(single.releases.size(), 1u);
    const Answer search = parseReleases(fixtures::musicBrainzAnswer("search.json"));
    ASSERT_TRUE(search.ok);
    EXPECT_EQ(search.releases.at(0).media.at(1).trackCount, 2);

    for (const QByteArray& bad : {fixtures::musicBrainzAnswer("malformed.json"), QByteArray("[1, 2]"), QByteArray(""),
                                  QByteArray("{\"something\": \"else\"}"), QByteArray("\xff\xfe{")}) {
        const Answer r = parseReleases(bad);
        EXPECT_FALSE(r.ok) << bad.constData();
        EXPECT_EQ(r.error, "MusicBrainz sent an answer that cannot be read.");
    }
    const Answer refused = parseReleases(fixtures::musicBrainzAnswer("error-503.json"));
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.contains("rate limit")) << refused.error.toStdString();
}

TEST(MusicBrainz, CandidatesAreRankedByTheirLengthsThenVinylAndCassetteFirst)
{
    const Answer a = parseReleases(fixtures::musicBrainzAnswer("toc-candidates.json"));
    const std::vector<Candidate> ranked = rank(a.releases, fixtures::kCut);
    // The sampler lacks a length and the bonus record has two tracks: neither fits.
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_EQ(ranked[0].release.id, "11111111-1111-4111-8111-111111111111") << "vinyl before the CD it ties with";
    EXPECT_EQ(ranked[0].medium, 0);
    EXPECT_EQ(ranked[0].differenceMs, 400 + 400 + 300);
    EXPECT_EQ(ranked[1].release.id, "22222222-2222-4222-8222-222222222222");
    EXPECT_EQ(ranked[2].release.title, "Day Songs");
    EXPECT_TRUE(withinTolerance(ranked[0]));
    EXPECT_FALSE(withinTolerance(ranked[2])) << "one track 10.6 s off";
    EXPECT_EQ(describe(ranked[0]), "The Examples - Night Songs (12\" Vinyl 1 of 2, 1987, GB, lengths 0:01 off in all)");

    // A record cut into one track more than it has finds nothing.
    std::vector<double> oneMore = fixtures::kCut;
    oneMore.push_back(30);
    EXPECT_TRUE(rank(a.releases, oneMore).empty());
    EXPECT_EQ(searchQuery("Night \"Songs\"", "The Examples", 3),
              "release:\"Night \\\"Songs\\\"\" AND artist:\"The Examples\" AND tracksmedium:3");
}

// Found by the fuzz target of the answers: numbers far out of the range of
// the fields they fill, which only a broken or hostile answer holds, are
// read without undefined behaviour and never make a candidate.
TEST(MusicBrainz, LengthsAndPositionsOutOfEveryRangeAreTakenAsUnknown)
{
    const Answer a = parseReleases(R"({"id": "x", "media": [
        {"position": 2147483647, "tracks": [{"length": 2.04444e+77}, {"length": 1e19},
                                            {"length": 360000001}, {"length": 359999999}]},
        {"tracks": [{"length": 180000}]}]})");
    ASSERT_TRUE(a.ok) << a.error.toStdString();
    ASSERT_EQ(a.releases.size(), 1u);
    const std::vector<Medium>& media = a.releases[0].media;
    ASSERT_EQ(media.size(), 2u);
    std::vector<qint64> lengths;
    for (const Track& t : media[0].tracks)
        lengths.push_back(t.lengthMs);
    EXPECT_EQ(lengths, (std::vector<qint64>{-1, -1, -1, 359999999})) << "up to 100 hours is a length";
    EXPECT_EQ(media[1].position, 2147483647) << "the next medium is not numbered past int's end";
    EXPECT_TRUE(rank(a.releases, {1.0, 1.0, 1.0, 1.0}).empty()) << "a medium with unknown lengths is no candidate";
}
