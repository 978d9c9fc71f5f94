// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// The album's front cover: an image file chosen by the user, embedded in every
// file that can hold a picture and saved beside them as "cover.jpg" or
// "cover.png".
namespace exporter {

struct CoverImage {
    QByteArray data;  // the file as it is: never re-encoded, so nothing is lost
    QString mimeType; // "image/jpeg" or "image/png"
    QString fileName; // "cover.jpg" or "cover.png"
    int width = 0;
    int height = 0;
    int depth = 0; // bits per pixel

    bool isEmpty() const { return data.isEmpty(); }
};

// A FLAC picture block has a 24-bit length, and no player wants more.
inline constexpr qint64 kLargestCover = qint64(16) * 1024 * 1024;

// Reads and checks an image file: PNG or JPEG by its content (not its name),
// within kLargestCover, and readable as an image. On failure, `error` gets a
// sentence for the user naming the file.
std::optional<CoverImage> loadCover(const QString& path, QString* error);

// The same check for an image already in memory (a download); `shown` names
// it in the message.
std::optional<CoverImage> coverFromData(const QByteArray& data, const QString& shown, QString* error);

} // namespace exporter
