// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the tests that use the private sound server (started by the test
// script; see scripts/pulse-env.sh) share: the skip without it, pactl, the
// feeding of a tone into an input, and a server address of the test's own.

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <cmath>

namespace {

#define NEED_SOUND_SERVER()                                                                                            \
    do {                                                                                                               \
        if (!qEnvironmentVariableIsSet("SPOOLWRIGHT_TEST_PULSE"))                                                      \
            GTEST_SKIP() << "needs the private sound server (SPOOLWRIGHT_TEST_PULSE unset)";                           \
    } while (0)

inline QString pactl(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    p.waitForFinished(5000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The first channel's raw volume of a source, as the server reports it.
inline quint32 serverVolume(const QString& source)
{
    const QString out = pactl({"get-source-volume", source});
    const QRegularExpression first(QStringLiteral(":\\s*(\\d+)\\s*/"));
    const auto m = first.match(out);
    return m.hasMatch() ? m.captured(1).toUInt() : 0xFFFFFFFFu;
}

// A second of a 1 kHz tone, raw 16-bit stereo.
inline QByteArray tone(double seconds, double amplitude)
{
    const int frames = int(44100 * seconds);
    QByteArray out(frames * 4, Qt::Uninitialized);
    auto* s = reinterpret_cast<qint16*>(out.data());
    for (int i = 0; i < frames; ++i) {
        const auto v = qint16(std::lround(amplitude * std::sin(2 * M_PI * 1000.0 * i / 44100.0)));
        s[2 * i] = v;
        s[2 * i + 1] = v;
    }
    return out;
}

// Plays raw audio into one of the feeding outputs, paced by the server.
class Feeder {
public:
    Feeder(const QString& sink, const QByteArray& audio)
    {
        p_.start(QStringLiteral("pacat"),
                 {"-p", "-d", sink, "--latency-msec=20", "--raw", "--format=s16le", "--rate=44100", "--channels=2"});
        p_.waitForStarted(5000);
        p_.write(audio);
        p_.closeWriteChannel();
    }
    ~Feeder()
    {
        if (!p_.waitForFinished(10000))
            p_.kill();
        p_.waitForFinished(1000);
    }
    bool running() const { return p_.state() != QProcess::NotRunning; }

private:
    QProcess p_;
};

inline QString feedLine() { return qEnvironmentVariable("SPOOLWRIGHT_FEED_LINE", "feed_line"); }

// Sets PULSE_SERVER for the life of the object.
class ServerAddress {
public:
    explicit ServerAddress(const QByteArray& address)
        : old_(qgetenv("PULSE_SERVER")), had_(qEnvironmentVariableIsSet("PULSE_SERVER"))
    {
        qputenv("PULSE_SERVER", address);
    }
    ~ServerAddress()
    {
        if (had_)
            qputenv("PULSE_SERVER", old_);
        else
            qunsetenv("PULSE_SERVER");
    }

private:
    QByteArray old_;
    bool had_;
};

} // namespace
