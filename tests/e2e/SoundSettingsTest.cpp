// SPDX-License-Identifier: GPL-3.0-or-later
// The user's sound settings around a whole run of the program on the real
// sound server: every input keeps its own level and mute, and only the one
// the user chose is set up.

#include "e2e/RealWizard.h"

#include "platform/pulse/PulseMixer.h"
#include "wizard/pages/setup/RecordOptionsPage.h"
#include "wizard/pages/setup/SourceLevelPage.h"

#include <QComboBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

using platform::MessageRequest;
using platform::MsgAnswer;

namespace {

QString pactl(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    p.waitForFinished(5000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// What the desktop's sound settings show of every input and output: level,
// mute, and which are the defaults.
std::map<QString, QString> serverSettings()
{
    std::map<QString, QString> out;
    for (const char* kind : {"source", "sink"}) {
        const QString list = pactl({"list", "short", QString::fromLatin1(kind) + u's'});
        for (const QString& line : list.split(u'\n', Qt::SkipEmptyParts)) {
            const QString name = line.section(u'\t', 1, 1);
            out[QString::fromLatin1(kind) + u' ' + name]
                = pactl({QStringLiteral("get-%1-volume").arg(QLatin1String(kind)), name}) + u' '
                  + pactl({QStringLiteral("get-%1-mute").arg(QLatin1String(kind)), name});
        }
    }
    out["default source"] = pactl({"get-default-source"});
    out["default sink"] = pactl({"get-default-sink"});
    return out;
}

// The first channel's raw volume of a source.
quint32 sourceVolume(const QString& source)
{
    const auto m = QRegularExpression(QStringLiteral(":\\s*(\\d+)\\s*/")).match(pactl({"get-source-volume", source}));
    return m.hasMatch() ? m.captured(1).toUInt() : 0xFFFFFFFFu;
}

} // namespace

TEST(SoundSettings, StartUpARunAndExitChangeOnlyTheChosenInput)
{
    if (!e2e::haveTestServer())
        GTEST_SKIP() << "needs the private sound server (SPOOLWRIGHT_TEST_PULSE)";

    // Each input as its user left it: turned down or up, some muted.
    pactl({"set-source-volume", "linein", "37%"});
    pactl({"set-source-mute", "linein", "1"});
    pactl({"set-source-volume", "cdaudio", "81%"});
    pactl({"set-source-mute", "cdaudio", "1"});
    pactl({"set-source-volume", "feed_line.monitor", "64%"});
    pactl({"set-source-mute", "feed_cd.monitor", "1"});
    const std::map<QString, QString> before = serverSettings();
    ASSERT_TRUE(before.count("source cdaudio") && before.count("source linein"));

    {
        e2e::RealWizard rw;
        // The last choice was CD Audio at 40; the default input is Line-In.
        rw.writeProgramFile("mixer.txt", "\"CD Audio\"\r\n40\r\n");
        rw.writeProgramFile("recordtime.dll", "\"Three seconds\",0.05,0\r\n");
        rw.boxes.reply = [](const MessageRequest& r) -> e2e::AnsweringBoxes::Reply {
            return {r.buttons == platform::MsgButtons::YesNo ? r.defaultButton : MsgAnswer::Ok, 0};
        };
        rw.load();
        setup::SourceLevelPage& volume = *rw.wz().parts.sourceLevel;
        EXPECT_EQ(volume.cboRec->currentText(), "CD Audio");
        // Welcome, Cable Hookup, Volume Setup (the meter runs), Record Options.
        for (int i = 0; i < 3 && rw.w.CurrentScreen != 1; ++i)
            rw.clickNext();
        ASSERT_EQ(rw.w.CurrentScreen, 1);
        ASSERT_TRUE(e2e::RealWizard::pick(rw.wz().parts.recordOptions->cboRecordFrom, "Three seconds"));
        rw.clickNext();
        ASSERT_EQ(rw.w.CurrentScreen, 2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rw.w.CurrentScreen == 11; }, 20000)) << "the run did not end";
        EXPECT_GT(rw.w.WaveSeconds, 2.0f);
    }

    // The chosen input now records at the level chosen, unmuted; everything
    // else is as the user left it.
    std::map<QString, QString> after = serverSettings();
    EXPECT_EQ(sourceVolume("cdaudio"), mixer::volumeFromLevel(40));
    EXPECT_TRUE(after["source cdaudio"].endsWith("Mute: no")) << after["source cdaudio"].toStdString();
    after.erase("source cdaudio");
    std::map<QString, QString> expected = before;
    expected.erase("source cdaudio");
    for (const auto& [what, state] : expected)
        EXPECT_EQ(after[what], state) << what.toStdString();
    EXPECT_EQ(after.size(), expected.size());

    // The tests after this one record both inputs at their normal volume.
    for (const char* source : {"linein", "cdaudio", "feed_line.monitor", "feed_cd.monitor"}) {
        pactl({"set-source-volume", source, "100%"});
        pactl({"set-source-mute", source, "0"});
    }
}
