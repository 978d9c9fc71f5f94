// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/Numeric.h"

#include <limits>

namespace common {

namespace {

// Rounds half to even and saturates at the type's bounds; NaN gives 0.
template <typename T>
T saturatingRound(double value)
{
    const double r = roundHalfEven(value);
    if (std::isnan(r))
        return 0;
    if (r > std::numeric_limits<T>::max())
        return std::numeric_limits<T>::max();
    if (r < std::numeric_limits<T>::min())
        return std::numeric_limits<T>::min();
    return static_cast<T>(r);
}

} // namespace

std::int16_t toInt16(double value) { return saturatingRound<std::int16_t>(value); }

std::int32_t toInt32(double value) { return saturatingRound<std::int32_t>(value); }

namespace {

// Length of the numeric prefix starting at `pos`: sign, digits, one ".",
// digits, and an exponent only when it is complete.
int numericPrefixLength(const QString& t, int pos)
{
    int i = pos;
    const int n = int(t.size());
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    int digits = 0;
    while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < n && t[i] == u'.') {
        ++i;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        int j = i + 1;
        if (j < n && (t[j] == u'+' || t[j] == u'-'))
            ++j;
        int expDigits = 0;
        while (j < n && t[j].isDigit() && t[j].unicode() < 128) {
            ++j;
            ++expDigits;
        }
        if (expDigits > 0)
            i = j;
    }
    return i - pos;
}

} // namespace

double leadingNumber(const QString& text)
{
    int pos = 0;
    while (pos < text.size() && (text[pos] == u' ' || text[pos] == u'\t'))
        ++pos;
    const int len = numericPrefixLength(text, pos);
    if (len == 0)
        return 0.0;
    bool ok = false;
    const double v = text.mid(pos, len).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

std::optional<double> parseNumber(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const int len = numericPrefixLength(t, 0);
    if (len != t.size())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace common
