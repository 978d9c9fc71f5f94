// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/TrackNames.h"

#include <QDir>
#include <QFileInfo>

namespace exporter {

namespace {

// Room left for the number, " - ", the extension and the "(NN)" of a kept-apart
// name within the 255 bytes a file name may have.
constexpr int kLongestNameBytes = 200;

bool refused(QChar c)
{
    static const QString kRefused = QStringLiteral("\\/:*?\"<>|");
    return c.unicode() < 0x20 || c.unicode() == 0x7f || kRefused.contains(c);
}

QString cutToBytes(const QString& text, int maxBytes)
{
    if (text.toUtf8().size() <= maxBytes)
        return text;
    QString out;
    int bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is one character: keep or drop both halves.
        const qsizetype len = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const int size = int(text.mid(i, len).toUtf8().size());
        if (bytes + size > maxBytes)
            break;
        out += text.mid(i, len);
        bytes += size;
        i += len - 1;
    }
    return out.trimmed();
}

} // namespace

QString cleanFileName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name)
        out += refused(c) ? QChar(u'_') : c;
    out = cutToBytes(out.trimmed(), kLongestNameBytes);
    // FAT and NTFS drop or refuse a dot at the end of a name: a folder named
    // after "Vol. 2." would not be found again under that name.
    while (out.endsWith(u'.') || out.endsWith(u' '))
        out.chop(1);
    return out;
}

QStringList trackFileNames(const QStringList& names, const QString& extension)
{
    const int width = std::max(2, int(QString::number(names.size()).size()));
    QStringList out;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const int number = int(i) + 1;
        QString name = cleanFileName(names[i]);
        if (name.isEmpty())
            name = QStringLiteral("Track %1").arg(number);
        out.append(QStringLiteral("%1 - %2.%3").arg(number, width, 10, QChar(u'0')).arg(name, extension));
    }
    return out;
}

QString freeFileName(const QString& folder, const QString& fileName, const QSet<QString>& taken)
{
    const QDir dir(folder);
    auto isFree = [&](const QString& candidate) {
        return !taken.contains(candidate.toCaseFolded()) && !QFileInfo::exists(dir.filePath(candidate));
    };
    if (isFree(fileName))
        return fileName;
    const QFileInfo info(fileName);
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    for (int n = 2;; ++n) {
        QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix);
        if (isFree(candidate))
            return candidate;
    }
}

} // namespace exporter
