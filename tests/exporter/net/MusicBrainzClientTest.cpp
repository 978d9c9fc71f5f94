// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/net/MusicBrainzClient.h"

#include "support/FixtureServer.h"
#include "support/MusicBrainzFixtures.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace exporter::musicbrainz;

namespace {

// Waits on the event loop for a handler's answer.
Answer await(const std::function<void(Client::AnswerHandler)>& start, qint64* ms = nullptr)
{
    QEventLoop loop;
    Answer got;
    bool done = false;
    QElapsedTimer clock;
    clock.start();
    start([&](const Answer& a) {
        got = a;
        done = true;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec();
    EXPECT_TRUE(done) << "no answer within 30 s";
    if (ms)
        *ms = clock.elapsed();
    return got;
}

struct ClientRig {
    FixtureServer server;
    QTemporaryDir cache;
    std::unique_ptr<Client> client;

    explicit ClientRig(int timeoutMs = 8000)
    {
        ClientSettings s;
        s.service = server.url();
        s.coverArt = server.url();
        s.cacheFolder = cache.filePath("musicbrainz");
        s.timeoutMs = timeoutMs;
        s.userAgent = "Spoolwright/1.1 ( https://www.kelvane.com/spoolwright/ )";
        client = std::make_unique<Client>(s);
    }
};

} // namespace

TEST(MusicBrainz, ALookUpAsksTheServiceOnceAndTheSecondComesFromTheCache)
{
    ClientRig rig;
    rig.server.answer = [](const QUrl&) {
        return FixtureServer::Reply{200, fixtures::musicBrainzAnswer("toc-candidates.json")};
    };
    const Answer a = await([&](auto done) { rig.client->lookUpByLengths(fixtures::kCut, done); });
    ASSERT_TRUE(a.ok) << a.error.toStdString();
    EXPECT_EQ(a.releases.size(), 4u);
    ASSERT_EQ(rig.server.requests.size(), 1u);
    const QUrl sent(rig.server.requests[0].target);
    EXPECT_EQ(sent.path(), "/ws/2/discid/-");
    const QUrlQuery q(sent);
    EXPECT_EQ(q.queryItemValue("toc", QUrl::FullyDecoded), tableOfContents(fixtures::kCut));
    EXPECT_EQ(q.queryItemValue("media-format"), "all");
    EXPECT_EQ(q.queryItemValue("inc", QUrl::FullyDecoded), "artist-credits recordings");
    EXPECT_EQ(q.queryItemValue("fmt"), "json");
    EXPECT_EQ(rig.server.requests[0].userAgent, "Spoolwright/1.1 ( https://www.kelvane.com/spoolwright/ )");

    // The same lengths again: no request, the same releases.
    rig.server.close();
    const Answer again = await([&](auto done) { rig.client->lookUpByLengths(fixtures::kCut, done); });
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_EQ(again.releases.size(), 4u);
    EXPECT_EQ(rig.server.requests.size(), 1u);
    EXPECT_EQ(rig.client->requestsSent(), 1);
}

TEST(MusicBrainz, RequestsAreSpacedAtLeastASecondApart)
{
    ClientRig rig;
    rig.server.answer = [](const QUrl&) {
        return FixtureServer::Reply{200, fixtures::musicBrainzAnswer("toc-none.json")};
    };
    QEventLoop loop;
    int answered = 0;
    for (int i = 0; i < 3; ++i) {
        rig.client->lookUpByLengths({10.0 + i, 20.0}, [&](const Answer& a) {
            EXPECT_TRUE(a.ok) << a.error.toStdString();
            if (++answered == 3)
                loop.quit();
        });
    }
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(answered, 3);
    ASSERT_EQ(rig.server.requests.size(), 3u);
    for (std::size_t i = 1; i < 3; ++i)
        EXPECT_GE(rig.server.requests[i].atMs - rig.server.requests[i - 1].atMs, 950) << i;
}

TEST(MusicBrainz, FailuresGiveAOneLineReasonInTime)
{
    struct Case {
        const char* label;
        FixtureServer::Reply reply;
        const char* says;
    };
    const Case cases[] = {
        {"rate limited",
         {503, fixtures::musicBrainzAnswer("error-503.json")},
         "MusicBrainz is busy (HTTP 503); try again in a moment."},
        {"server error", {500, "oops", "text/plain"}, "MusicBrainz refused the look-up (HTTP 500)."},
        {"malformed",
         {200, fixtures::musicBrainzAnswer("malformed.json")},
         "MusicBrainz sent an answer that cannot be read."},
        {"never answers",
         {200, {}, "application/json", true},
         "MusicBrainz did not answer within 10 seconds; try again later."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClientRig rig(1500);
        rig.server.answer = [&](const QUrl&) { return c.reply; };
        qint64 ms = 0;
        const Answer a = await([&](auto done) { rig.client->lookUpByLengths(fixtures::kCut, done); }, &ms);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.error, c.says);
        EXPECT_LT(ms, 5000);
        // Nothing bad is kept: the next try asks again.
        rig.server.answer = [](const QUrl&) {
            return FixtureServer::Reply{200, fixtures::musicBrainzAnswer("toc-one.json")};
        };
        EXPECT_TRUE(await([&](auto done) { rig.client->lookUpByLengths(fixtures::kCut, done); }).ok);
    }

    // Nobody listening at the address.
    ClientRig rig;
    const QUrl gone = rig.server.url();
    rig.server.close();
    ClientSettings s = rig.client->settings();
    s.service = gone;
    Client client(s);
    const Answer a = await([&](auto done) { client.lookUpByLengths(fixtures::kCut, done); });
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, "MusicBrainz could not be reached: the connection was refused.");

    // The time-out the window uses leaves room for the pacing within 10 s.
    EXPECT_LE(defaultClientSettings(QString()).timeoutMs + defaultClientSettings(QString()).spacingMs, 10000);
    EXPECT_EQ(defaultClientSettings(QString()).service, QUrl("https://musicbrainz.org"));
}

TEST(MusicBrainz, NoMediumWithTheseLengthsIsAnEmptyAnswerAndTheTextSearchAndReleaseFollow)
{
    ClientRig rig;
    rig.server.answer = [](const QUrl& target) {
        if (target.path() == "/ws/2/discid/-")
            return FixtureServer::Reply{404, "{\"error\": \"Not Found\"}"};
        if (target.path() == "/ws/2/release")
            return FixtureServer::Reply{200, fixtures::musicBrainzAnswer("search.json")};
        if (target.path() == "/ws/2/release/11111111-1111-4111-8111-111111111111")
            return FixtureServer::Reply{200, fixtures::musicBrainzAnswer("release.json")};
        if (target.path() == "/release/11111111-1111-4111-8111-111111111111/front")
            return FixtureServer::Reply{307, {}, "text/plain", false, "/images/front.jpg"};
        if (target.path() == "/images/front.jpg")
            return FixtureServer::Reply{200, "\xff\xd8\xff\xe0 jpeg", "image/jpeg"};
        return FixtureServer::Reply{404, "{}"};
    };
    const Answer none = await([&](auto done) { rig.client->lookUpByLengths(fixtures::kCut, done); });
    EXPECT_TRUE(none.ok);
    EXPECT_TRUE(none.releases.empty());

    const Answer found = await([&](auto done) { rig.client->search("Night Songs", "The Examples", 3, done); });
    ASSERT_TRUE(found.ok) << found.error.toStdString();
    EXPECT_EQ(found.releases.size(), 2u);
    EXPECT_EQ(QUrlQuery(QUrl(rig.server.requests.back().target)).queryItemValue("query", QUrl::FullyDecoded),
              searchQuery("Night Songs", "The Examples", 3));

    const Answer release
        = await([&](auto done) { rig.client->fetchRelease("11111111-1111-4111-8111-111111111111", done); });
    ASSERT_TRUE(release.ok) << release.error.toStdString();
    EXPECT_EQ(release.releases.at(0).media.at(0).tracks.size(), 3u);

    QEventLoop loop;
    QByteArray cover;
    QString error;
    rig.client->fetchCover("11111111-1111-4111-8111-111111111111", [&](const QByteArray& d, const QString& e) {
        cover = d;
        error = e;
        loop.quit();
    });
    loop.exec();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(cover.startsWith("\xff\xd8")) << "the redirect is followed";
}
