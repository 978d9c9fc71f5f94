// SPDX-License-Identifier: GPL-3.0-or-later
// Faults of the platform met by the whole program on its real services: no
// sound server, a sound server that goes away during a run, a recording
// template that is no recording. Each ends in a clear message with nothing
// lost and a wizard the user can go on with.

#include "e2e/RealWizard.h"
#include "e2e/TapeSignal.h"

#include "wizard/pages/recording/RecordingRun.h"
#include "wizard/pages/setup/RecordOptionsPage.h"
#include "wizard/pages/setup/SourceLevelPage.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

using platform::MessageRequest;
using platform::MsgAnswer;

namespace {

const QString Ready = QStringLiteral("Ready to start recording");
const QString RecordingError = QStringLiteral("Recording Error");

QString thisTest()
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromLatin1(info->test_suite_name()) + u'.' + QString::fromLatin1(info->name());
}

// From the Welcome page to Record Options, the user clicking Next.
void toRecordOptions(e2e::RealWizard& rw)
{
    for (int i = 0; i < 3 && rw.w.CurrentScreen != 1; ++i)
        rw.clickNext();
}

// The files in the temporary folder, hidden ones included.
QStringList tempFiles(const e2e::RealWizard& rw)
{
    return QDir(rw.tempDir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(Faults, WithoutASoundServerTheWizardStartsWarnsAndRecordingReportsItsError)
{
    if (!e2e::inChild()) {
        // The sound server is looked for once per process: a fresh one is
        // started, told of a server that is not there.
        QTemporaryDir dir;
        const QString conf = dir.filePath("client.conf");
        QFile f(conf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("autospawn = no\n");
        f.close();
        QString output;
        const int code = e2e::runInChild(thisTest(),
                                         {"PULSE_SERVER=unix:" + dir.filePath("nothing-here/native"),
                                          "PULSE_CLIENTCONFIG=" + conf, "SPOOLWRIGHT_TEST_PULSE"},
                                         &output);
        EXPECT_EQ(code, 0) << output.toStdString();
        return;
    }

    e2e::RealWizard rw;
    rw.boxes.reply = [](const MessageRequest& r) -> e2e::AnsweringBoxes::Reply {
        // Stop, then "yes, cancel the recording".
        return {r.buttons == platform::MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok, 0};
    };
    rw.load();
    ASSERT_FALSE(rw.win().ended());
    EXPECT_TRUE(rw.win().isVisible());
    EXPECT_EQ(rw.win().visibleScreen(), 0);
    EXPECT_FALSE(rw.real.mixer.connected());
    EXPECT_EQ(rw.wz().parts.sourceLevel->cboRec->count(), 0);
    EXPECT_TRUE(rw.boxes.shown.empty());

    // The meter cannot start: its warning, and the wizard goes on.
    rw.clickNext();
    rw.clickNext();
    EXPECT_EQ(rw.win().visibleScreen(), 10);
    ASSERT_EQ(rw.boxes.titles(), QStringList{"No Wave-In Device"});
    EXPECT_EQ(rw.boxes.seen[0].text, "The Wave-In Meter could not be started. You may have a incompatable sound card.\n"
                                     "Spoolwright will continue, but you won't be able to use the meter.");
    EXPECT_FALSE(rw.real.meterIn.isActive());

    // Recording reports that it cannot start, and Stop leads back.
    rw.clickNext();
    ASSERT_EQ(rw.win().visibleScreen(), 1);
    ASSERT_TRUE(rw.win().cmdNext()->isEnabled());
    rw.clickNext();
    EXPECT_EQ(rw.boxes.titles(), (QStringList{"No Wave-In Device", Ready, RecordingError}));
    EXPECT_EQ(rw.win().visibleScreen(), 2);
    EXPECT_EQ(rw.win().cmdCancel()->text(), "Stop");
    EXPECT_FALSE(rw.wz().parts.recording->timRecord->isActive());
    EXPECT_EQ(rw.w.RecordingMade, 0);

    rw.clickCancel();
    EXPECT_EQ(rw.boxes.titles().last(), "Cancel");
    EXPECT_EQ(rw.win().visibleScreen(), 1);
    EXPECT_EQ(rw.w.CurrentScreen, 1);
    EXPECT_TRUE(rw.win().cmdBack()->isEnabled());
    EXPECT_TRUE(rw.win().cmdNext()->isEnabled());
    EXPECT_EQ(rw.win().cmdCancel()->text(), "Cancel");
    EXPECT_FALSE(rw.win().ended());
}

TEST(Faults, ASoundServerThatGoesAwayEndsTheRunAndWhatWasRecordedIsKept)
{
    if (!e2e::inChild()) {
        if (!e2e::haveTestServer())
            GTEST_SKIP() << "needs the sound server's tools (SPOOLWRIGHT_TEST_PULSE)";
        // A server of the test's own, which the child ends in the middle of
        // a run; the test server the other tests use stays up.
        const QString pulseEnv = QStringLiteral(SPOOLWRIGHT_SOURCE_DIR "/scripts/pulse-env.sh");
        const QStringList wrapper{"bash", "-c",
                                  "source \"$1\" || exit 97; shift; pulse_start >&2 || exit 97; "
                                  "\"$@\"; status=$?; pulse_stop; exit $status",
                                  "bash", pulseEnv};
        QString output;
        const int code = e2e::runInChild(thisTest(), {}, &output, wrapper);
        EXPECT_EQ(code, 0) << output.toStdString();
        return;
    }

    bool pidRead = false;
    const pid_t server = QFile::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/pulse/pid") ? pid_t([&] {
        QFile f(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/pulse/pid");
        pidRead = f.open(QIODevice::ReadOnly);
        return f.readAll().trimmed().toInt();
    }())
                                                                                               : 0;
    ASSERT_TRUE(pidRead && server > 1) << "the server's PID is not known";

    const std::vector<qint16> tapeSamples = e2e::tape(40.0, {{1.0, 20.0}}, 0x1234567);
    e2e::Feed tapeDeck;
    e2e::RealWizard rw;
    rw.writeProgramFile("recordtime.dll", "\"Half a minute\",0.5,0\r\n");
    rw.boxes.reply = [&](const MessageRequest& r) -> e2e::AnsweringBoxes::Reply {
        if (r.title == Ready) {
            EXPECT_TRUE(tapeDeck.start(tapeSamples, qEnvironmentVariable("SPOOLWRIGHT_FEED_LINE")));
        } else if (r.title != RecordingError) {
            ADD_FAILURE() << "unexpected box: " << r.title.toStdString() << ": " << r.text.toStdString();
        }
        return {MsgAnswer::Ok, r.title == Ready ? 300 : 0};
    };
    rw.load();
    toRecordOptions(rw);
    ASSERT_EQ(rw.w.CurrentScreen, 1);
    ASSERT_TRUE(e2e::RealWizard::pick(rw.wz().parts.sourceLevel->cboRec, "Line-In"));
    ASSERT_TRUE(e2e::RealWizard::pick(rw.wz().parts.recordOptions->cboRecordFrom, "Half a minute"));
    rw.clickNext();
    ASSERT_EQ(rw.w.CurrentScreen, 2);
    QElapsedTimer run;
    run.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rw.w.ElapsedSeconds >= 3; }, 10000));

    ::kill(server, SIGKILL);

    ASSERT_TRUE(QTest::qWaitFor([&] { return rw.w.CurrentScreen == 11; }, 10000))
        << "the run went on without its input";
    EXPECT_LT(run.elapsed(), 15000); // long before its half minute
    EXPECT_EQ(rw.win().visibleScreen(), 11);
    ASSERT_EQ(rw.boxes.titles(), (QStringList{Ready, RecordingError}));
    EXPECT_EQ(rw.boxes.seen[1].text, "The recording has stopped because the sound input is no longer available.\n"
                                     "What was recorded so far has been kept.");

    // What came in before the server went is the recording: the tape from
    // where it was when recording began, without a gap.
    const std::optional<QByteArray> raw = e2e::canonicalSamples(rw.m.RawRecordingFile);
    ASSERT_TRUE(raw);
    const std::vector<std::uint32_t> recording = e2e::framesOf(*raw);
    // (A tape deck that falls behind on a busy machine leaves silence: see
    // deckFellBehind.)
    const std::vector<e2e::Stretch> stretches = e2e::placeOnTape(recording, e2e::framesOf(tapeSamples));
    std::optional<std::size_t> tapeEnd;
    std::size_t silence = 0;
    std::size_t tapeFrames = 0;
    for (const e2e::Stretch& s : stretches) {
        ASSERT_TRUE(s.tapeAt || s.length > 0) << "sound the tape does not hold at frame " << s.at;
        if (!s.tapeAt) {
            silence = s.length;
            continue;
        }
        if (tapeEnd) {
            EXPECT_TRUE(e2e::deckFellBehind(*tapeEnd, silence, *s.tapeAt)) << "the tape skipped at frame " << s.at;
        }
        tapeEnd = *s.tapeAt + s.length;
        silence = 0;
        tapeFrames += s.length;
    }
    EXPECT_GE(double(tapeFrames) / e2e::Rate, 2.5);
    EXPECT_FLOAT_EQ(rw.w.WaveSeconds, float(double(recording.size()) / e2e::Rate));

    // The wizard goes on without a server: the recording is cut into tracks.
    rw.clickNext();
    EXPECT_EQ(rw.w.CurrentScreen, 4);
    EXPECT_TRUE(e2e::canonicalSamples(rw.m.TrackFolder + "Track 1.wav").has_value());
}

TEST(Faults, ATemplateThatIsNoRecordingIsReportedAndStopLeadsBack)
{
    if (!e2e::haveTestServer())
        GTEST_SKIP() << "needs the private sound server (SPOOLWRIGHT_TEST_PULSE)";

    QByteArray bits24
        = QByteArray("RIFF") + QByteArray(4, '\0') + "WAVEfmt " + QByteArray(20, '\0') + "data" + QByteArray(4, '\0');
    qToLittleEndian<quint32>(16, bits24.data() + 16);
    qToLittleEndian<quint16>(1, bits24.data() + 20);
    qToLittleEndian<quint16>(2, bits24.data() + 22);
    qToLittleEndian<quint32>(44100, bits24.data() + 24);
    qToLittleEndian<quint16>(6, bits24.data() + 32);
    qToLittleEndian<quint16>(24, bits24.data() + 34);

    const struct {
        const char* what;
        std::optional<QByteArray> highWav;
        QStringList boxes;
    } cases[] = {
        {"missing", std::nullopt, {"Spoolwright", Ready, RecordingError}},
        {"empty", QByteArray(), {Ready, RecordingError}},
        {"not a WAV", QByteArray("These are not the samples you are looking for.\n"), {Ready, RecordingError}},
        {"24-bit samples", bits24, {Ready, RecordingError}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::RealWizard rw;
        if (c.highWav)
            rw.writeProgramFile("high.wav", *c.highWav);
        else
            QFile::remove(rw.programFile("high.wav"));
        rw.boxes.reply = [](const MessageRequest& r) -> e2e::AnsweringBoxes::Reply {
            return {r.buttons == platform::MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok, 0};
        };
        rw.load();
        toRecordOptions(rw);
        ASSERT_EQ(rw.w.CurrentScreen, 1);
        rw.clickNext();

        EXPECT_EQ(rw.boxes.titles(), c.boxes);
        if (!c.highWav) {
            EXPECT_EQ(rw.boxes.seen[0].text, "The record filename was not found.");
        }
        EXPECT_EQ(rw.win().visibleScreen(), 2);
        EXPECT_FALSE(rw.wz().parts.recording->timRecord->isActive());
        EXPECT_EQ(rw.w.RecordingMade, 0);

        rw.clickCancel();
        EXPECT_EQ(rw.win().visibleScreen(), 1);
        EXPECT_TRUE(rw.win().cmdNext()->isEnabled());
        EXPECT_TRUE(rw.win().cmdBack()->isEnabled());
        // Nothing was recorded, so nothing was made beside the template's
        // copy (and the program's own lock).
        QStringList left = tempFiles(rw);
        left.removeAll("Spoolwright.lock");
        EXPECT_EQ(left, c.highWav ? QStringList{"RawRecording.wav"} : QStringList{});
    }
}

TEST(Faults, ATemporaryFolderThatTakesNoFileIsReportedBeforeAnythingStarts)
{
    if (!e2e::haveTestServer())
        GTEST_SKIP() << "needs the private sound server (SPOOLWRIGHT_TEST_PULSE)";
    e2e::RealWizard rw;
    // The work folder is one in which not even root may create a file.
    rw.useWorkFolder("/proc");
    rw.load();
    ASSERT_EQ(rw.w.TempFolder, "/proc/");
    toRecordOptions(rw);
    ASSERT_EQ(rw.w.CurrentScreen, 1);
    ASSERT_TRUE(rw.win().cmdNext()->isEnabled());
    rw.clickNext();

    ASSERT_EQ(rw.boxes.titles(), QStringList{RecordingError});
    EXPECT_TRUE(rw.boxes.seen[0].text.startsWith("The recording could not be prepared in the temporary folder:\n"
                                                 "/proc/RawRecording.wav\n"))
        << rw.boxes.seen[0].text.toStdString();
    EXPECT_EQ(rw.win().visibleScreen(), 1);
    EXPECT_EQ(rw.w.RecordingMade, 0);
    EXPECT_FALSE(rw.real.recIn.isActive());
    EXPECT_TRUE(rw.win().cmdNext()->isEnabled());
}
