// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/WizardRig.h"

#include "core/setup/DiskSpace.h"
#include "wizard/pages/setup/RecordOptionsPage.h"

#include "support/Printing.h"
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using platform::MessageRequest;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;
using setup::ByteCount;
using setup::ByteUnit;

namespace {

const MessageRequest MissingTable{"The Record Time settings cannot be loaded. Please reinstall Spoolwright.", "Error",
                                  MsgIcon::Critical, MsgButtons::Ok, MsgAnswer::Ok};
const MessageRequest SpoiltTable{"There are errors in the Record Time settings file. Please reinstall Spoolwright.",
                                 "Error", MsgIcon::Critical, MsgButtons::Ok, MsgAnswer::Ok};

setup::RecordOptionsPage& page(WizardRig& rig) { return *rig.wz().parts.recordOptions; }

QStringList entries(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out.append(box->itemText(i));
    return out;
}

// Chooses an entry the way the user does, so the list's click follows.
void pick(QComboBox* box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// Welcome, Cable Hookup, Volume Setup, then Record Options, where the disk
// check's verdict holds Next.
void toRecordOptions(WizardRig& rig)
{
    for (int i = 0; i < 3; ++i)
        rig.win().cmdNext_Click();
    ASSERT_EQ(rig.w.CurrentScreen, 1);
}

// The warning's red, in the shade that reads on the page; otherwise the
// scheme's own text colour.
bool isRed(QLabel* label)
{
    const QColor c = label->palette().color(QPalette::WindowText);
    return c.hslSaturation() > 100 && (c.hslHue() <= 10 || c.hslHue() >= 350);
}
bool isPlain(QLabel* label)
{
    return label->palette().color(QPalette::WindowText) == label->parentWidget()->palette().color(QPalette::WindowText);
}

} // namespace

TEST(RecordTimes, ShippedTableListsPlainChoicesAndTheCustomEntry)
{
    WizardRig rig;
    rig.load();
    auto& p = page(rig);
    const QStringList names = entries(p.cboRecordFrom);
    ASSERT_GE(names.size(), 8);
    EXPECT_EQ(names.last(), "Custom...");
    EXPECT_EQ(p.cboRecordFrom->currentIndex(), 0);
    EXPECT_TRUE(p.txtCustom->isHidden());
    EXPECT_TRUE(rig.msg.shown.empty());
    // Every row is a usable choice: a length, and a pause inside it.
    for (int i = 0; i < names.size() - 1; ++i) {
        const float length = p.GetRecordTime(names[i]).value();
        const float split = p.GetSplitTime(names[i]).value();
        EXPECT_GT(length, 0) << names[i].toStdString();
        EXPECT_LE(length, 546) << names[i].toStdString();
        EXPECT_TRUE(split == 0 || split < length) << names[i].toStdString();
    }
    // The cassettes pause at half their length.
    for (const char* tape : {"C46", "C60", "C90", "C120"}) {
        const auto it = std::find_if(names.begin(), names.end(), [&](const QString& n) { return n.contains(tape); });
        ASSERT_NE(it, names.end()) << tape;
        EXPECT_EQ(p.GetSplitTime(*it).value() * 2, p.GetRecordTime(*it)) << tape;
    }
    EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                            [&](const QString& n) { return n != "Custom..." && p.GetSplitTime(n) == 0; }));
    EXPECT_TRUE(rig.msg.shown.empty());
}

TEST(RecordTimes, FilesFillTheListAsWritten)
{
    struct Case {
        const char* what;
        QByteArray file;
        QStringList list;
        int selected;
        bool spoilt;
    };
    const Case cases[] = {
        {"empty file", "", {"Custom..."}, 0, false},
        {"three records", "A,10,5\r\nB,20,0\r\nC,30,15\r\n", {"A", "B", "C", "Custom..."}, 0, false},
        {"quoted name with a comma, no final line break",
         "\"Side A, then B\",60,30",
         {"Side A, then B", "Custom..."},
         0,
         false},
        {"duplicate name", "A,10,5\r\nA,20,7\r\n", {"A", "A", "Custom..."}, 0, false},
        {"last record lacks its third item", "A,10,5\r\nB,20,0\r\nC,30\r\n", {"A", "B"}, -1, true},
        {"a number item that is no number", "A,10,5\r\nB,twenty,0\r\nC,30,15\r\n", {"A"}, -1, true},
        {"name alone", "A\r\n", {}, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WizardRig rig;
        rig.writeProgramFile("recordtime.dll", c.file);
        rig.load();
        auto& p = page(rig);
        EXPECT_EQ(entries(p.cboRecordFrom), c.list);
        EXPECT_EQ(p.cboRecordFrom->currentIndex(), c.selected);
        if (c.spoilt) {
            EXPECT_EQ(rig.msg.shown, std::vector<MessageRequest>{SpoiltTable});
            // Nothing was chosen, so no estimate was made; the program goes on.
            EXPECT_TRUE(p.lblRecSpace->text().isEmpty());
            EXPECT_FALSE(rig.win().ended());
            EXPECT_EQ(rig.w.CurrentScreen, 0);
        } else {
            EXPECT_TRUE(rig.msg.shown.empty());
            EXPECT_FALSE(p.lblRecSpace->text().isEmpty());
        }
    }
}

TEST(RecordTimes, AnEnormousFileIsReadOnlyAsFarAsATableCouldReach)
{
    // Far beyond any table. Read in full at every lookup (and every name
    // listed) it would hold the wizard up for many seconds each time; only
    // the whole lines of its first 64 KiB count, and it is reported as
    // spoilt.
    const QByteArray row = "\"Cassette C90 (45 minutes a side), extended\",90,45\r\n";
    QByteArray million;
    million.reserve(row.size() * 1000000);
    for (int i = 0; i < 1000000; ++i)
        million += row;
    // The limit falls inside the last item of B's line: cut there, B would
    // read as a record with another pause point.
    QByteArray cutNumber;
    for (int i = 0; i < 9361; ++i)
        cutNumber += "A,1,0\r\n";
    cutNumber += "B,10,1234567890\r\n";
    cutNumber += QByteArray(70000, '\n');
    struct Case {
        const char* what;
        QByteArray file;
        int rows;
        QString first;
    };
    const Case cases[] = {
        {"a million rows", million, int((64 << 10) / row.size()), "Cassette C90 (45 minutes a side), extended"},
        {"one line of 50 MB", QByteArray(50 << 20, 'x'), 0, ""},
        {"a number cut by the limit", cutNumber, 9361, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WizardRig rig;
        rig.writeProgramFile("recordtime.dll", c.file);
        rig.load();
        auto& p = page(rig);
        EXPECT_EQ(rig.msg.shown, std::vector<MessageRequest>{SpoiltTable});
        EXPECT_FALSE(rig.win().ended());
        ASSERT_EQ(p.cboRecordFrom->count(), c.rows);
        EXPECT_EQ(p.cboRecordFrom->currentIndex(), -1);
        if (c.rows == 0)
            continue;
        EXPECT_EQ(p.cboRecordFrom->itemText(0), c.first);
        EXPECT_EQ(p.cboRecordFrom->itemText(c.rows - 1), c.first);
        // Choosing an entry looks it up in the same part of the file.
        pick(p.cboRecordFrom, 0);
        EXPECT_EQ(rig.msg.shown.size(), 2u);
        EXPECT_EQ(p.GetRecordTime(c.first), c.first == "A" ? 1 : 90);
        EXPECT_EQ(p.GetSplitTime("B"), 0);
    }
}

TEST(RecordTimes, EmptyTableShowsTheCustomBoxAtOnce)
{
    WizardRig rig;
    rig.writeProgramFile("recordtime.dll", "");
    rig.load();
    auto& p = page(rig);
    EXPECT_FALSE(p.txtCustom->isHidden());
    EXPECT_FALSE(p.lblCus1->isHidden());
    EXPECT_FALSE(p.lblCus2->isHidden());
    EXPECT_EQ(p.txtCustom->text(), "15");
    EXPECT_EQ(p.lblRecSpace->text(), "This recording temporarily requires up to 303.03 MB. You have enough space.");
}

TEST(RecordTimes, LookupsTakeTheLastMatchExactly)
{
    WizardRig rig;
    rig.writeProgramFile("recordtime.dll", "A,10,5\r\nB,20.5,0\r\nA,30,12.25\r\n\"a\",1,1\r\n");
    rig.load();
    auto& p = page(rig);
    struct Case {
        const char* name;
        float length, split;
    };
    const Case cases[] = {
        {"A", 30, 12.25f},   // the later record wins
        {"B", 20.5f, 0},     // a fraction; no pause
        {"a", 1, 1},         // case counts
        {" A", 0, 0},        // no trimming
        {"Custom...", 0, 0}, // not a record of the file
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p.GetRecordTime(c.name), c.length) << c.name;
        EXPECT_EQ(p.GetSplitTime(c.name), c.split) << c.name;
    }
    EXPECT_TRUE(rig.msg.shown.empty());

    // A file that has a "Custom..." record answers for it like any other.
    rig.writeProgramFile("recordtime.dll", "\"Custom...\",40,20\r\n");
    EXPECT_EQ(p.GetRecordTime("Custom..."), 40);
    EXPECT_EQ(p.GetSplitTime("Custom..."), 20);
}

TEST(RecordTimes, LookupsReadTheFileAfreshAndReportASpoiltOne)
{
    WizardRig rig;
    rig.writeProgramFile("recordtime.dll", "A,10,5\r\nB,20,0\r\n");
    rig.load();
    auto& p = page(rig);

    rig.writeProgramFile("recordtime.dll", "A,11,6\r\nB,21,0\r\n");
    EXPECT_EQ(p.GetRecordTime("A"), 11);

    // Spoilt after a match: the value found so far, and the message.
    rig.writeProgramFile("recordtime.dll", "A,12,6\r\nB,xx,0\r\nA,40,20\r\n");
    EXPECT_EQ(p.GetRecordTime("A"), 12);
    EXPECT_EQ(p.GetSplitTime("B"), 0);
    EXPECT_EQ(rig.msg.shown, (std::vector<MessageRequest>{SpoiltTable, SpoiltTable}));
    EXPECT_FALSE(rig.win().ended());
}

TEST(RecordTimes, MissingTableAtStartUpEndsTheProgramBeforeAnythingElse)
{
    WizardRig rig;
    QFile::remove(rig.programFile("recordtime.dll"));
    rig.load();
    EXPECT_EQ(rig.msg.shown, std::vector<MessageRequest>{MissingTable});
    EXPECT_EQ(rig.kernel.endCalls, 1);
    EXPECT_TRUE(rig.win().ended());
    // Start-up stopped there: no mixer set up, no window shown.
    EXPECT_TRUE(rig.mixer.log.isEmpty());
    EXPECT_FALSE(rig.win().isVisible());
}

TEST(RecordTimes, TableDeletedWhileRunningEndsTheProgramAtTheNextLookup)
{
    // Choosing a table entry looks it up.
    {
        WizardRig rig;
        rig.load();
        auto& p = page(rig);
        const QString before = p.lblRecSpace->text();
        QFile::remove(rig.programFile("recordtime.dll"));
        pick(p.cboRecordFrom, 1);
        EXPECT_EQ(rig.msg.shown, std::vector<MessageRequest>{MissingTable});
        EXPECT_EQ(rig.kernel.endCalls, 1);
        EXPECT_TRUE(rig.wz().host.ended());
        EXPECT_EQ(p.lblRecSpace->text(), before); // nothing after the end
    }
    // A run starts with a lookup even when the custom entry is chosen.
    {
        WizardRig rig;
        rig.load();
        auto& p = page(rig);
        pick(p.cboRecordFrom, p.cboRecordFrom->count() - 1);
        EXPECT_FALSE(p.txtCustom->isHidden());
        EXPECT_TRUE(rig.msg.shown.empty());
        QFile::remove(rig.programFile("recordtime.dll"));
        EXPECT_EQ(p.GetRecordTime(p.cboRecordFrom->currentText()), std::nullopt);
        EXPECT_TRUE(rig.wz().host.ended());
        EXPECT_EQ(rig.msg.shown, std::vector<MessageRequest>{MissingTable});
    }
}

// ---- the disk space check ----

TEST(DiskSpace, SpaceStringsAndEstimates)
{
    const QLocale c(QLocale::C);
    struct Size {
        qint64 bytes;
        const char* text;
    };
    const Size sizes[] = {
        {0, "0 bytes"},       {1, "1 bytes"},    {1024, "1024 bytes"},     {1025, "1 KB"},
        {1048576, "1024 KB"}, {1048577, "1 MB"}, {12884901888LL, "12 GB"}, {2199023255552LL, "2048 GB"},
    };
    for (const Size& s : sizes)
        EXPECT_EQ(setup::GetSpaceString(setup::byteCountFromBytes(s.bytes), c), s.text) << s.bytes;

    struct Estimate {
        double minutes;
        qint64 bytes;
        const char* text;
    };
    const Estimate estimates[] = {
        {1, 21183120, "20.2 MB"},    {15, 317746800, "303.03 MB"}, {45, 953240400, "909.08 MB"},
        {60, 1270987200, "1.18 GB"}, {2.5, 52957800, "50.5 MB"},   {0, 0, "0 bytes"},
    };
    for (const Estimate& e : estimates) {
        const auto needed = setup::neededSpace(e.minutes);
        ASSERT_TRUE(needed) << e.minutes;
        EXPECT_EQ(*needed, e.bytes * ByteUnit) << e.minutes;
        EXPECT_EQ(setup::GetSpaceString(*needed, c), e.text) << e.minutes;
    }

    // The user's decimal separator, and no group separators.
    EXPECT_EQ(setup::GetSpaceString(*setup::neededSpace(1), QLocale(QLocale::German)), "20,2 MB");
    EXPECT_EQ(setup::GetSpaceString(setup::byteCountFromBytes(1000000000000000LL / 1000), QLocale(QLocale::German)),
              "931,32 GB");
}

TEST(DiskSpace, FixedPointRounding)
{
    // Division by 1,024 to four decimals: the half goes to the even neighbour.
    EXPECT_EQ(setup::divideBy1024(512), 0);
    EXPECT_EQ(setup::divideBy1024(1536), 2);
    EXPECT_EQ(setup::divideBy1024(1537), 2);
    EXPECT_EQ(setup::divideBy1024(2559), 2);
    EXPECT_EQ(setup::divideBy1024(2560), 2);
    EXPECT_EQ(setup::divideBy1024(2561), 3);
    // RoundTo goes half up on the exact value (a double would make 1.005
    // into 1.00499... and round it down).
    EXPECT_EQ(setup::RoundTo(10050, 2), 1.01);
    EXPECT_EQ(setup::RoundTo(10049, 2), 1.0);
    EXPECT_EQ(setup::RoundTo(-10050, 2), -1.0);
    EXPECT_EQ(setup::RoundTo(25000, 0), 3.0);
    // Percentages are floored exactly: 29 % would come out as 28 through
    // 0.29 x 100 in floating point.
    EXPECT_EQ(setup::freePercent(29, 100), 29);
    EXPECT_EQ(setup::freePercent(12, 30), 40);
    EXPECT_EQ(setup::freePercent(1, 3), 33);
    EXPECT_FALSE(setup::freePercent(1, 0));
    // Beyond the fixed-point range there is no estimate.
    EXPECT_TRUE(setup::neededSpace(43'000'000));
    EXPECT_FALSE(setup::neededSpace(44'000'000));
    EXPECT_FALSE(setup::neededSpace(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(setup::byteCountFromBytes(std::numeric_limits<qint64>::max()), std::numeric_limits<qint64>::max());
}

TEST(DiskSpace, PageShowsTheDiskOfTheTemporaryFolderAndTheVerdict)
{
    WizardRig rig;
    rig.kernel.space = platform::DiskSpace{12LL << 30, 30LL << 30};
    rig.writeProgramFile("recordtime.dll", "\"One hour\",60,30\r\n");
    rig.load();
    toRecordOptions(rig);
    auto& p = page(rig);
    EXPECT_EQ(p.lblHDDSpace->text(), "You have 30 GB of hard disk space with 12 GB (40%) free.");
    EXPECT_EQ(p.lblRecSpace->text(), "This recording temporarily requires up to 1.18 GB. You have enough space.");
    EXPECT_TRUE(isPlain(p.lblRecSpace));
    EXPECT_TRUE(rig.win().cmdNext()->isEnabled());
    // The recording goes to the temporary folder, so that disk is checked.
    ASSERT_FALSE(rig.kernel.queriedFolders.isEmpty());
    for (const QString& folder : rig.kernel.queriedFolders)
        EXPECT_EQ(folder, rig.tempDir.path());
}

TEST(DiskSpace, WithoutATemporaryFolderTheCurrentFolderIsChecked)
{
    WizardRig rig;
    rig.kernel.tempDir.clear();
    rig.load();
    ASSERT_FALSE(rig.kernel.queriedFolders.isEmpty());
    for (const QString& folder : rig.kernel.queriedFolders)
        EXPECT_EQ(folder, "");
}

TEST(DiskSpace, NeedEqualToFreeFitsAndOneByteLessDoesNot)
{
    const qint64 oneMinute = 21183120;
    for (qint64 free : {oneMinute, oneMinute - 1}) {
        WizardRig rig;
        rig.kernel.space = platform::DiskSpace{free, 100LL << 30};
        rig.writeProgramFile("recordtime.dll", "\"One minute\",1,0\r\n");
        rig.load();
        toRecordOptions(rig);
        auto& p = page(rig);
        const bool fits = free == oneMinute;
        EXPECT_EQ(rig.win().cmdNext()->isEnabled(), fits) << free;
        EXPECT_EQ(isRed(p.lblRecSpace), !fits) << free;
        EXPECT_EQ(p.lblRecSpace->text(),
                  fits ? "This recording temporarily requires up to 20.2 MB. You have enough space."
                       : "This recording temporarily requires up to 20.2 MB. You don't have enough space to "
                         "record this long. Please choose a shorter recording length.")
            << free;
    }
}

TEST(DiskSpace, CustomLengthBoxFollowsTheChoiceAndItsText)
{
    WizardRig rig;
    // Room for 20 minutes, not for 45.
    rig.kernel.space = platform::DiskSpace{20 * 21183120LL, 30LL << 30};
    rig.writeProgramFile("recordtime.dll", "\"Long\",45,0\r\n\"Short\",10,0\r\n");
    rig.load();
    auto& p = page(rig);
    auto* next = rig.win().cmdNext();
    // The first length does not fit, but that is Record Options' business:
    // the user must be able to get there to choose another.
    EXPECT_TRUE(next->isEnabled());
    EXPECT_TRUE(isRed(p.lblRecSpace));
    toRecordOptions(rig);
    EXPECT_FALSE(next->isEnabled());

    pick(p.cboRecordFrom, 2); // Custom...
    EXPECT_FALSE(p.txtCustom->isHidden());
    EXPECT_FALSE(p.lblCus1->isHidden());
    EXPECT_EQ(p.lblRecSpace->text(), "This recording temporarily requires up to 303.03 MB. You have enough space.");
    EXPECT_TRUE(next->isEnabled());

    p.txtCustom->setText("45");
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(isRed(p.lblRecSpace));

    // Cleared: the estimate text goes, Next stays as it was.
    p.txtCustom->setText("");
    EXPECT_EQ(p.lblRecSpace->text(), "");
    EXPECT_FALSE(next->isEnabled());
    p.txtCustom->setText("abc");
    EXPECT_EQ(p.lblRecSpace->text(), "");
    // Leaving the empty box estimates 0 bytes (Next refuses it later).
    p.txtCustom->setText("");
    p.txtCustom_LostFocus();
    EXPECT_EQ(p.lblRecSpace->text(), "This recording temporarily requires up to 0 bytes. You have enough space.");
    EXPECT_TRUE(next->isEnabled());

    p.txtCustom->setText("2.5 minutes");
    EXPECT_EQ(p.lblRecSpace->text(), "This recording temporarily requires up to 50.5 MB. You have enough space.");

    pick(p.cboRecordFrom, 1); // Short
    EXPECT_TRUE(p.txtCustom->isHidden());
    EXPECT_TRUE(p.lblCus2->isHidden());
    EXPECT_EQ(p.lblRecSpace->text(), "This recording temporarily requires up to 202.02 MB. You have enough space.");
}

TEST(DiskSpace, LeavingTheCustomBoxForAnotherControlRecomputes)
{
    WizardRig rig;
    rig.writeProgramFile("recordtime.dll", "");
    rig.load();
    auto& p = page(rig);
    rig.win().Page0Next();
    rig.win().fraScreen(5)->hide();
    rig.win().fraScreen(1)->show();
    QApplication::setActiveWindow(&rig.win());
    p.txtCustom->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(p.txtCustom->hasFocus());
    p.txtCustom->setText("");
    EXPECT_EQ(p.lblRecSpace->text(), "");
    p.cboRecordFrom->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(p.lblRecSpace->text(), "This recording temporarily requires up to 0 bytes. You have enough space.");
}

TEST(DiskSpace, UnknownSizesNeitherCrashNorGuess)
{
    // A length beyond any disk: no number, and Next stays off.
    {
        WizardRig rig;
        rig.writeProgramFile("recordtime.dll", "");
        rig.load();
        toRecordOptions(rig);
        auto& p = page(rig);
        p.txtCustom->setText("1e20");
        EXPECT_EQ(p.lblRecSpace->text(),
                  "This recording length is too long to estimate. Please choose a shorter recording length.");
        EXPECT_TRUE(isRed(p.lblRecSpace));
        EXPECT_FALSE(rig.win().cmdNext()->isEnabled());
        EXPECT_EQ(p.lblHDDSpace->text(), "You have 30 GB of hard disk space with 12 GB (40%) free.");
    }
    // A disk that cannot be asked, or reports no size: the need is shown,
    // the check is said to be impossible, and the run is not blocked.
    for (std::optional<platform::DiskSpace> space :
         {std::optional<platform::DiskSpace>{}, std::optional<platform::DiskSpace>{platform::DiskSpace{0, 0}}}) {
        WizardRig rig;
        rig.kernel.space = space;
        rig.writeProgramFile("recordtime.dll", "\"One minute\",1,0\r\n");
        rig.load();
        toRecordOptions(rig);
        auto& p = page(rig);
        EXPECT_EQ(p.lblHDDSpace->text(), "The size and free space of the disk could not be read.");
        EXPECT_EQ(p.lblRecSpace->text(),
                  "This recording temporarily requires up to 20.2 MB. The free space could not be checked.");
        EXPECT_TRUE(rig.win().cmdNext()->isEnabled());
    }
}
