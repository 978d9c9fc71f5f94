// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/Contrast.h"

#include <gtest/gtest.h>

using common::contrastRatio;
using common::readableOn;

TEST(Contrast, RatiosAreTheGuidelinesOwn)
{
    // Values the guidelines' own examples and checkers give.
    struct Case {
        QColor a, b;
        double ratio;
    } const cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::white, 1.0},
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},
        {QColor(255, 0, 0), Qt::white, 4.00},
        {QColor(0, 0, 192), QColor(239, 239, 239), 10.37},
    };
    for (const Case& c : cases) {
        // The ratio is (lighter luminance + 0.05) / (darker luminance + 0.05), so black on white
        // gives 1.05 / 0.05 = 21 and a colour on itself gives 1. The tolerance is there because
        // the table is rounded to two decimals.
        EXPECT_NEAR(contrastRatio(c.a, c.b), c.ratio, 0.01) << c.a.name().toStdString();
        EXPECT_DOUBLE_EQ(contrastRatio(c.a, c.b), contrastRatio(c.b, c.a));
    }
}

TEST(Contrast, AColourThatDoesNotReadBecomesAShadeOfItselfThatDoes)
{
    // One light and one dark background, so that a shade has to go darker in some cases and
    // lighter in others. The last case puts grey on the same grey, where the ratio starts at 1;
    // grey has no hue, so the hue checks below skip it.
    const QColor light(239, 239, 239), dark(49, 54, 59);
    struct Case {
        QColor wanted, background;
    } const cases[] = {
        {QColor(255, 0, 0), light}, {QColor(255, 0, 0), dark}, {QColor(0, 192, 0), light},
        {QColor(0, 0, 192), dark},  {QColor(176, 0, 0), dark}, {QColor(128, 128, 128), QColor(128, 128, 128)},
    };
    for (const Case& c : cases) {
        const QColor shown = readableOn(c.wanted, c.background);
        EXPECT_GE(contrastRatio(shown, c.background), common::ReadableContrast) << c.wanted.name().toStdString();
        // Still the same hue: a red warns, a green marks, a blue links.
        if (c.wanted.hslSaturation() > 0) {
            EXPECT_NEAR(shown.hslHue(), c.wanted.hslHue(), 2) << shown.name().toStdString();
            // Saturation runs from 0 to 255. Without this bound a shade washed out to nearly grey
            // could still pass the hue check.
            EXPECT_GT(shown.hslSaturation(), 100) << shown.name().toStdString();
        }
    }
    // What reads already stays as it is.
    EXPECT_EQ(readableOn(QColor(0, 0, 192), light), QColor(0, 0, 192));
    EXPECT_EQ(readableOn(QColor(176, 0, 0), light), QColor(176, 0, 0));
    EXPECT_EQ(readableOn(QColor(0, 192, 0), dark), QColor(0, 192, 0));
}
