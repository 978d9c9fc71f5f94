// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/LevelMeter.h"

#include <QImage>
#include <gtest/gtest.h>

#include <vector>

using platform::LevelMeter;

namespace {

// `frames` stereo frames with the given sample on each channel.
std::vector<qint16> frames(int count, qint16 left, qint16 right)
{
    std::vector<qint16> out;
    out.reserve(size_t(count) * 2);
    for (int i = 0; i < count; ++i) {
        // Alternate the sign, as a real signal does; the magnitude counts.
        const qint16 sign = (i % 2) ? -1 : 1;
        out.push_back(qint16(left * sign));
        out.push_back(qint16(right * sign));
    }
    return out;
}

void feed(LevelMeter& meter, const std::vector<qint16>& samples)
{
    meter.addSamples(samples.data(), int(samples.size() / 2));
}

} // namespace

TEST(LevelMeter, ScaleRunsFromMinus60DbToFullScale)
{
    EXPECT_EQ(LevelMeter::positionOf(0), 0);
    EXPECT_EQ(LevelMeter::positionOf(32), 0); // about -60 dB
    EXPECT_EQ(LevelMeter::positionOf(32767), LevelMeter::FullTravel);
    EXPECT_EQ(LevelMeter::positionOf(32768), LevelMeter::FullTravel);
    EXPECT_EQ(LevelMeter::positionOf(3277), LevelMeter::positionOfDb(-20)); // a tenth of full scale
    EXPECT_EQ(LevelMeter::positionOfDb(-30), LevelMeter::FullTravel / 2);
    EXPECT_LT(LevelMeter::positionOfDb(LevelMeter::GreenFromDb), LevelMeter::positionOfDb(LevelMeter::GreenToDb));
}

TEST(LevelMeter, ReadsEveryThousandFramesRisesAtOnceAndFallsUniformly)
{
    LevelMeter meter;
    feed(meter, frames(999, 32767, 0));
    EXPECT_EQ(meter.readings(), 0);
    EXPECT_EQ(meter.level(0), 0);
    feed(meter, frames(1, 0, 0));
    EXPECT_EQ(meter.readings(), 1);
    // The loudest sample of the stretch counts, wherever it came.
    EXPECT_EQ(meter.level(0), LevelMeter::FullTravel);
    EXPECT_EQ(meter.level(1), 0);

    // Silence: down by the decay step each reading, no peak held.
    feed(meter, frames(3000, 0, 0));
    EXPECT_EQ(meter.level(0), LevelMeter::FullTravel - 3 * LevelMeter::Decay);
    // A reading above the falling bar takes over at once.
    const int louder = LevelMeter::positionOf(16384);
    feed(meter, frames(1000, 16384, 16384));
    EXPECT_EQ(meter.level(0), std::max(louder, LevelMeter::FullTravel - 4 * LevelMeter::Decay));
    EXPECT_EQ(meter.level(1), louder);
    // A slightly quieter reading, above the fallen bar, is shown as it is;
    // a much quieter one lets the bar fall by one step only.
    feed(meter, frames(1000, 16000, 16000));
    EXPECT_EQ(meter.level(1), LevelMeter::positionOf(16000));
    EXPECT_GT(LevelMeter::positionOf(16000), louder - LevelMeter::Decay);
    feed(meter, frames(1000, 1000, 1000));
    EXPECT_EQ(meter.level(1), LevelMeter::positionOf(16000) - LevelMeter::Decay);
    // It never goes below empty.
    feed(meter, frames(200000, 0, 0));
    EXPECT_EQ(meter.level(0), 0);
    EXPECT_EQ(meter.level(1), 0);

    // A stream cut into odd pieces reads the same stretches.
    LevelMeter pieces;
    for (int n : {7, 500, 493, 1000, 1})
        feed(pieces, frames(n, 1000, 1000));
    EXPECT_EQ(pieces.readings(), 2);

    feed(meter, frames(1000, 32767, 32767));
    meter.setActive(false);
    EXPECT_EQ(meter.level(0), 0);
    EXPECT_EQ(meter.level(1), 0);
}

TEST(LevelMeter, DrawsTheGreenAreaAndLightsOnlyUpToTheLevel)
{
    LevelMeter meter;
    meter.resize(284, 54);
    // Left at -9 dB, in the middle of the green area; right silent.
    feed(meter, frames(1000, qint16(32768 * 0.3548), 0));
    const QImage shot = meter.grab().toImage();

    const int left = 4 + 14;
    const int right = 284 - 4 - 6;
    auto xOf = [&](double db) { return left + LevelMeter::positionOfDb(db) * (right - left) / LevelMeter::FullTravel; };
    const int greenX = xOf(-12);
    const int redX = xOf(-1);
    // Rows through the two bars: below an 18-pixel caption, two bars of 7
    // pixels 3 apart at this height.
    const int rowL = 18 + 3;
    const int rowR = 18 + 7 + 3 + 3;

    auto isGreen = [](QColor c) { return c.green() > 60 && c.red() < c.green() / 2 && c.blue() < c.green() / 2; };
    const QColor litGreen = shot.pixelColor(greenX, rowL);
    const QColor darkGreen = shot.pixelColor(greenX, rowR);
    EXPECT_TRUE(isGreen(litGreen)) << litGreen.name().toStdString();
    EXPECT_TRUE(isGreen(darkGreen)) << darkGreen.name().toStdString();
    EXPECT_GT(litGreen.green(), darkGreen.green() + 60);
    // Past the level the left bar is dark; the red end stays dark.
    EXPECT_EQ(shot.pixelColor(redX, rowL), shot.pixelColor(redX, rowR));
    EXPECT_GT(shot.pixelColor(redX, rowL).red(), shot.pixelColor(redX, rowL).green());

    // The caption "Volume" is silver text at the top left.
    int silver = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 60; ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 150 && std::abs(c.red() - c.green()) < 12 && std::abs(c.red() - c.blue()) < 12)
                ++silver;
        }
    EXPECT_GT(silver, 20);
}
