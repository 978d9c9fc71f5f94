// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/Helpers.h"

#include <QFile>
#include <QFileInfo>

namespace common {

QString AddBackslash(const QString& path)
{
    if (path.isEmpty())
        return QString();
    if (!path.endsWith(PathSeparator))
        return path + PathSeparator;
    return path;
}

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    // QFile happily "opens" a folder for reading on Linux; a folder is not a file.
    if (QFileInfo(path).isDir())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    file.close();
    return true;
}

QString ReplaceText(const QString& text, const QString& find, const QString& replacement, std::int32_t start,
                    std::int32_t count, std::int32_t compare)
{
    QString result = text;
    if (find.isEmpty())
        return result; // no caller passes an empty Find; searching for it would never end
    const Qt::CaseSensitivity cs = compare == 0 ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const qsizetype from = start < 1 ? 0 : qsizetype(start) - 1;
    std::int32_t made = 0;
    // When the replacement contains the search text and every search restarts
    // at `start`, the loop could run for ever; the bound stops that case.
    const bool canGrow = replacement.contains(find, cs);
    for (;;) {
        const qsizetype p = result.indexOf(find, from, cs);
        if (p < 0)
            return result;
        result = result.left(p) + replacement + result.mid(p + find.size());
        ++made;
        if (count != -1 && made >= count)
            return result;
        if (canGrow && made > text.size() + 1)
            return result;
    }
}

QString TimeString(std::int16_t secondsIn)
{
    int s = secondsIn;
    QString prefix;
    if (s >= 3600) {
        const int h = s / 3600;
        if (s % 3600 == 0)
            return QString::number(h) + QStringLiteral(":00:00");
        prefix = QString::number(h) + u':';
        s -= h * 3600;
    }
    if (s == 60)
        return prefix + QStringLiteral("1:00");
    QString text;
    if (s > 60) {
        const int m = s / 60;
        text = prefix + QString::number(m) + u':';
        s -= m * 60;
    } else {
        text = prefix.isEmpty() ? QStringLiteral("0:") : prefix + QStringLiteral("00:");
    }
    if (s <= 0)
        return text + QStringLiteral("00");
    if (s < 10)
        text += u'0';
    return text + QString::number(s);
}

} // namespace common
