// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/waveform/WaveGraph.h"
#include "support/WavFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace waveform;

namespace {

constexpr double Mid = 1687.5; // the form's canvas: 2595 / 2 + the tab's 390

// Frames made up on demand, so a recording of any length costs nothing; it
// records every offset read.
class ScriptedFrames : public FrameSource {
public:
    explicit ScriptedFrames(std::function<unsigned char(std::int64_t)> byteAt) : byteAt_(std::move(byteAt)) {}
    void read(std::int64_t offset, unsigned char* out, int count) override
    {
        offsets.push_back(offset);
        for (int i = 0; i < count; ++i)
            out[i] = byteAt_(offset + i);
    }
    std::vector<std::int64_t> offsets;

private:
    std::function<unsigned char(std::int64_t)> byteAt_;
};

GraphInput input(std::int32_t frames, int bits, const char* mode, int zoom = 3)
{
    GraphInput in;
    in.InData = 45;
    in.LenData = frames;
    in.Nbits = bits;
    in.StMo = QString::fromLatin1(mode);
    in.ZoomFactor = zoom;
    in.W = zoom * 10000;
    in.mid = Mid;
    return in;
}

std::int64_t frameOf(std::int64_t offset, int bytesPerFrame) { return (offset - 44) / bytesPerFrame; }

} // namespace

TEST(WaveGraph, FrameYFollowsEachLayoutsFormula)
{
    struct Case {
        const char* what;
        FrameKind kind;
        std::vector<unsigned char> bytes;
        double y;
    };
    auto le = [](int l, int r) {
        return std::vector<unsigned char>{
            static_cast<unsigned char>(l & 0xff), static_cast<unsigned char>((l >> 8) & 0xff),
            static_cast<unsigned char>(r & 0xff), static_cast<unsigned char>((r >> 8) & 0xff)};
    };
    const std::vector<Case> cases = {
        {"stereo 16 silence", FrameKind::Stereo16, le(0, 0), 1688},
        {"stereo 16 both 3500 (1587.5 to even)", FrameKind::Stereo16, le(3500, 3500), 1588},
        {"stereo 16 full scale apart", FrameKind::Stereo16, le(32767, -32768), 1688},
        {"stereo 16 left only", FrameKind::Stereo16, le(35 * 100, 0), 1638},
        {"stereo 8 silence", FrameKind::Stereo8, {128, 128}, 1687},
        {"stereo 8 top and bottom", FrameKind::Stereo8, {255, 0}, 1690},
        {"stereo 8 both top", FrameKind::Stereo8, {255, 255}, 2583 - 7 * 255},
        {"mono 16 silence", FrameKind::Mono16, le(0, 0), 1688},
        {"mono 16 1700", FrameKind::Mono16, le(1700, 0), 1588},
        {"mono 16 -17 (1688.5 to even)", FrameKind::Mono16, le(-17, 0), 1688},
        {"mono 16 full scale", FrameKind::Mono16, le(32767, 0), std::nearbyint(Mid - 32767 / 17.0)},
        {"mono 8 silence", FrameKind::Mono8, {128}, 1687},
        {"mono 8 bottom", FrameKind::Mono8, {0}, 3607},
        {"mono 8 top", FrameKind::Mono8, {255}, 3607 - 15 * 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frameY(c.kind, c.bytes.data(), Mid), c.y) << c.what;

    EXPECT_EQ(frameKind("Stereo", 16), FrameKind::Stereo16);
    EXPECT_EQ(frameKind("Stereo", 8), FrameKind::Stereo8);
    EXPECT_EQ(frameKind("Mono", 16), FrameKind::Mono16);
    EXPECT_EQ(frameKind("stereo", 8), FrameKind::Mono8); // only the exact text is stereo
}

TEST(WaveGraph, OppositePhaseStereoDrawsOnTheCentreLine)
{
    // Left v, right -v, with v sweeping the whole range.
    ScriptedFrames frames([](std::int64_t offset) {
        const std::int64_t k = (offset - 44) / 4;
        const int v = std::max(int((k * 7919) % 65536) - 32768, -32767);
        const int sample = (offset - 44) % 4 < 2 ? v : -v;
        return static_cast<unsigned char>(offset % 2 == 0 ? (sample & 0xff) : ((sample >> 8) & 0xff));
    });
    const QPolygonF points = graphPoints(frames, input(100000, 16, "Stereo"));
    ASSERT_EQ(points.size(), 30000);
    for (const QPointF& p : points)
        ASSERT_LE(std::abs(p.y() - Mid), 1.0) << p.x();
}

TEST(WaveGraph, ColumnsOrFramesDependOnWhichIsMore)
{
    // 16-bit mono shows the branch: the column branch steps by the zoom.
    const int W = 30000;
    auto silence = [](std::int64_t) { return static_cast<unsigned char>(0); };

    ScriptedFrames sequential(silence);
    const QPolygonF seq = graphPoints(sequential, input(W, 16, "Mono"));
    ASSERT_EQ(seq.size(), W); // one point per frame
    EXPECT_EQ(seq[1].x(), 1);
    EXPECT_EQ(seq.back().x(), W - 1);
    for (size_t i = 0; i < sequential.offsets.size(); ++i)
        ASSERT_EQ(frameOf(sequential.offsets[i], 2), std::int64_t(i)); // in file order

    ScriptedFrames columns(silence);
    const QPolygonF col = graphPoints(columns, input(W + 1, 16, "Mono"));
    ASSERT_EQ(col.size(), 1 + 9999); // the first point, then X = 3, 6, ... 29997
    EXPECT_EQ(col[1].x(), 3);
    EXPECT_EQ(col.back().x(), 29997);

    // Fewer frames than columns spread over the width: x = floor(W / n * i).
    ScriptedFrames few(silence);
    const QPolygonF sparse = graphPoints(few, input(7, 8, "Stereo"));
    ASSERT_EQ(sparse.size(), 7);
    EXPECT_EQ(sparse[1].x(), std::floor(30000.0 / 7));
    EXPECT_EQ(sparse[6].x(), std::floor(30000.0 / 7 * 6));
}

TEST(WaveGraph, ReadsOneFramePerColumnAndNeverPastTheEnd)
{
    struct Case {
        const char* mode;
        int bits;
        int zoom;
        std::int32_t frames;
        size_t reads;
    };
    const std::vector<Case> cases = {
        {"Stereo", 16, 3, 158760000, 30000},                                    // an hour at 44.1 kHz
        {"Stereo", 8, 1, 1000003, 10000},    {"Mono", 16, 3, 158760000, 10000}, // every third column
        {"Mono", 16, 2, 30001, 10000},       {"Mono", 8, 3, 45678, 30000},
    };
    for (const Case& c : cases) {
        const int size = bytesPerFrame(frameKind(c.mode, c.bits));
        ScriptedFrames frames([](std::int64_t) { return static_cast<unsigned char>(128); });
        const QPolygonF points = graphPoints(frames, input(c.frames, c.bits, c.mode, c.zoom));
        EXPECT_EQ(frames.offsets.size(), c.reads) << c.mode << c.bits << " zoom " << c.zoom;
        const std::int64_t last = *std::max_element(frames.offsets.begin(), frames.offsets.end());
        EXPECT_LE(frameOf(last, size), c.frames - 1) << c.mode << c.bits;
        EXPECT_LE(points.back().x(), c.zoom * 10000 - 1);
    }
}

TEST(WaveGraph, FileFramesPastTheEndReadAsZero)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("short.wav");
    ASSERT_TRUE(wavfixture::writeFile(path, QByteArray("\x01\x02\x03", 3)));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    FileFrameSource source(f);
    unsigned char out[4] = {9, 9, 9, 9};
    source.read(1, out, 4);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0);
}

TEST(WaveGraph, ManyFileFramesReadTogetherEqualEachReadAlone)
{
    // Enough frames for the reads to be shared out among threads, in file
    // order as the drawing asks for them, with some past the end and one
    // before the start; a frame count that does not divide evenly.
    QTemporaryDir dir;
    const QString path = dir.filePath("long.wav");
    QByteArray bytes(3 * 1024 * 1024 + 3, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    ASSERT_TRUE(wavfixture::writeFile(path, bytes));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    FileFrameSource source(f);

    std::vector<std::int64_t> offsets{-4};
    for (std::int64_t at = 1; at < bytes.size() + 4000; at += 97)
        offsets.push_back(at);
    std::vector<unsigned char> together(offsets.size() * 4, 0xAA);
    source.readMany(offsets, together.data(), 4);

    for (size_t i = 0; i < offsets.size(); ++i) {
        unsigned char alone[4];
        source.read(offsets[i], alone, 4);
        ASSERT_TRUE(std::equal(alone, alone + 4, together.begin() + std::ptrdiff_t(4 * i)))
            << "frame " << i << " at byte " << offsets[i];
    }
    EXPECT_EQ(together[0], 0); // before the start: zero
    EXPECT_EQ(together[4], static_cast<unsigned char>(bytes[1]));
    EXPECT_EQ(together[together.size() - 1], 0); // past the end: zero
}

TEST(RetainedCanvas, KeepsItsDrawingAndGrowsWithoutLosingIt)
{
    RetainedCanvas canvas(10000, 2595);
    EXPECT_EQ(canvas.image().size(), QSize(667, 173));
    const QColor guide(200, 200, 200);

    ScriptedFrames frames([](std::int64_t) { return static_cast<unsigned char>(128); });
    GraphInput in = input(50000, 8, "Mono", 2);
    drawWave(canvas, frames, in, guide);
    EXPECT_EQ(canvas.widthTw(), 20000);
    EXPECT_EQ(canvas.image().width(), 1333);
    // Silence on the centre line (1687 twips: row 112), the upper guide 3/8 of
    // the height above it (714.375: row 47); the lower guide is off the canvas.
    EXPECT_EQ(canvas.image().pixelColor(500, 112), DrawingColour);
    EXPECT_EQ(canvas.image().pixelColor(500, 47), guide);
    EXPECT_EQ(canvas.image().pixelColor(500, 80), QColor(Qt::white));

    // A wider canvas keeps what is drawn; a second drawing goes over the first.
    canvas.setWidthTw(30000);
    EXPECT_EQ(canvas.image().pixelColor(500, 112), DrawingColour);
    EXPECT_EQ(canvas.image().pixelColor(1800, 112), QColor(Qt::white));
    canvas.drawLine(0, 1500, 30000, 1500, Qt::red);
    EXPECT_EQ(canvas.image().pixelColor(1800, 100), QColor(Qt::red));
    EXPECT_EQ(canvas.image().pixelColor(500, 112), DrawingColour);
}
