// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/Cover.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace exporter {

namespace {

// Turns an image file or bytes in memory into a CoverImage, or into an error sentence and no
// value. loadCover checks the path and size, then passes the whole content to coverFromData, which
// checks the size again, tells the type from the bytes and decodes the picture for its dimensions.
QString tooLarge(const QString& shown, qint64 bytes)
{
    // One decimal is shown: 18350080 bytes / 1048576 reads as "17.5 MiB".
    return QStringLiteral("The cover image \"%1\" is too large (%2 MiB); it can be at most 16 MiB.")
        .arg(shown)
        .arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

} // namespace

std::optional<CoverImage> loadCover(const QString& path, QString* error)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (!info.isFile()) {
        *error = QStringLiteral("The cover image \"%1\" does not exist.").arg(shown);
        return std::nullopt;
    }
    // Checked before opening, so that an oversized file is not read into memory; exactly 16 MiB
    // still passes.
    if (info.size() > kLargestCover) {
        *error = tooLarge(shown, info.size());
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The cover image \"%1\" cannot be read: %2.").arg(shown, file.errorString());
        return std::nullopt;
    }
    return coverFromData(file.readAll(), shown, error);
}

std::optional<CoverImage> coverFromData(const QByteArray& data, const QString& shown, QString* error)
{
    // Callers with bytes in memory meet the limit only here.
    if (data.size() > kLargestCover) {
        *error = tooLarge(shown, data.size());
        return std::nullopt;
    }
    CoverImage cover;
    cover.data = data;

    // The content decides, not the name: a "cover.jpg" that is really a PNG
    // must be labelled as one, or players show nothing.
    QBuffer buffer(&cover.data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Empty when no image plugin recognises the data, which then ends in the last branch below.
    const QByteArray format = reader.format().toLower();
    if (format == "jpeg" || format == "jpg") {
        cover.mimeType = QStringLiteral("image/jpeg");
        cover.fileName = QStringLiteral("cover.jpg");
    } else if (format == "png") {
        cover.mimeType = QStringLiteral("image/png");
        cover.fileName = QStringLiteral("cover.png");
    } else {
        *error = QStringLiteral("\"%1\" is not a PNG or JPEG image.").arg(shown);
        return std::nullopt;
    }
    // Recognising the format does not prove that the picture decodes. The decoded image only
    // supplies size and alpha; cover.data keeps the original bytes.
    const QImage image = reader.read();
    if (image.isNull()) {
        *error = QStringLiteral("The cover image \"%1\" cannot be read as an image (%2).")
                     .arg(shown, reader.errorString());
        return std::nullopt;
    }
    cover.width = image.width();
    cover.height = image.height();
    // Depends on alpha alone, so a greyscale JPEG also gets 24.
    cover.depth = image.hasAlphaChannel() ? 32 : 24;
    return cover;
}

} // namespace exporter
