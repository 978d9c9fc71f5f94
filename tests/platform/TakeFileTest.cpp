// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/devices/TakeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>

using platform::OrphanedTakes;
using platform::TakeFile;

namespace {

QAudioFormat cdFormat()
{
    QAudioFormat f;
    f.setSampleRate(44100);
    f.setChannelCount(2);
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

quint32 headerRiffBytes(const QByteArray& file) { return qFromLittleEndian<quint32>(file.constData() + 4); }

QByteArray samples(int bytes, char seed)
{
    QByteArray b(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        b[i] = char(seed + i * 7);
    return b;
}

QStringList hiddenEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// What a recorder that died leaves: a take under its own name, locked by
// nobody, whose header describes `described` bytes while `present` follow.
QString leaveOrphan(const QString& target, const char* suffix, quint32 described, int present)
{
    const QFileInfo t(target);
    const QString path = t.absolutePath() + "/." + t.fileName() + "." + suffix;
    writeFile(path, platform::canonicalWaveHeader(cdFormat(), described) + samples(present, 3));
    return path;
}

} // namespace

TEST(TakeFile, IsAPlayableWaveAtEveryMomentWithItsHeaderFollowingTheSamples)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("RawRecording.wav");
    auto take = TakeFile::create(target, cdFormat(), 50);
    ASSERT_TRUE(take);
    EXPECT_EQ(QFileInfo(take->path()).fileName().left(18), ".RawRecording.wav.");
    EXPECT_EQ(TakeFile::takesOf(target), QStringList{take->path()});

    // Before the first update: the header of an empty recording.
    QByteArray file = fileBytes(take->path());
    ASSERT_EQ(file.size(), 44);
    EXPECT_EQ(file, platform::canonicalWaveHeader(cdFormat(), 0));

    // 1000 frames and half of one: the header claims only whole frames, and
    // the RIFF size agrees with it.
    const QByteArray written = samples(4002, 1);
    EXPECT_EQ(take->write(written.constData(), written.size()), 4002);
    ASSERT_TRUE(QTest::qWaitFor([&] { return take->checkpointedBytes() == 4000; }, 2000));
    file = fileBytes(take->path());
    EXPECT_EQ(file.left(44), platform::canonicalWaveHeader(cdFormat(), 4000));
    EXPECT_EQ(headerRiffBytes(file), 4000u + 36);
    EXPECT_EQ(file.mid(44), written);

    // Saving: a canonical file with the whole frames, in place of the target,
    // and no take left.
    writeFile(target, "the template");
    ASSERT_TRUE(take->commit(target));
    const QByteArray saved = fileBytes(target);
    EXPECT_EQ(saved, platform::canonicalWaveHeader(cdFormat(), 4000) + written.left(4000));
    EXPECT_EQ(hiddenEntries(dir.path()), QStringList{"RawRecording.wav"});
}

TEST(TakeFile, DiscardLeavesNothingAndTheTargetAsItWas)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("RawRecording.wav");
    writeFile(target, "the template");
    {
        auto take = TakeFile::create(target, cdFormat(), 50);
        ASSERT_TRUE(take);
        take->write("abcd", 4);
        take->discard();
        EXPECT_EQ(hiddenEntries(dir.path()), QStringList{"RawRecording.wav"});
    }
    {
        // Destroyed without a word: the same.
        auto take = TakeFile::create(target, cdFormat(), 50);
        ASSERT_TRUE(take);
        take->write("abcd", 4);
    }
    EXPECT_EQ(hiddenEntries(dir.path()), QStringList{"RawRecording.wav"});
    EXPECT_EQ(fileBytes(target), "the template");
}

TEST(OrphanedTakes, ARecordingBeingMadeIsNeverTakenForAnInterruptedOne)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("RawRecording.wav");
    auto take = TakeFile::create(target, cdFormat(), 20);
    ASSERT_TRUE(take);
    const QByteArray data = samples(8000, 5);
    take->write(data.constData(), data.size());
    ASSERT_TRUE(QTest::qWaitFor([&] { return take->checkpointedBytes() == 8000; }, 2000));

    // The lock is the open file's, so a second opening in this process stands
    // for another copy of the program.
    OrphanedTakes other;
    EXPECT_FALSE(other.find(target, false));
    EXPECT_TRUE(QFile::exists(take->path()));
}

TEST(OrphanedTakes, FindsWhatADeadRecorderLeftAndKeepsExactlyWhatItsHeaderDescribed)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("RawRecording.wav");
    writeFile(target, "the template the dead run copied");
    // 2 s of header updates reached the disk; a little more came after.
    const QString orphan = leaveOrphan(target, "aB3xY9", 8000, 8000 + 1234);
    const QByteArray before = fileBytes(orphan);

    OrphanedTakes takes;
    ASSERT_TRUE(takes.find(target, true));
    EXPECT_EQ(takes.heldPath(), orphan);
    EXPECT_EQ(takes.heldDataBytes(), 8000);

    // Held: another copy starting meanwhile does not get it.
    OrphanedTakes other;
    EXPECT_FALSE(other.find(target, false));

    ASSERT_TRUE(takes.keep(target));
    EXPECT_EQ(fileBytes(target), before.left(44 + 8000));
    EXPECT_EQ(hiddenEntries(dir.path()), QStringList{"RawRecording.wav"});
    EXPECT_FALSE(OrphanedTakes().find(target, true));
}

TEST(OrphanedTakes, ASavedRecordingLeftBehindCountsOnlyWhileNoOtherCopyRuns)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("RawRecording.wav");
    const QByteArray saved = platform::canonicalWaveHeader(cdFormat(), 4000) + samples(4000, 9);
    const struct {
        const char* name;
        QByteArray file;
        bool otherCopyRunning;
        bool offered;
    } cases[] = {
        {"alone", saved, false, true},
        {"another copy runs: perhaps its own", saved, true, false},
        // A run copies the template before it records: nothing recorded.
        {"the template", platform::canonicalWaveHeader(cdFormat(), 0), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(target, c.file);
        OrphanedTakes takes;
        EXPECT_EQ(takes.find(target, c.otherCopyRunning), c.offered);
        if (c.offered) {
            EXPECT_EQ(takes.heldPath(), target);
            // Held: a copy starting meanwhile does not get it.
            EXPECT_FALSE(OrphanedTakes().find(target, false));
            ASSERT_TRUE(takes.keep(target));
            EXPECT_EQ(fileBytes(target), saved);
            EXPECT_FALSE(takes.find(target, false)); // offered once per start
            OrphanedTakes next;
            ASSERT_TRUE(next.find(target, false));
            next.discard();
            EXPECT_FALSE(QFile::exists(target));
        } else {
            EXPECT_EQ(fileBytes(target), c.file); // left alone
        }
    }
}

TEST(OrphanedTakes, OffersTheUsableOnesNewestFirstAndDeletesTheUnusableAndTheRefused)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("RawRecording.wav");
    const struct {
        const char* suffix;
        QByteArray bytes; // empty: a normal orphan of `described` bytes
        quint32 described;
        int present;
        qint64 offered; // -1: not offered, deleted
    } cases[] = {
        {"older1", {}, 4000, 4000, 4000},
        // A header that claims more than reached the disk: whole frames of
        // what is there.
        {"short2", {}, 40000, 1002, 1000},
        // Killed before the first header update: nothing described.
        {"empty3", {}, 0, 900, -1},
        {"notwav", "RIFF junk", 0, 0, -1},
    };
    int age = 4;
    QMap<QString, qint64> offered;
    for (const auto& c : cases) {
        const QString path = c.bytes.isEmpty() ? leaveOrphan(target, c.suffix, c.described, c.present)
                                               : dir.filePath(QString(".RawRecording.wav.") + c.suffix);
        if (!c.bytes.isEmpty())
            writeFile(path, c.bytes);
        // Oldest first in the table.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(-60 * age--), QFileDevice::FileModificationTime);
        if (c.offered >= 0)
            offered[path] = c.offered;
    }
    // Neither a file of another name nor a take half made is anything to offer.
    writeFile(dir.filePath(".RawRecording.wav.abcdef.new"), platform::canonicalWaveHeader(cdFormat(), 4));
    writeFile(dir.filePath(".Other.wav.abcdef"), platform::canonicalWaveHeader(cdFormat(), 4) + "abcd");

    OrphanedTakes takes;
    QStringList order;
    while (takes.find(target, false)) {
        order.append(QFileInfo(takes.heldPath()).fileName());
        EXPECT_EQ(takes.heldDataBytes(), offered.value(takes.heldPath())) << takes.heldPath().toStdString();
        takes.discard();
    }
    EXPECT_EQ(order, (QStringList{".RawRecording.wav.short2", ".RawRecording.wav.older1"}));
    EXPECT_EQ(hiddenEntries(dir.path()), (QStringList{".Other.wav.abcdef", ".RawRecording.wav.abcdef.new"}));
    EXPECT_FALSE(QFile::exists(target));
}
