// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "support/Printing.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <cstdint>
#include <vector>

// Small WAV files made byte by byte, so each test shows the one thing about
// its header that matters. With no extra bytes and no sizes given, the
// header is the plain 44-byte one.
namespace wavfixture {

inline void put16(QByteArray& b, int v)
{
    char c[2];
    qToLittleEndian<qint16>(qint16(v), c);
    b.append(c, 2);
}

inline void put32(QByteArray& b, std::int64_t v)
{
    char c[4];
    qToLittleEndian<quint32>(quint32(v), c);
    b.append(c, 4);
}

struct Header {
    int channels = 2;
    int rate = 44100;
    int blockAlign = 4;
    int bits = 16;
    std::int64_t dataBytes = -1; // -1: the length of the samples
    QByteArray fmtExtra;         // bytes after the 16 format bytes
    QByteArray beforeData;       // bytes between the format fields and "data"
    std::int64_t riffBytes = -1; // -1: the length of all after the RIFF size;
                                 // a recording cut short still claims its whole length
};

// "RIFF" size "WAVE" "fmt " size, the fields, the extras, "data" size, samples.
inline QByteArray wav(const Header& h, const QByteArray& samples)
{
    QByteArray b("RIFF");
    put32(b, h.riffBytes < 0 ? 36 + h.fmtExtra.size() + h.beforeData.size() + samples.size() : h.riffBytes);
    b.append("WAVEfmt ");
    put32(b, 16 + h.fmtExtra.size());
    put16(b, 1);
    put16(b, h.channels);
    put32(b, h.rate);
    put32(b, std::int64_t(h.rate) * h.blockAlign);
    put16(b, h.blockAlign);
    put16(b, h.bits);
    b.append(h.fmtExtra);
    b.append(h.beforeData);
    b.append("data");
    put32(b, h.dataBytes < 0 ? samples.size() : h.dataBytes);
    b.append(samples);
    return b;
}

inline QByteArray samples16(const std::vector<int>& values)
{
    QByteArray b;
    for (int v : values)
        put16(b, v);
    return b;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

} // namespace wavfixture
