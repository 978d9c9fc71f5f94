/*
 * Tests the record look-up from the inside out: functions on plain data, run on stored answers,
 * then the client, the export window and the whole program. The later three talk to a
 * FixtureServer, whose answer function maps a requested address to a reply and whose requests list
 * records what was asked. Track lengths become a table of contents, the service returns releases
 * for it, rank() keeps those that fit, and one pick fills in names, ids and cover. Answers come
 * through the event loop, so tests wait with await() or on lookupFinished.
 */
#include "exporter/ExportWindow.h"
#include "exporter/MusicBrainz.h"
#include "exporter/MusicBrainzClient.h"

#include "ExporterFixtures.h"
#include "FixtureServer.h"
#include "support/Fakes.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace exporter::musicbrainz;

namespace {

QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(SPOOLWRIGHT_SOURCE_DIR "/tests/exporter/musicbrainz/%1").arg(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// The lengths of the vinyl release in the fixtures, as a recording cut a
// little differently would measure them.
const std::vector<double> kCut = {20.4, 20.6, 20.3};

// Waits on the event loop for a handler's answer.
Answer await(const std::function<void(Client::AnswerHandler)>& start, qint64* ms = nullptr)
{
    // Turns the client's handler style into a plain return value. start receives the handler to
    // pass on; if no answer comes in 30 seconds the test is marked failed and a default Answer is
    // returned. ms, when given, receives the time the wait took.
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
    // An answer may come while start is still running, as one from the cache could. quit() before
    // exec() has no effect, so entering the loop then would wait for the time-out.
    if (!done)
        loop.exec();
    EXPECT_TRUE(done) << "no answer within 30 s";
    if (ms)
        *ms = clock.elapsed();
    return got;
}

// client is declared last and so is destroyed first, before the server and the cache folder it
// uses. The fresh folder keeps one test's answers from serving another.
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

// The parts joined by + are the first track number, the last track number, the lead-out and then
// the start of each track, counted in frames of 1/75 second.
TEST(MusicBrainz, TheTableOfContentsIsACdsForTheLengthsAsCut)
{
    struct Case {
        std::vector<double> seconds;
        const char* toc;
    };
    // In the first case 180.0 s is 13500 frames, so track 2 starts at 150 + 13500 = 13650. 240.5 s
    // is 18037.5, rounded to 18038, which puts track 3 at 31688, and 15015 more frames give the
    // lead-out, 46703. In the third case 0.3 of a frame becomes 0 and 0.75 becomes 1, so both
    // tracks start at 150 and the lead-out is 151. No tracks, or 100 of them, give an empty
    // string.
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
    const Answer a = parseReleases(fixture("toc-candidates.json"));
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
    // -1 keeps an unknown length apart from a real 0; rank() leaves out a medium that lacks a
    // length.
    EXPECT_EQ(a.releases[3].media[0].tracks[0].lengthMs, -1) << "a null length is unknown";

    // Finding nothing is a valid answer: ok stays true and the list is empty. Callers must not
    // take an empty list for a failure.
    EXPECT_TRUE(parseReleases(fixture("toc-none.json")).ok);
    EXPECT_TRUE(parseReleases(fixture("toc-none.json")).releases.empty());
    const Answer single = parseReleases(fixture("release.json"));
    ASSERT_TRUE(single.ok);
    EXPECT_EQ(single.releases.size(), 1u);
    const Answer search = parseReleases(fixture("search.json"));
    ASSERT_TRUE(search.ok);
    EXPECT_EQ(search.releases.at(0).media.at(1).trackCount, 2);

    // Besides the stored file, these are JSON of the wrong shape, an answer with no bytes at all,
    // an object without the expected keys, and bytes that are not UTF-8. They share one message,
    // so the user does not see parser details.
    for (const QByteArray& bad : {fixture("malformed.json"), QByteArray("[1, 2]"), QByteArray(""),
                                  QByteArray("{\"something\": \"else\"}"), QByteArray("\xff\xfe{")}) {
        const Answer r = parseReleases(bad);
        EXPECT_FALSE(r.ok) << bad.constData();
        EXPECT_EQ(r.error, "MusicBrainz sent an answer that cannot be read.");
    }
    // A readable error answer is treated differently: its own words about the rate limit are
    // passed on instead of the general message.
    const Answer refused = parseReleases(fixture("error-503.json"));
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.contains("rate limit")) << refused.error.toStdString();
}

TEST(MusicBrainz, CandidatesAreRankedByTheirLengthsThenVinylAndCassetteFirst)
{
    const Answer a = parseReleases(fixture("toc-candidates.json"));
    const std::vector<Candidate> ranked = rank(a.releases, kCut);
    // The sampler lacks a length and the bonus record has two tracks: neither fits.
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_EQ(ranked[0].release.id, "11111111-1111-4111-8111-111111111111") << "vinyl before the CD it ties with";
    EXPECT_EQ(ranked[0].medium, 0);
    // The record's lengths are 20, 21 and 20 s against cuts of 20.4, 20.6 and 20.3 s. The
    // differences are added as absolute values; with signs they would partly cancel, to 300 ms
    // instead of 1100.
    EXPECT_EQ(ranked[0].differenceMs, 400 + 400 + 300);
    EXPECT_EQ(ranked[1].release.id, "22222222-2222-4222-8222-222222222222");
    EXPECT_EQ(ranked[2].release.title, "Day Songs");
    EXPECT_TRUE(withinTolerance(ranked[0]));
    // rank() sorts but still returns a record that is far off; telling it apart is left to
    // withinTolerance(). The window test further down lists only two of these three.
    EXPECT_FALSE(withinTolerance(ranked[2])) << "one track 10.6 s off";
    EXPECT_EQ(describe(ranked[0]), "The Examples - Night Songs (12\" Vinyl 1 of 2, 1987, GB, lengths 0:01 off in all)");

    // A record cut into one track more than it has finds nothing.
    std::vector<double> oneMore = kCut;
    oneMore.push_back(30);
    EXPECT_TRUE(rank(a.releases, oneMore).empty());
    // Quotes inside the title are escaped with a backslash so that they do not end the quoted
    // phrase early. The number limits the hits to media with that many tracks.
    EXPECT_EQ(searchQuery("Night \"Songs\"", "The Examples", 3),
              "release:\"Night \\\"Songs\\\"\" AND artist:\"The Examples\" AND tracksmedium:3");
}

TEST(MusicBrainz, ALookUpAsksTheServiceOnceAndTheSecondComesFromTheCache)
{
    ClientRig rig;
    rig.server.answer = [](const QUrl&) { return FixtureServer::Reply{200, fixture("toc-candidates.json")}; };
    const Answer a = await([&](auto done) { rig.client->lookUpByLengths(kCut, done); });
    ASSERT_TRUE(a.ok) << a.error.toStdString();
    EXPECT_EQ(a.releases.size(), 4u);
    ASSERT_EQ(rig.server.requests.size(), 1u);
    const QUrl sent(rig.server.requests[0].target);
    EXPECT_EQ(sent.path(), "/ws/2/discid/-");
    const QUrlQuery q(sent);
    EXPECT_EQ(q.queryItemValue("toc", QUrl::FullyDecoded), tableOfContents(kCut));
    EXPECT_EQ(q.queryItemValue("media-format"), "all");
    EXPECT_EQ(q.queryItemValue("inc", QUrl::FullyDecoded), "artist-credits recordings");
    EXPECT_EQ(q.queryItemValue("fmt"), "json");
    EXPECT_EQ(rig.server.requests[0].userAgent, "Spoolwright/1.1 ( https://www.kelvane.com/spoolwright/ )");

    // The same lengths again: no request, the same releases.
    rig.server.close();
    const Answer again = await([&](auto done) { rig.client->lookUpByLengths(kCut, done); });
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_EQ(again.releases.size(), 4u);
    EXPECT_EQ(rig.server.requests.size(), 1u);
    EXPECT_EQ(rig.client->requestsSent(), 1);
}

TEST(MusicBrainz, RequestsAreSpacedAtLeastASecondApart)
{
    ClientRig rig;
    rig.server.answer = [](const QUrl&) { return FixtureServer::Reply{200, fixture("toc-none.json")}; };
    QEventLoop loop;
    int answered = 0;
    // The three lists of lengths differ, starting with 10, 11 and 12 s; equal ones could be
    // answered from the cache and would send fewer requests. They are asked for without waiting in
    // between, so the client has to queue them.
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
    // Measured where the requests arrive; the 50 ms below a full second allow for jitter in timers
    // and delivery.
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
    // The fourth value of a Reply makes the server hold back its answer. The message for that case
    // names 10 seconds although the rig waits 1.5, so the text does not follow timeoutMs.
    const Case cases[] = {
        {"rate limited", {503, fixture("error-503.json")}, "MusicBrainz is busy (HTTP 503); try again in a moment."},
        {"server error", {500, "oops", "text/plain"}, "MusicBrainz refused the look-up (HTTP 500)."},
        {"malformed", {200, fixture("malformed.json")}, "MusicBrainz sent an answer that cannot be read."},
        {"never answers", {200, {}, "application/json", true}, "MusicBrainz did not answer within 10 seconds; try again later."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClientRig rig(1500);
        rig.server.answer = [&](const QUrl&) { return c.reply; };
        qint64 ms = 0;
        const Answer a = await([&](auto done) { rig.client->lookUpByLengths(kCut, done); }, &ms);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.error, c.says);
        EXPECT_LT(ms, 5000);
        // Nothing bad is kept: the next try asks again.
        rig.server.answer = [](const QUrl&) { return FixtureServer::Reply{200, fixture("toc-one.json")}; };
        EXPECT_TRUE(await([&](auto done) { rig.client->lookUpByLengths(kCut, done); }).ok);
    }

    // Nobody listening at the address.
    ClientRig rig;
    const QUrl gone = rig.server.url();
    rig.server.close();
    ClientSettings s = rig.client->settings();
    s.service = gone;
    // Only the service address differs from the rig's settings. The cache folder is shared but
    // empty, as the rig's own client has asked nothing.
    Client client(s);
    const Answer a = await([&](auto done) { client.lookUpByLengths(kCut, done); });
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
        // For a look-up by lengths a 404 means that no medium matches, so the client reports
        // success with no releases, unlike the HTTP errors tested above.
        if (target.path() == "/ws/2/discid/-")
            return FixtureServer::Reply{404, "{\"error\": \"Not Found\"}"};
        if (target.path() == "/ws/2/release")
            return FixtureServer::Reply{200, fixture("search.json")};
        if (target.path() == "/ws/2/release/11111111-1111-4111-8111-111111111111")
            return FixtureServer::Reply{200, fixture("release.json")};
        if (target.path() == "/release/11111111-1111-4111-8111-111111111111/front")
            return FixtureServer::Reply{307, {}, "text/plain", false, "/images/front.jpg"};
        if (target.path() == "/images/front.jpg")
            return FixtureServer::Reply{200, "\xff\xd8\xff\xe0 jpeg", "image/jpeg"};
        return FixtureServer::Reply{404, "{}"};
    };
    const Answer none = await([&](auto done) { rig.client->lookUpByLengths(kCut, done); });
    EXPECT_TRUE(none.ok);
    EXPECT_TRUE(none.releases.empty());

    const Answer found = await([&](auto done) { rig.client->search("Night Songs", "The Examples", 3, done); });
    ASSERT_TRUE(found.ok) << found.error.toStdString();
    EXPECT_EQ(found.releases.size(), 2u);
    EXPECT_EQ(QUrlQuery(QUrl(rig.server.requests.back().target)).queryItemValue("query", QUrl::FullyDecoded),
              searchQuery("Night Songs", "The Examples", 3));

    const Answer release = await([&](auto done) {
        rig.client->fetchRelease("11111111-1111-4111-8111-111111111111", done);
    });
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
    // The handler has to run from this loop: a quit() called before exec() would have no effect.
    loop.exec();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(cover.startsWith("\xff\xd8")) << "the redirect is followed";
}

namespace {

// A real picture, not just the first bytes of one, because the window states its size, 120 x 100,
// in the question about the cover.
QByteArray jpegBytes()
{
    QImage image(120, 100, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// The service as the fixtures describe it: the lengths find the candidates,
// the vinyl release has a cover.
FixtureServer::Reply service(const QUrl& target)
{
    if (target.path() == "/ws/2/discid/-")
        return {200, fixture("toc-candidates.json")};
    if (target.path() == "/ws/2/release")
        return {200, fixture("search.json")};
    if (target.path().startsWith("/ws/2/release/"))
        return {200, fixture("release.json")};
    if (target.path() == "/release/11111111-1111-4111-8111-111111111111/front")
        return {200, jpegBytes(), "image/jpeg"};
    return {404, "{}"};
}

// The export window with its look-ups sent to the test server. As in ClientRig, the object under
// test comes last, so that it is destroyed before the things it was given.
struct LookupRig {
    QTemporaryDir temp;
    fixtures::Recording rec;
    fakes::FakeMessageBoxes msg;
    fakes::FakeShell shell;
    FixtureServer server;
    std::unique_ptr<exporter::ExportWindow> window;

    explicit LookupRig(const QStringList& names = {"Track 1", "Track 2", "Track 3"})
    {
        QDir().mkpath(temp.filePath("tmp"));
        // About 20.4 s a track, as the vinyl release's 20, 21 and 20 s were cut.
        rec = fixtures::makeRecording(temp.filePath("tmp"), "Tape 3", names, 900000);
        const exporter::PlaylistResult list = exporter::readPlaylist(rec.playlist);
        EXPECT_TRUE(list.ok);
        window = std::make_unique<exporter::ExportWindow>(list.playlist, msg, shell, temp.filePath("Music"));
        ClientSettings s;
        s.service = server.url();
        s.coverArt = server.url();
        s.cacheFolder = temp.filePath("cache");
        s.userAgent = "test";
        // Replaces the default settings, whose service is the public one, so the window must get
        // these before the first click on a look-up button.
        window->setLookupSettings(s);
        window->show();
        server.answer = service;
    }

    // Returns whether lookupFinished came within 15 seconds, which says nothing of success: a
    // failed look-up sends it too. The spy is made before the click to catch a signal sent at
    // once.
    bool click(QPushButton* button)
    {
        QSignalSpy done(window.get(), &exporter::ExportWindow::lookupFinished);
        QTest::mouseClick(button, Qt::LeftButton);
        return !done.isEmpty() || done.wait(15000);
    }
};

} // namespace

TEST(MusicBrainzWindow, OneClickAndOnePickFillTheNamesAlbumArtistYearIdsAndCover)
{
    LookupRig rig;
    exporter::ExportWindow& w = *rig.window;
    w.txtGenre->setText("Folk");  // the user's own, kept
    ASSERT_TRUE(rig.click(w.cmdLookUp));
    // The bonus record and the sampler without lengths do not fit, nor the
    // cassette with a track 10.6 s off.
    EXPECT_EQ(w.lblLookup->text(), "2 records fit these lengths; pick one, or none.");
    ASSERT_TRUE(w.lstCandidates->isVisible());
    ASSERT_EQ(w.lstCandidates->count(), 2);
    EXPECT_TRUE(w.lstCandidates->item(0)->text().startsWith("The Examples - Night Songs (12\" Vinyl 1 of 2, 1987, GB"))
        << w.lstCandidates->item(0)->text().toStdString();
    EXPECT_EQ(w.txtTitle->text(), "Tape 3") << "nothing changes before a pick";

    rig.msg.answers = {platform::MsgAnswer::Yes};
    ASSERT_EQ(w.lstCandidates->currentRow(), 0);
    ASSERT_TRUE(rig.click(w.cmdUseCandidate));
    // The cover question comes after the names are in.
    if (rig.msg.shown.empty()) {
        QSignalSpy more(&w, &exporter::ExportWindow::lookupFinished);
        ASSERT_TRUE(more.wait(15000));
    }
    EXPECT_EQ(w.txtTitle->text(), "Night Songs");
    EXPECT_EQ(w.txtArtist->text(), "The Examples");
    EXPECT_EQ(w.txtYear->text(), "1987");
    EXPECT_EQ(w.txtGenre->text(), "Folk");
    EXPECT_EQ(w.spnDisc->value(), 1);
    EXPECT_EQ(w.spnDiscs->value(), 2);
    const auto& rows = w.rows();
    EXPECT_EQ(rows[0].name, "Morning");
    EXPECT_EQ(rows[1].name, "Noon");
    EXPECT_EQ(rows[1].artist, "The Examples feat. A Guest");
    // The position is the record's own numbering by side, not the running number; in the saved
    // file it becomes the VINYLTRACK tag.
    EXPECT_EQ(rows[2].position, "B1");
    EXPECT_EQ(rows[2].musicBrainzTrackId, "r0000003-0000-4000-8000-000000000000");
    ASSERT_EQ(rig.msg.shown.size(), 1u);
    EXPECT_EQ(rig.msg.shown[0].text, "The Cover Art Archive has a front cover for this record (120 x 100). Use it?");
    EXPECT_EQ(rig.msg.shown[0].buttons, platform::MsgButtons::YesNo);
    EXPECT_EQ(w.cover().mimeType, "image/jpeg");

    // Saved with the ids; the user could still have edited anything.
    QSignalSpy finished(&w, &exporter::ExportWindow::saveFinished);
    QTest::mouseClick(w.cmdSave, Qt::LeftButton);
    ASSERT_TRUE(finished.wait(30000));
    ASSERT_TRUE(finished.front().front().toBool()) << w.lblStatus->text().toStdString();
    const QString first = QDir(w.txtFolder->text()).filePath("01 - Morning.flac");
    QProcess tags;
    // The tags are read back with the metaflac tool, independently of the exporter's own code, so
    // the test needs it installed; the dash sends them to standard output.
    tags.start("metaflac", {"--export-tags-to=-", first});
    ASSERT_TRUE(tags.waitForFinished(20000));
    const QString out = QString::fromUtf8(tags.readAllStandardOutput());
    EXPECT_TRUE(out.contains("MUSICBRAINZ_ALBUMID=11111111-1111-4111-8111-111111111111")) << out.toStdString();
    EXPECT_TRUE(out.contains("MUSICBRAINZ_TRACKID=r0000001-0000-4000-8000-000000000000")) << out.toStdString();
    EXPECT_TRUE(out.contains("VINYLTRACK=A1")) << out.toStdString();
}

TEST(MusicBrainzWindow, AWrongTrackCountFindsNothingAndTheNameSearchIsOffered)
{
    LookupRig rig({"One", "Two"});
    exporter::ExportWindow& w = *rig.window;
    rig.server.answer = [](const QUrl& target) {
        return target.path() == "/ws/2/discid/-" ? FixtureServer::Reply{200, fixture("toc-candidates.json")}
                                                 : service(target);
    };
    ASSERT_TRUE(rig.click(w.cmdLookUp));
    // The server still sends its candidates, but none fits two tracks of these lengths, so the
    // list stays hidden and the message points to the other search.
    EXPECT_EQ(w.lblLookup->text(), "No record with these 2 track lengths was found (a missed or extra break changes "
                                   "them). Try Search by Name.");
    EXPECT_TRUE(w.cmdSearch->isEnabled());
    EXPECT_FALSE(w.lstCandidates->isVisible());

    w.txtTitle->setText("Night Songs");
    w.txtArtist->setText("The Examples");
    ASSERT_TRUE(rig.click(w.cmdSearch));
    ASSERT_EQ(w.lstCandidates->count(), 2);
    EXPECT_EQ(w.lstCandidates->item(0)->text(), "The Examples - Night Songs (12\" Vinyl, 1987, GB, 5 tracks)");
    rig.msg.answers = {platform::MsgAnswer::No};
    ASSERT_TRUE(rig.click(w.cmdUseCandidate));
    // The names may not be there at the first signal, since the pick is followed by a fetch of the
    // release. The result of the wait is not checked: the expectations below decide.
    if (w.rows()[0].name != "Morning") {
        QSignalSpy more(&w, &exporter::ExportWindow::lookupFinished);
        more.wait(15000);
    }
    // The release was fetched; its first medium named the two tracks in order.
    EXPECT_EQ(w.rows()[0].name, "Morning");
    EXPECT_EQ(w.rows()[1].name, "Noon");
    // A difference in the count does not block the pick: the two tracks are named in order, and
    // the message tells the user about the mismatch.
    EXPECT_TRUE(w.lblLookup->text().contains("It lists 3 tracks and the recording has 2")) << w.lblLookup->text().toStdString();
}

TEST(MusicBrainzWindow, OfflineOrSlowSaysSoWithinTenSecondsAndChangesNothing)
{
    // The two cases fail in different ways: a closed server refuses the connection, a silent one
    // lasts until the time-out. The rig is built anew for each.
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "never answers" : "no server");
        LookupRig rig;
        exporter::ExportWindow& w = *rig.window;
        if (silent) {
            rig.server.answer = [](const QUrl&) { return FixtureServer::Reply{200, {}, "application/json", true}; };
        } else {
            rig.server.close();
        }
        w.txtTitle->setText("My Tape");
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(rig.click(w.cmdLookUp));
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_TRUE(w.lblLookup->text().startsWith("MusicBrainz")) << w.lblLookup->text().toStdString();
        EXPECT_EQ(w.txtTitle->text(), "My Tape");
        EXPECT_EQ(w.rows()[0].name, "Track 1");
        EXPECT_TRUE(w.cmdLookUp->isEnabled() && w.cmdSave->isEnabled());
        EXPECT_TRUE(rig.msg.shown.empty());
    }
}

namespace {

fixtures::ProgramRun runWithServer(const QStringList& args, const QString& config, const QString& cache)
{
    // The child gets a copy of this process's environment with two variables changed, so it reads
    // the test's settings and keeps its cache in a folder of the test, away from the user's own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("XDG_CACHE_HOME", cache);
    return fixtures::runOutputProgram(args, env);
}

} // namespace

TEST(MusicBrainzScript, LookupUsesTheOnlyFittingRecordAndOtherwiseSaysWhyAndKeepsThePlaylistNames)
{
    QTemporaryDir temp;
    const QString config = temp.filePath("config");
    QDir().mkpath(config + "/spoolwright");
    FixtureServer server;
    {
        // The end of the block destroys ini, which closes the file and writes it out before the
        // program reads it.
        QFile ini(config + "/spoolwright/settings.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[MusicBrainz]\nServiceAddress=" + server.url().toString().toUtf8() + "\nCoverArtAddress="
                  + server.url().toString().toUtf8() + "\n");
    }
    struct Case {
        const char* label;
        const char* fixtureName;
        const char* says;
        QStringList names;
    };
    // The program uses a record only when exactly one fits. In the other three cases the tracks
    // keep the playlist's names.
    const Case cases[] = {
        {"one fits", "toc-one.json", "Look-up: using The Examples - Night Songs", {"01 - Morning.flac", "02 - Noon.flac", "03 - Evening.flac"}},
        {"two fit", "toc-candidates.json", "Look-up: 2 records fit these lengths, so none was chosen", {"01 - Track 1.flac", "02 - Track 2.flac", "03 - Track 3.flac"}},
        {"none", "toc-none.json", "Look-up: no record with these 3 track lengths was found", {"01 - Track 1.flac", "02 - Track 2.flac", "03 - Track 3.flac"}},
        {"refused", "error-503.json", "Look-up: MusicBrainz is busy (HTTP 503)", {"01 - Track 1.flac", "02 - Track 2.flac", "03 - Track 3.flac"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString folder = temp.filePath(QStringLiteral("rec%1").arg(n));
        QDir().mkpath(folder);
        const fixtures::Recording rec = fixtures::makeRecording(folder, "Tape", {"Track 1", "Track 2", "Track 3"}, 900000);
        const QByteArray body = fixture(c.fixtureName);
        const int status = QByteArray(c.fixtureName).startsWith("error") ? 503 : 200;
        server.answer = [&](const QUrl&) { return FixtureServer::Reply{status, body}; };
        const QString library = temp.filePath(QStringLiteral("lib%1").arg(n++));
        // n has gone up by now, so the first pass uses lib0 with cache1. What matters is a new
        // cache for each pass: the lengths are the same every time, and a stored answer from one
        // case could serve the next.
        const fixtures::ProgramRun r = runWithServer({"--to", library, "--lookup", rec.playlist}, config,
                                          temp.filePath(QStringLiteral("cache%1").arg(n)));
        // A look-up that fails or finds nothing does not fail the export: the exit code is 0 in
        // each of the four cases.
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(c.says)) << r.out.toStdString();
        EXPECT_EQ(fixtures::filesIn(library), c.names);
    }
    const QUrl last(server.requests.back().target);
    EXPECT_EQ(last.path(), "/ws/2/discid/-");
    EXPECT_TRUE(QUrlQuery(last).queryItemValue("toc", QUrl::FullyDecoded).startsWith("1+3+"));
}
