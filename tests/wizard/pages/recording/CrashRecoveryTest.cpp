// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/CounterFeed.h"
#include "support/WizardFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

// The program is started as a process of its own (on its real services, with
// a script in place of the user), killed while it records, and started again.

namespace {

const char* const InterruptedBox
    = "box: title=Recording icon=4 buttons=yesno default=yes "
      "text=A recording was interrupted. Would you like to continue with what was recorded?";

class Program {
public:
    // `systemTemp` is the system's temporary folder (TMPDIR) the program
    // sees; `extra` adds to its environment.
    Program(const QString& programFolder, const QString& systemTemp, const char* answer, const char* then,
            const QProcessEnvironment& extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", systemTemp);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert(extra);
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(SPOOLWRIGHT_DRIVER),
                       {"--program-folder", programFolder, "--answer", answer, "--then", then});
        process_.waitForStarted();
    }
    ~Program()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // Waits for an output line that starts with `prefix` and returns it.
    QString waitForLine(const QString& prefix, int ms = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            for (const QString& line : lines_)
                if (line.startsWith(prefix))
                    return line;
            if (clock.elapsed() > ms || (process_.state() == QProcess::NotRunning && !process_.canReadLine()))
                return QString();
            if (!process_.canReadLine())
                process_.waitForReadyRead(100);
            while (process_.canReadLine())
                lines_.append(QString::fromUtf8(process_.readLine()).trimmed());
        }
    }
    // Runs to its end and gives every line it printed.
    QStringList finish()
    {
        process_.waitForFinished(30000);
        while (process_.canReadLine())
            lines_.append(QString::fromUtf8(process_.readLine()).trimmed());
        return lines_;
    }
    void kill()
    {
        process_.kill(); // SIGKILL: no handler, no clean-up
        process_.waitForFinished();
    }

private:
    QProcess process_;
    QStringList lines_;
};

QString field(const QString& stateLine, const QString& name)
{
    for (const QString& part : stateLine.split(' '))
        if (part.startsWith(name + '='))
            return part.mid(name.size() + 1);
    return QString();
}

QStringList takesIn(const QString& folder)
{
    return QDir(folder).entryList({".RawRecording.wav.??????"}, QDir::Files | QDir::Hidden);
}

// Frames of sound data that hold the counter: silence until the feed reached
// the input, then one unbroken count. A feed that falls behind on a busy
// machine makes the input carry silence for a moment, after which the count
// goes on from where it was (on PipeWire: from where it would have been, the
// silence standing in for the frames the feed was late with): that is the
// feed's doing, not the recorder's, and is allowed; a count that skips or
// repeats a frame is not. Returns the counted frames, or -1.
qint64 unbrokenCount(const QByteArray& data)
{
    const bool silenceTakesFramesPlace = qEnvironmentVariable("SPOOLWRIGHT_SOUND_SERVER") == "pipewire";
    qint64 last = -1, counted = 0, silence = 0;
    for (qsizetype at = 0; at + 4 <= data.size(); at += 4) {
        const quint16 low = qFromLittleEndian<quint16>(data.constData() + at);
        const quint16 high = qFromLittleEndian<quint16>(data.constData() + at + 2);
        if (low == 0 && high == 0) {
            ++silence;
            continue;
        }
        if (high < 0x4000)
            return -1;
        const qint64 n = (qint64(high - 0x4000) << 16) | low;
        if (last >= 0 && n != last + 1 && !(silenceTakesFramesPlace && n == last + 1 + silence))
            return -1;
        silence = 0;
        last = n;
        ++counted;
    }
    return counted;
}

} // namespace

TEST(CrashRecovery, ARecordingKilledPartWayIsOfferedAtTheNextStartAndOpensOnTheWaveformPage)
{
    if (!haveServer())
        GTEST_SKIP() << "needs the test sound server";
    // The program's own folders, with a record length of a minute.
    WizardFolders folders;
    folders.writeProgramFile("recordtime.dll", "\"Test run\",1,0\r\n");
    const QTemporaryDir& programDir = folders.programDir;
    const QTemporaryDir& tempDir = folders.tempDir;
    QTemporaryDir feedDir;
    CounterFeed feed(feedDir.path(), 40);

    Program first(programDir.path(), tempDir.path(), "yes", "record");
    const QString started = first.waitForLine("recording:");
    ASSERT_FALSE(started.isEmpty()) << "the first copy did not start recording:\n"
                                    << first.finish().join(QLatin1Char('\n')).toStdString();
    const QString take = started.section("take=", 1);
    ASSERT_EQ(takesIn(tempDir.path()), QStringList{QFileInfo(take).fileName()});

    // A second copy started meanwhile leaves the first one's recording alone.
    {
        Program second(programDir.path(), tempDir.path(), "yes", "quit");
        const QStringList out = second.finish();
        EXPECT_FALSE(out.contains(InterruptedBox)) << out.join('\n').toStdString();
        const QString state = second.waitForLine("state:");
        EXPECT_EQ(field(state, "screen"), "0") << state.toStdString();
        EXPECT_EQ(field(state, "visible"), "0");
        EXPECT_EQ(field(state, "made"), "0");
    }
    EXPECT_TRUE(QFile::exists(take));

    QTest::qWait(5500);
    first.kill();

    // What the killed copy left: a playable WAV whose header describes the
    // samples up to its last update, all of them the fed signal.
    const QByteArray left = fileBytes(take);
    ASSERT_GE(left.size(), 44);
    const quint32 described = qFromLittleEndian<quint32>(left.constData() + 40);
    EXPECT_EQ(qFromLittleEndian<quint32>(left.constData() + 4), described + 36);
    EXPECT_LE(qint64(described), left.size() - 44);
    EXPECT_EQ(described % 4, 0u);
    // Five and a half seconds recorded, updated every two: at least three
    // seconds are described, and at most two are missing from what came in.
    EXPECT_GE(described, 3u * 176400);
    EXPECT_LE(left.size() - 44 - qint64(described), 2 * 176400 + 44100);
    const QByteArray sound = left.mid(44, int(described));
    EXPECT_GE(unbrokenCount(sound), 2 * 44100);

    // The next start asks before the Welcome page; Yes continues with it.
    // This copy then ends as if it were killed too.
    const QString raw = QDir(tempDir.path()).filePath("RawRecording.wav");
    {
        Program third(programDir.path(), tempDir.path(), "yes", "quit");
        const QStringList out = third.finish();
        EXPECT_EQ(out.filter("box:"), QStringList{InterruptedBox});
        const QString state = third.waitForLine("state:");
        EXPECT_EQ(field(state, "screen"), "11") << state.toStdString();
        EXPECT_EQ(field(state, "visible"), "11");
        EXPECT_EQ(field(state, "made"), "-1");
        EXPECT_EQ(field(state, "next"), "1");
        EXPECT_EQ(field(state, "cancel"), "1");
        EXPECT_EQ(field(state, "back"), "0");
        EXPECT_EQ(field(state, "raw"), raw);
        EXPECT_NEAR(field(state, "seconds").toDouble(), described / 176400.0, 0.001);
    }
    // The raw recording is now exactly what the header had described, with
    // a canonical header; no hidden file is left.
    const QByteArray continued = fileBytes(raw);
    EXPECT_EQ(continued, left.left(44 + int(described)));
    EXPECT_TRUE(takesIn(tempDir.path()).isEmpty());

    // A saved recording left behind is offered as well, but never while
    // another copy runs, whose own it may be.
    {
        Program fourth(programDir.path(), tempDir.path(), "yes", "wait");
        EXPECT_FALSE(fourth.waitForLine("box:").isEmpty());
        EXPECT_EQ(field(fourth.waitForLine("state:"), "screen"), "11");
        Program fifth(programDir.path(), tempDir.path(), "no", "quit");
        EXPECT_TRUE(fifth.finish().filter("box:").isEmpty());
        EXPECT_EQ(field(fifth.waitForLine("state:"), "screen"), "0");
        EXPECT_EQ(fileBytes(raw), continued);
        fourth.kill();
    }

    // No deletes it and shows the Welcome page.
    Program sixth(programDir.path(), tempDir.path(), "no", "quit");
    EXPECT_EQ(sixth.finish().filter("box:"), QStringList{InterruptedBox});
    EXPECT_EQ(field(sixth.waitForLine("state:"), "screen"), "0");
    EXPECT_FALSE(QFile::exists(raw));
}

TEST(CrashRecovery, ATakeKilledPartWayIsStillOfferedAfterARebootEmptiedTheSystemTemporaryFolder)
{
    if (!haveServer())
        GTEST_SKIP() << "needs the test sound server";
    // The work folder is not named in the settings: the default one, in the
    // user's data folder, is used.
    WizardFolders folders;
    folders.writeProgramFile("recordtime.dll", "\"Test run\",1,0\r\n");
    QFile::remove(folders.programFile("settings.ini"));
    QTemporaryDir home;
    QProcessEnvironment user;
    user.insert("XDG_DATA_HOME", home.filePath("data"));
    user.insert("XDG_CONFIG_HOME", home.filePath("config"));
    const QString work = home.filePath("data/spoolwright/work");
    QTemporaryDir feedDir;
    CounterFeed feed(feedDir.path(), 20);

    // The system's temporary folder before the "reboot".
    ASSERT_TRUE(QDir(home.path()).mkdir("tmp-before"));
    QString take;
    {
        Program first(folders.programDir.path(), home.filePath("tmp-before"), "yes", "record", user);
        const QString started = first.waitForLine("recording:");
        ASSERT_FALSE(started.isEmpty()) << "the first copy did not start recording:\n"
                                        << first.finish().join(QLatin1Char('\n')).toStdString();
        take = started.section("take=", 1);
        EXPECT_EQ(QFileInfo(take).absolutePath(), work);
        // Nobody else may read the recording.
        EXPECT_EQ(QFileInfo(work).permissions() & 0x0077, 0) << std::oct << int(QFileInfo(work).permissions());
        QTest::qWait(3500);
        first.kill();
    }
    ASSERT_TRUE(QFile::exists(take));

    // The reboot empties /tmp; the next start sees a new, empty one.
    ASSERT_TRUE(QDir(home.filePath("tmp-before")).removeRecursively());
    ASSERT_TRUE(QDir(home.path()).mkdir("tmp-after"));
    Program next(folders.programDir.path(), home.filePath("tmp-after"), "yes", "quit", user);
    const QStringList out = next.finish();
    EXPECT_EQ(out.filter("box:"), QStringList{InterruptedBox});
    const QString state = next.waitForLine("state:");
    EXPECT_EQ(field(state, "screen"), "11") << state.toStdString();
    EXPECT_EQ(field(state, "raw"), QDir(work).filePath("RawRecording.wav"));
    EXPECT_GT(field(state, "seconds").toDouble(), 1.0);
}
