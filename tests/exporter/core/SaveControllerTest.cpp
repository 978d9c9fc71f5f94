// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/SaveController.h"
#include "exporter/core/OutputFormats.h"

#include "support/ExporterFixtures.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace exporter;

namespace {

struct SaveRig {
    QTemporaryDir temp;
    fixtures::Recording rec;
    SaveController save;
    std::vector<ExportProgress> steps;
    std::vector<bool> runningAtEnd;
    int jobs = 0;

    explicit SaveRig(int frames = 22050)
    {
        QDir().mkpath(temp.filePath("tmp"));
        rec = fixtures::makeRecording(temp.filePath("tmp"), "Side A", {"Intro", "Song", "Outro"}, frames);
        QObject::connect(&save, &SaveController::progress, [this](const ExportProgress& p) { steps.push_back(p); });
        QObject::connect(&save, &SaveController::finished, [this](bool) { runningAtEnd.push_back(save.running()); });
    }

    std::unique_ptr<ExportJob> job()
    {
        const PlaylistResult list = readPlaylist(rec.playlist);
        EXPECT_TRUE(list.ok);
        ExportRequest r;
        r.playlist = list.playlist;
        r.album = list.playlist.title;
        // Each save its own folder, and the recording kept for the next.
        r.folder = temp.filePath(QStringLiteral("Music/Side A %1").arg(++jobs));
        r.removeTemporaries = false;
        r.format = *formatById("flac");
        return std::make_unique<ExportJob>(r);
    }
};

} // namespace

TEST(SaveController, ReportsEveryStepOnItsOwnThreadThenTheEndAndTakesOneSaveAtATime)
{
    SaveRig rig;
    QSignalSpy finished(&rig.save, &SaveController::finished);
    ASSERT_TRUE(rig.save.start(rig.job()));
    EXPECT_TRUE(rig.save.running());
    EXPECT_FALSE(rig.save.start(rig.job())) << "a second save while one runs";
    EXPECT_FALSE(rig.save.result().ok);

    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(finished.front().front().toBool());
    EXPECT_EQ(rig.runningAtEnd, std::vector<bool>{false});
    EXPECT_TRUE(rig.save.result().ok) << rig.save.result().message.toStdString();
    EXPECT_EQ(rig.save.result().savedFiles.size(), 3);
    ASSERT_FALSE(rig.steps.empty());
    for (const ExportProgress& p : rig.steps) {
        EXPECT_GE(p.track, 1);
        EXPECT_LE(p.track, 3);
        EXPECT_EQ(p.trackCount, 3);
    }
    ASSERT_NE(rig.save.job(), nullptr);
    EXPECT_EQ(rig.save.job()->plan().size(), 3u);

    // Once ended, the next save may start; its result starts afresh.
    ASSERT_TRUE(rig.save.start(rig.job()));
    EXPECT_FALSE(rig.save.result().ok);
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(rig.save.result().ok) << rig.save.result().message.toStdString();
}

TEST(SaveController, AStopEndsTheSaveAsAFailureThatKeepsTheRecording)
{
    SaveRig rig(100000);
    // Every write waits at a gate, so the save is surely still running when
    // it is asked to stop.
    static std::atomic<bool> gateOpen;
    gateOpen = false;
    struct GatedFile : QFile {
        using QFile::QFile;
        qint64 writeData(const char* data, qint64 len) override
        {
            while (!gateOpen)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return QFile::writeData(data, len);
        }
    };
    std::unique_ptr<ExportJob> job = rig.job();
    job->openOutput = [](const QString& path, QString* error) -> std::unique_ptr<QIODevice> {
        auto f = std::make_unique<GatedFile>(path);
        if (!f->open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            *error = f->errorString();
            return nullptr;
        }
        return f;
    };
    QSignalSpy finished(&rig.save, &SaveController::finished);
    ASSERT_TRUE(rig.save.start(std::move(job)));
    rig.save.stop();
    gateOpen = true;
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_FALSE(finished.front().front().toBool());
    EXPECT_FALSE(rig.save.result().ok);
    EXPECT_TRUE(QFile::exists(rig.rec.playlist));
    for (const QString& t : rig.rec.trackFiles)
        EXPECT_TRUE(QFile::exists(t));
}
