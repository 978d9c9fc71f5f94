// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/ui/ExportWindow.h"
#include "exporter/ui/MusicBrainzPanel.h"

#include "support/ExporterFixtures.h"
#include "support/FixtureServer.h"
#include "support/MusicBrainzFixtures.h"
#include "support/ServiceFakes.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace exporter::musicbrainz;

namespace {

// Draws a plain 120 by 100 picture and encodes it as JPEG in memory, so no image file is needed.
// The cover question checked below quotes this size as "(120 x 100)", so the two must change
// together.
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
    // path() leaves out the query, so the answers do not depend on the parameters the client
    // sends.
    if (target.path() == "/ws/2/discid/-")
        return {200, fixtures::musicBrainzAnswer("toc-candidates.json")};
    if (target.path() == "/ws/2/release")
        return {200, fixtures::musicBrainzAnswer("search.json")};
    // The slash at the end keeps the plain search path out of this branch. Whichever release is
    // asked for, the answer is the same.
    if (target.path().startsWith("/ws/2/release/"))
        return {200, fixtures::musicBrainzAnswer("release.json")};
    if (target.path() == "/release/11111111-1111-4111-8111-111111111111/front")
        return {200, jpegBytes(), "image/jpeg"};
    // A cover asked for under another release id ends here too, as a record without a cover.
    return {404, "{}"};
}

// The window is declared last and so is destroyed first, while the message boxes, shell, server
// and folder it was given still exist.
struct LookupRig {
    QTemporaryDir temp;
    fixtures::Recording rec;
    fakes::FakeMessageBoxes msg;
    fakes::FakeShell shell;
    FixtureServer server;
    std::unique_ptr<exporter::ExportWindow> window;

    // The number of names sets the number of tracks; the default of three is what the vinyl
    // release's first record needs to fit.
    explicit LookupRig(const QStringList& names = {"Track 1", "Track 2", "Track 3"})
    {
        QDir().mkpath(temp.filePath("tmp"));
        // About 20.4 s a track, as the vinyl release's 20, 21 and 20 s were cut.
        rec = fixtures::makeRecording(temp.filePath("tmp"), "Tape 3", names, 900000);
        const exporter::PlaylistResult list = exporter::readPlaylist(rec.playlist);
        EXPECT_TRUE(list.ok);
        window = std::make_unique<exporter::ExportWindow>(list.playlist, msg, shell, temp.filePath("Music"));
        // Both services get the one server's address, and service() tells them apart by path. The
        // cache lies in the rig's own folder, so no answer kept by another test can stand in for a
        // request.
        ClientSettings s;
        s.service = server.url();
        s.coverArt = server.url();
        s.cacheFolder = temp.filePath("cache");
        s.userAgent = "test";
        window->setLookupSettings(s);
        window->show();
        server.answer = service;
    }

    // Returns whether a look-up ended, not whether it found anything; the offline test gets true
    // as well. The spy is set up before the click because the signal may come during it, and
    // wait() only counts signals that come later.
    bool click(QPushButton* button)
    {
        QSignalSpy done(window.get(), &exporter::ExportWindow::lookupFinished);
        QTest::mouseClick(button, Qt::LeftButton);
        // The limit is longer than the ten seconds the offline test allows, so a look-up of 12
        // seconds fails there on its clock, not here.
        return !done.isEmpty() || done.wait(15000);
    }
};

} // namespace

// Follows one look-up all the way: lengths to candidates, a pick to names and cover, and a save to
// the tags in the file.
TEST(MusicBrainzWindow, OneClickAndOnePickFillTheNamesAlbumArtistYearIdsAndCover)
{
    LookupRig rig;
    exporter::ExportWindow& w = *rig.window;
    w.genreEdit->setText("Folk"); // the user's own, kept
    ASSERT_TRUE(rig.click(w.musicBrainz->lookUpButton));
    // The bonus record and the sampler without lengths do not fit, nor the
    // cassette with a track 10.6 s off.
    EXPECT_EQ(w.musicBrainz->statusLabel->text(), "2 records fit these lengths; pick one, or none.");
    ASSERT_TRUE(w.musicBrainz->candidateList->isVisible());
    ASSERT_EQ(w.musicBrainz->candidateList->count(), 2);
    EXPECT_TRUE(w.musicBrainz->candidateList->item(0)->text().startsWith(
        "The Examples - Night Songs (12\" Vinyl 1 of 2, 1987, GB"))
        << w.musicBrainz->candidateList->item(0)->text().toStdString();
    EXPECT_EQ(w.albumEdit->text(), "Tape 3") << "nothing changes before a pick";

    // Queued before the pick, because the cover question can already open while click() is
    // waiting.
    rig.msg.answers = {platform::MsgAnswer::Yes};
    // The first candidate is selected without any action of the test, so the button below uses row
    // 0.
    ASSERT_EQ(w.musicBrainz->candidateList->currentRow(), 0);
    ASSERT_TRUE(rig.click(w.musicBrainz->useCandidateButton));
    // The cover question comes after the names are in.
    if (rig.msg.shown.empty()) {
        // click() returns at the first lookupFinished, which can come before the cover has
        // arrived. The event loop does not run between the check and this spy, so the next signal
        // is not missed.
        QSignalSpy more(&w, &exporter::ExportWindow::lookupFinished);
        ASSERT_TRUE(more.wait(15000));
    }
    EXPECT_EQ(w.albumEdit->text(), "Night Songs");
    EXPECT_EQ(w.albumArtistEdit->text(), "The Examples");
    EXPECT_EQ(w.yearEdit->text(), "1987");
    EXPECT_EQ(w.genreEdit->text(), "Folk");
    // Disc 1 of 2, as the chosen candidate's "1 of 2" says.
    EXPECT_EQ(w.discSpin->value(), 1);
    EXPECT_EQ(w.discCountSpin->value(), 2);
    const auto& rows = w.rows();
    EXPECT_EQ(rows[0].name, "Morning");
    EXPECT_EQ(rows[1].name, "Noon");
    EXPECT_EQ(rows[1].artist, "The Examples feat. A Guest");
    EXPECT_EQ(rows[2].position, "B1");
    // The fixture's ids are numbered like its tracks: the third row has r0000003, and the first
    // track's file is checked for r0000001 below.
    EXPECT_EQ(rows[2].musicBrainzTrackId, "r0000003-0000-4000-8000-000000000000");
    ASSERT_EQ(rig.msg.shown.size(), 1u);
    EXPECT_EQ(rig.msg.shown[0].text, "The Cover Art Archive has a front cover for this record (120 x 100). Use it?");
    EXPECT_EQ(rig.msg.shown[0].buttons, platform::MsgButtons::YesNo);
    EXPECT_EQ(w.cover().mimeType, "image/jpeg");

    // Saved with the ids; the user could still have edited anything.
    QSignalSpy finished(&w, &exporter::ExportWindow::saveFinished);
    QTest::mouseClick(w.saveButton, Qt::LeftButton);
    ASSERT_TRUE(finished.wait(30000));
    ASSERT_TRUE(finished.front().front().toBool()) << w.statusLabel->text().toStdString();
    const QString first = QDir(w.folderEdit->text()).filePath("01 - Morning.flac");
    QProcess tags;
    // The dash sends all tags to standard output as NAME=value lines. If metaflac cannot be
    // started, waitForFinished() returns false and the test stops here.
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
        return target.path() == "/ws/2/discid/-"
                   ? FixtureServer::Reply{200, fixtures::musicBrainzAnswer("toc-candidates.json")}
                   : service(target);
    };
    // The server offers the same candidates that gave two fits for three tracks, so it is the
    // window that turns them down for a recording of two.
    ASSERT_TRUE(rig.click(w.musicBrainz->lookUpButton));
    EXPECT_EQ(w.musicBrainz->statusLabel->text(),
              "No record with these 2 track lengths was found (a missed or extra break changes "
              "them). Try Search by Name.");
    EXPECT_TRUE(w.musicBrainz->searchButton->isEnabled());
    EXPECT_FALSE(w.musicBrainz->candidateList->isVisible());

    // The server gives the same search result whatever the words are, so the candidates below do
    // not prove what was asked for.
    w.albumEdit->setText("Night Songs");
    w.albumArtistEdit->setText("The Examples");
    ASSERT_TRUE(rig.click(w.musicBrainz->searchButton));
    ASSERT_EQ(w.musicBrainz->candidateList->count(), 2);
    EXPECT_EQ(w.musicBrainz->candidateList->item(0)->text(),
              "The Examples - Night Songs (12\" Vinyl, 1987, GB, 5 tracks)");
    // Declining the cover must not hold back the names.
    rig.msg.answers = {platform::MsgAnswer::No};
    ASSERT_TRUE(rig.click(w.musicBrainz->useCandidateButton));
    // As above, the first signal can come before the release itself. This wait is not checked,
    // since the name checks below fail if nothing arrives.
    if (w.rows()[0].name != "Morning") {
        QSignalSpy more(&w, &exporter::ExportWindow::lookupFinished);
        more.wait(15000);
    }
    // The release was fetched; its first medium named the two tracks in order.
    EXPECT_EQ(w.rows()[0].name, "Morning");
    EXPECT_EQ(w.rows()[1].name, "Noon");
    EXPECT_TRUE(w.musicBrainz->statusLabel->text().contains("It lists 3 tracks and the recording has 2"))
        << w.musicBrainz->statusLabel->text().toStdString();
}

TEST(MusicBrainzWindow, OfflineOrSlowSaysSoWithinTenSecondsAndChangesNothing)
{
    // Each case has a rig of its own, with an empty cache and untouched fields.
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "never answers" : "no server");
        LookupRig rig;
        exporter::ExportWindow& w = *rig.window;
        if (silent) {
            rig.server.answer = [](const QUrl&) { return FixtureServer::Reply{200, {}, "application/json", true}; };
        } else {
            // The window was given the address while the server was still open, so it now calls
            // one where nobody answers.
            rig.server.close();
        }
        w.albumEdit->setText("My Tape");
        // Started after the rig is built, so making the recording does not count towards the ten
        // seconds.
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(rig.click(w.musicBrainz->lookUpButton));
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_TRUE(w.musicBrainz->statusLabel->text().startsWith("MusicBrainz"))
            << w.musicBrainz->statusLabel->text().toStdString();
        EXPECT_EQ(w.albumEdit->text(), "My Tape");
        EXPECT_EQ(w.rows()[0].name, "Track 1");
        // Both buttons must work again, so the user can retry or save without the look-up.
        EXPECT_TRUE(w.musicBrainz->lookUpButton->isEnabled() && w.saveButton->isEnabled());
        // The failure is told in the status line only; no box interrupts the user.
        EXPECT_TRUE(rig.msg.shown.empty());
    }
}
