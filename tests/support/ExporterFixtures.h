// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/common/RecordFormat.h"
#include "support/Printing.h"
#include "support/WavFixture.h"

#include <QByteArray>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <sndfile.h>

#include <cstdint>
#include <ostream>
#include <vector>

// Recordings as the wizard leaves them: "Track N.wav" files with the plain
// 44-byte header and a playlist beside them, written with the same record
// writer the wizard uses.
namespace fixtures {

struct Audio {
    int channels = 2;
    int sampleRate = 44100;
    int bits = 16;
    std::vector<int> samples; // interleaved; 8-bit ones as 0..255 as stored
};

// Noise over a tone, with the extreme values at the start: a wrong shift,
// sign or byte order shows at once.
inline Audio makeAudio(int seed, int frames, int channels = 2, int bits = 16)
{
    Audio a;
    a.channels = channels;
    a.bits = bits;
    std::uint32_t state = 0x9e3779b9u * std::uint32_t(seed + 1);
    const int lo = bits == 8 ? 0 : -32768;
    const int hi = bits == 8 ? 255 : 32767;
    for (int i = 0; i < frames * channels; ++i) {
        state = state * 1664525u + 1013904223u;
        int v;
        if (i < 4)
            v = (i % 2) ? hi : lo;
        else if (bits == 8)
            v = 128 + int((state >> 24) % 64) - 32 + (i / channels % 50 < 25 ? 40 : -40);
        else
            v = int(std::int16_t(state >> 16)) / 4 + (i / channels % 100 < 50 ? 8000 : -8000);
        a.samples.push_back(v);
    }
    return a;
}

inline bool writeWav(const QString& path, const Audio& a)
{
    const int bytesPerSample = a.bits / 8;
    wavfixture::Header h;
    h.channels = a.channels;
    h.rate = a.sampleRate;
    h.blockAlign = a.channels * bytesPerSample;
    h.bits = a.bits;
    QByteArray samples;
    for (int s : a.samples) {
        if (bytesPerSample == 1)
            samples.append(char(quint8(s)));
        else
            wavfixture::put16(samples, s);
    }
    return wavfixture::writeFile(path, wavfixture::wav(h, samples));
}

struct Recording {
    QString folder;
    QString playlist;
    QString title;
    QStringList names;
    QStringList trackFiles;
    std::vector<Audio> audio;
};

inline QByteArray playlistBytes(const QString& title, const QStringList& names, const QStringList& paths)
{
    common::RecordWriter w;
    w.text(title);
    w.endRecord();
    for (qsizetype i = 0; i < names.size(); ++i) {
        w.text(names[i]);
        w.text(paths[i]);
        w.endRecord();
    }
    return w.bytes();
}

// Writes the tracks and the playlist into `folder` as the wizard's hand-off does.
inline Recording makeRecording(const QString& folder, const QString& title, const QStringList& names,
                               int frames = 22050, int channels = 2, int bits = 16)
{
    Recording r;
    r.folder = folder;
    r.title = title;
    r.names = names;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("Track %1.wav").arg(i + 1));
        r.audio.push_back(makeAudio(int(i), frames + int(i) * 1000, channels, bits));
        writeWav(path, r.audio.back());
        r.trackFiles.append(path);
    }
    r.playlist = QDir(folder).filePath(title + QStringLiteral(".txt"));
    QFile f(r.playlist);
    if (f.open(QIODevice::WriteOnly))
        f.write(playlistBytes(title, names, r.trackFiles));
    return r;
}

struct Decoded {
    bool ok = false;
    int major = 0;
    int subtype = 0;
    int channels = 0;
    int sampleRate = 0;
    std::vector<int> samples; // in the source's scale (see sameAudio)
};

inline Decoded decode(const QString& path)
{
    Decoded d;
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f)
        return d;
    d.ok = true;
    d.major = info.format & SF_FORMAT_TYPEMASK;
    d.subtype = info.format & SF_FORMAT_SUBMASK;
    d.channels = info.channels;
    d.sampleRate = info.samplerate;
    std::vector<int> all(std::size_t(info.frames) * std::size_t(info.channels));
    const sf_count_t got = sf_readf_int(f, all.data(), info.frames);
    all.resize(std::size_t(std::max<sf_count_t>(got, 0)) * std::size_t(info.channels));
    d.samples = std::move(all);
    sf_close(f);
    return d;
}

// The decoded samples, full-scale 32-bit as the library gives them, turned
// back into the values the fixture wrote.
inline std::vector<int> asStored(const Decoded& d, int bits)
{
    std::vector<int> out;
    out.reserve(d.samples.size());
    for (int s : d.samples)
        out.push_back(bits == 8 ? (s >> 24) + 128 : (s >> 16));
    return out;
}

inline QString tag(const QString& path, int type)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f)
        return QStringLiteral("<unreadable>");
    const char* s = sf_get_string(f, type);
    const QString out = s ? QString::fromUtf8(s) : QString();
    sf_close(f);
    return out;
}

inline QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

struct ProgramRun {
    int exitCode = -1; // -1: it did not end within a minute
    QString out;
    QString err;
};

// Runs the built output.exe as a script would. The wait runs this thread's
// event loop, so a server the test runs on it keeps answering meanwhile.
inline ProgramRun runOutputProgram(const QStringList& args,
                                   const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                                   const QString& program = QString(SPOOLWRIGHT_PROGRAM_DIR) + "/output.exe")
{
    QProcess p;
    p.setProcessEnvironment(env);
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    p.start(program, args);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    ProgramRun r;
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    if (p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace fixtures
