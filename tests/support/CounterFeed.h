// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QtEndian>
#include <cstdlib>
#include <gtest/gtest.h>

// A known signal on the private sound server of the test environment: its
// "Line-In" input (source "linein") plays whatever is written to the sink
// named in SPOOLWRIGHT_FEED_LINE, in real time.

inline bool haveServer() { return std::getenv("SPOOLWRIGHT_TEST_PULSE") != nullptr; }

inline QString feedSink()
{
    const char* name = std::getenv("SPOOLWRIGHT_FEED_LINE");
    return name && *name ? QString::fromLocal8Bit(name) : QStringLiteral("feed_line");
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Frame n of the counter pattern: the low 16 bits of n on the left, a high
// part that is never 0 on the right, so silence cannot pass for a frame.
inline void counterFrame(quint32 n, char* out)
{
    qToLittleEndian<quint16>(quint16(n & 0xFFFF), out);
    qToLittleEndian<quint16>(quint16(0x4000 + (n >> 16)), out + 2);
}

// Plays `seconds` of the counter pattern into the Line-In input, paced by
// the server, for as long as the object lives. A second reader keeps the
// input running meanwhile: the test server's inputs deliver nothing for the
// first second or so after they have been idle, which a sound card does not.
class CounterFeed {
public:
    CounterFeed(const QString& folder, int seconds)
    {
        // The pattern comes back bit for bit only through an input at full
        // volume, whatever an earlier test left it at.
        QProcess::execute(QStringLiteral("pactl"),
                          {QStringLiteral("set-source-volume"), QStringLiteral("linein"), QStringLiteral("100%")});
        QProcess::execute(QStringLiteral("pactl"),
                          {QStringLiteral("set-source-mute"), QStringLiteral("linein"), QStringLiteral("0")});
        keepAlive_.setStandardOutputFile(QProcess::nullDevice());
        keepAlive_.start(QStringLiteral("parec"),
                         {QStringLiteral("-d"), QStringLiteral("linein"), QStringLiteral("--latency-msec=20")});
        keepAlive_.waitForStarted();
        const QString path = QDir(folder).filePath(QStringLiteral("counter.raw"));
        QByteArray pcm(seconds * 44100 * 4, Qt::Uninitialized);
        for (quint32 n = 0; n < quint32(seconds * 44100); ++n)
            counterFrame(n, pcm.data() + 4 * n);
        writeFile(path, pcm);
        pacat_.start(QStringLiteral("pacat"),
                     {QStringLiteral("-p"), QStringLiteral("-d"), feedSink(), QStringLiteral("--latency-msec=250"),
                      QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                      QStringLiteral("--channels=2"), path});
        pacat_.waitForStarted();
        // Let the stream reach the input before anything is recorded.
        QTest::qWait(500);
    }
    ~CounterFeed()
    {
        for (QProcess* p : {&pacat_, &keepAlive_}) {
            p->kill();
            p->waitForFinished();
        }
    }

private:
    QProcess keepAlive_;
    QProcess pacat_;
};
