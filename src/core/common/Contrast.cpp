// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/Contrast.h"

#include <algorithm>
#include <cmath>

namespace common {

namespace {

// Measures how strongly two colours contrast and, where text falls short, shifts it in steps
// towards black or white. readableOn tests each candidate with contrastRatio, which compares the
// weighted, linearised channels from relativeLuminance. No state is kept between calls.
double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor mixed(const QColor& from, const QColor& to, double t)
{
    auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

} // namespace

double relativeLuminance(const QColor& c)
{
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The lighter goes on top, so argument order does not matter; white and black give 1.05 / 0.05
    // = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& wanted, const QColor& background, double least)
{
    const QColor base = wanted.toRgb();
    if (contrastRatio(base, background) >= least)
        return base;
    // Towards whichever end of the scale lies farther from the background;
    // the end itself always reads at 4.5:1 on one side or the other.
    const QColor end = contrastRatio(Qt::white, background) > contrastRatio(Qt::black, background) ? QColor(Qt::white)
                                                                                                   : QColor(Qt::black);
    // Steps of 2% keep the shift small; step 50 is `end` itself, so the loop runs out only when
    // `least` is beyond even that.
    for (int step = 1; step <= 50; ++step) {
        const QColor c = mixed(base, end, step / 50.0);
        if (contrastRatio(c, background) >= least)
            return c;
    }
    return end;
}

} // namespace common
