// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/CleanupPreview.h"

#include "support/ExporterFixtures.h"
#include "support/FakeCleaner.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace exporter;

namespace {

// A cleaner that repairs nothing but says it repaired clicks at the given
// frames of what it was handed.
class ClickReporter final : public SampleCleaner {
public:
    explicit ClickReporter(std::vector<qint64> clicks) : clicks_(std::move(clicks)) {}
    bool needsAnalysis() const override { return false; }
    void analyse(const double*, qint64) override {}
    void finishAnalysis() override {}
    void process(const double* in, qint64 frames, std::vector<double>& out) override
    {
        out.insert(out.end(), in, in + frames * 2);
    }
    void finish(std::vector<double>&) override {}
    const std::vector<qint64>& repairedClicks() const override { return clicks_; }

private:
    std::vector<qint64> clicks_;
};

QString trackOf(const QTemporaryDir& temp, int frames, fixtures::Audio* audio)
{
    *audio = fixtures::makeAudio(3, frames);
    const QString path = temp.filePath("Track 1.wav");
    EXPECT_TRUE(fixtures::writeWav(path, *audio));
    return path;
}

} // namespace

// The excerpt is the stretch asked for, kept inside the track; its After
// side is what the cleaner gave for those very frames, with a second of the
// track around them as context; and only the clicks inside it are counted,
// from its own start.
TEST(CleanupPreview, TheExcerptIsTheChosenStretchCleanedWithItsSurroundings)
{
    QTemporaryDir temp;
    fixtures::Audio audio;
    const QString track = trackOf(temp, 44100 * 14, &audio); // 14 s
    const struct {
        qint64 from;
        qint64 first;
        qint64 lead;
    } cases[] = {
        {0, 0, 0}, // at the start: no context before it
        {44100 * 2, 44100 * 2, 44100},
        {44100 * 13, 44100 * 4, 44100}, // too late: moved back to end with the track
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        fixtures::CleanerLog log;
        QString error;
        const auto e = makeExcerpt(track, c.from, kExcerptSeconds, fixtures::FakeCleaner::factory(&log), &error);
        ASSERT_TRUE(e) << error.toStdString();
        EXPECT_EQ(e->firstFrame, c.first);
        ASSERT_EQ(e->frames(), 441000);
        const qint64 tail = std::min<qint64>(44100, 44100 * 14 - c.first - 441000);
        EXPECT_EQ(log.processed, c.lead + 441000 + tail);
        for (qint64 i : {qint64(0), qint64(1234), e->frames() - 1}) {
            const std::size_t k = std::size_t(i * 2);
            const int s = audio.samples[std::size_t((c.first + i) * 2)];
            EXPECT_EQ(e->before[k], s / 32768.0) << i;
            EXPECT_EQ(e->after[k], s / 32768.0 * 0.5) << i;
        }
    }

    QString error;
    const auto e = makeExcerpt(
        track, 44100 * 2, kExcerptSeconds,
        [](int, int) {
            return std::make_unique<ClickReporter>(std::vector<qint64>{10, 44100 + 5, 44100 + 440999, 500000});
        },
        &error);
    ASSERT_TRUE(e) << error.toStdString();
    EXPECT_EQ(e->clicks, (std::vector<qint64>{5, 440999})) << "those in the context are not the excerpt's";
    const ExcerptPicture p = excerptPicture(*e, true, 100);
    EXPECT_EQ(p.clickColumns, (std::vector<int>{0, 99}));
    ASSERT_EQ(p.low.size(), 100u);
    EXPECT_LT(p.low[0], 0.0f);
    EXPECT_GT(p.high[0], 0.0f);

    // A short track is the whole excerpt; a cleaner that runs out of memory
    // or a missing file gives the reason, not a half excerpt.
    fixtures::Audio shortAudio;
    QTemporaryDir other;
    const QString shortTrack = trackOf(other, 30000, &shortAudio);
    const auto whole = makeExcerpt(shortTrack, 20000, kExcerptSeconds, {}, &error);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->firstFrame, 0);
    EXPECT_EQ(whole->frames(), 30000);
    EXPECT_EQ(whole->after, whole->before);
    fixtures::CleanerLog log;
    fixtures::FakeCleaner::Options failing;
    failing.failAt = 0;
    EXPECT_FALSE(makeExcerpt(shortTrack, 0, kExcerptSeconds, fixtures::FakeCleaner::factory(&log, failing), &error));
    EXPECT_EQ(error, "there was not enough memory to clean it");
    EXPECT_FALSE(makeExcerpt(other.filePath("gone.wav"), 0, kExcerptSeconds, {}, &error));
    EXPECT_TRUE(error.startsWith("the track file cannot be read")) << error.toStdString();
}

// Both sides share one position: switching changes what the next read
// gives from the same frame on, and the feed carries on to the end rather
// than starting again.
TEST(CleanupPreview, TheFeedSwitchesSidesAtTheCurrentPosition)
{
    Excerpt e;
    e.sampleRate = 44100;
    e.channels = 2;
    for (int i = 0; i < 1000; ++i) {
        e.before.push_back(i / 32768.0);
        e.before.push_back(-i / 32768.0);
        e.after.push_back((i + 2000) / 32768.0);
        e.after.push_back(-(i + 2000) / 32768.0);
    }
    ExcerptFeed feed(e);
    ASSERT_TRUE(feed.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    EXPECT_EQ(feed.size(), 4000);

    auto frameAt = [](const QByteArray& bytes, int frame) {
        return reinterpret_cast<const qint16*>(bytes.constData())[frame * 2];
    };
    feed.setSide(ExcerptFeed::Side::Before);
    QByteArray a = feed.read(401); // a frame and a bit: only whole frames come
    ASSERT_EQ(a.size(), 400);
    EXPECT_EQ(frameAt(a, 0), 0);
    EXPECT_EQ(frameAt(a, 99), 99);
    EXPECT_EQ(feed.framePosition(), 100);

    feed.setSide(ExcerptFeed::Side::After);
    QByteArray b = feed.read(400);
    EXPECT_EQ(frameAt(b, 0), 2100) << "the After side from frame 100 on";
    EXPECT_EQ(reinterpret_cast<const qint16*>(b.constData())[1], -2100);
    feed.setSide(ExcerptFeed::Side::Before);
    QByteArray c = feed.readAll();
    EXPECT_EQ(c.size(), 800 * 4);
    EXPECT_EQ(frameAt(c, 0), 200);
    EXPECT_TRUE(feed.atEnd());
    EXPECT_EQ(feed.read(400).size(), 0);
}
