// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/WizardRig.h"

#include "support/ClipboardCases.h"

#include "platform/widgets/ClipLight.h"
#include "platform/widgets/HelpWindow.h"
#include "platform/widgets/LevelMeter.h"
#include "platform/widgets/RecScope.h"
#include "wizard/kit/LinkLabel.h"
#include "wizard/pages/recording/RecordingRun.h"
#include "wizard/pages/setup/RecordOptionsPage.h"
#include "wizard/pages/setup/SourceLevelPage.h"
#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>
#include <map>
#include <set>

using platform::MessageRequest;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// The expected enabled states in the order Back, Next, Cancel, so {true, false, true} means that
// only Next is greyed.
struct Buttons {
    bool back, next, cancel;
};

// EXPECT does not stop the test, so one wrong button still lets the other two be reported. This
// looks at enabled states only, not at captions or visibility.
void expectButtons(WizardRig& rig, Buttons b)
{
    EXPECT_EQ(rig.win().cmdBack()->isEnabled(), b.back);
    EXPECT_EQ(rig.win().cmdNext()->isEnabled(), b.next);
    EXPECT_EQ(rig.win().cmdCancel()->isEnabled(), b.cancel);
}

// The page number is kept in the state and again by the window as the page it shows. Both are
// compared, so a number that moves without its page, or a page without its number, fails. The
// numbers are no walking order: Next goes 0, 5, 10, 1.
void expectPage(WizardRig& rig, int index)
{
    EXPECT_EQ(rig.w.CurrentScreen, index);
    EXPECT_EQ(rig.win().visibleScreen(), index);
}

// Asked by the Cancel button, where QuitQuestion is asked by closing the window. The two differ
// only in "exit" and "quit", so comparing the whole request also shows which path asked.
const MessageRequest ExitQuestion{"Are you sure you want to exit?\r\nIf you exit now you'll lose your recording.",
                                  "Confirm", MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No};
const MessageRequest QuitQuestion{"Are you sure you want to quit?\r\nIf you quit now you'll lose your recording.",
                                  "Confirm", MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No};
const MessageRequest CancelRunQuestion{"Are you sure you want to cancel your recording?", "Cancel", MsgIcon::Question,
                                       MsgButtons::YesNo, MsgAnswer::No};
// The only one of the four questions whose last field is Yes; the others, which give a recording
// up, hold No.
const MessageRequest KeepQuestion{"Would you like to continue with what you've recorded?\r\nClick No to start over.",
                                  "Recording", MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::Yes};

} // namespace

TEST(Wizard, StartsOnTheWelcomePageWithItsState)
{
    WizardRig rig;
    rig.load();
    expectPage(rig, 0);
    expectButtons(rig, {false, true, true});
    EXPECT_EQ(rig.win().cmdBack()->text(), "< &Back");
    EXPECT_EQ(rig.win().cmdNext()->text(), "&Next >");
    EXPECT_EQ(rig.win().cmdCancel()->text(), "Cancel");
    EXPECT_EQ(rig.win().lblVer()->text(), "Kelvane™ Spoolwright™ 1.1");
    EXPECT_EQ(rig.kernel.mutexes, QStringList{"Spoolwright"});
    EXPECT_EQ(rig.wz().HelpFile, rig.programFile("spoolwright.hlp"));
    // The folder is kept with its closing slash, so a file name can be appended to it directly.
    EXPECT_EQ(rig.w.TempFolder, rig.tempDir.path() + "/");
    EXPECT_EQ(rig.m.TrackFolder, rig.w.TempFolder);
    EXPECT_EQ(rig.w.MarkerTabWidth, 1005);
    EXPECT_EQ(rig.w.MarkerMargin, 50);
    EXPECT_EQ(rig.w.CurrentTrack, 0);
    EXPECT_TRUE(rig.m.RawRecordingFile.isEmpty());
    // The preview player is prepared for milliseconds and 50 ms updates.
    for (const char* line : {"DeviceType=WaveAudio", "Wait=0", "Notify=1", "UpdateInterval=50", "TimeFormat=0"})
        EXPECT_TRUE(rig.mm.log.contains(line)) << line;
    EXPECT_TRUE(rig.win().isVisible());
    EXPECT_TRUE(rig.msg.shown.empty());
}

// With no folder to name, the result must stay empty. A slash added to an empty name would point
// at the root of the file system, while an empty prefix leaves file names relative to the current
// folder.
TEST(Wizard, NoTemporaryFolderFallsBackToTheCurrentFolder)
{
    WizardRig rig;
    rig.kernel.tempDir.clear();
    rig.load();
    EXPECT_EQ(rig.w.TempFolder, "");
    EXPECT_EQ(rig.m.TrackFolder, "");
}

TEST(Wizard, NextAndBackWalkThePagesAndKeepButtonStates)
{
    // A disk with room for a short length but not for the first one offered:
    // only Record Options' Next answers to it.
    WizardRig rig;
    // Free bytes come first, then the disk's size: 423,662,400 free of 32,212,254,720. The 45
    // entry below must not fit in that and the 10 entry must.
    rig.kernel.space = platform::DiskSpace{20 * 21183120LL, 30LL << 30};
    // The lines fill the list in their order: "Long" is index 0, chosen at the start, and "Short"
    // is index 1, picked further down.
    rig.writeProgramFile("recordtime.dll", "\"Long\",45,0\r\n\"Short\",10,0\r\n");
    rig.load();
    auto& win = rig.win();
    expectButtons(rig, {false, true, true});

    win.cmdNext_Click();
    expectPage(rig, 5);
    expectButtons(rig, {true, true, true});
    win.cmdBack_Click();
    expectPage(rig, 0);
    expectButtons(rig, {false, true, true});

    win.cmdNext_Click();
    win.cmdNext_Click();
    expectPage(rig, 10);
    expectButtons(rig, {true, true, true});
    win.cmdNext_Click();
    expectPage(rig, 1);
    // Only Next is barred by a length that does not fit. Back and Cancel stay enabled, or the user
    // could not leave the page.
    expectButtons(rig, {true, false, true});
    // Back from a page whose length does not fit leaves no page behind it
    // stuck.
    for (int page : {10, 5, 0}) {
        win.cmdBack_Click();
        expectPage(rig, page);
        EXPECT_TRUE(win.cmdNext()->isEnabled()) << page;
    }
    EXPECT_FALSE(win.cmdBack()->isEnabled());
    // Back on the first page does nothing.
    win.cmdBack_Click();
    expectPage(rig, 0);

    // Record Options shows its verdict again, and follows a shorter choice.
    for (int i = 0; i < 3; ++i)
        win.cmdNext_Click();
    // Three steps from page 0 pass 5 and 10 and end here. Next was enabled again on the way back,
    // so the refusal has to be worked out anew on entering the page.
    expectPage(rig, 1);
    EXPECT_FALSE(win.cmdNext()->isEnabled());
    auto* lengths = rig.wz().parts.recordOptions->cboRecordFrom;
    lengths->setCurrentIndex(1);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // has to send it for the page to hear of the new length.
    emit lengths->activated(1);
    EXPECT_TRUE(win.cmdNext()->isEnabled());
    // Leaving the page and coming back must keep the shorter choice, not fall back to the first
    // entry.
    win.cmdBack_Click();
    win.cmdNext_Click();
    EXPECT_TRUE(win.cmdNext()->isEnabled());
    EXPECT_TRUE(rig.msg.shown.empty());
}

TEST(Wizard, EnterClicksNextAndEscapeClicksCancel)
{
    WizardRig rig;
    rig.load();
    rig.win().activateWindow();
    // The events go straight to the window, so the result does not hang on which child has the
    // focus. sendEvent returns after the key is handled, and the page can be checked at once.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&rig.win(), &enter);
    expectPage(rig, 5);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&rig.win(), &esc);
    EXPECT_EQ(rig.kernel.endCalls, 1);
}

TEST(Wizard, EnterClicksTheFocusedButtonAndNextOnlyWhenNoButtonHasTheFocus)
{
    WizardRig rig;
    rig.load();
    auto& win = rig.win();
    // A widget reports hasFocus only while its window is the active one, so the focus checks below
    // depend on this.
    QApplication::setActiveWindow(&win);
    win.cmdNext_Click();
    win.cmdNext_Click();
    expectPage(rig, 10);
    EXPECT_TRUE(win.cmdNext()->isDefault());

    // Tabbed to Back: Enter goes back, and Next does not look like the
    // default meanwhile.
    win.cmdBack()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(win.cmdBack()->hasFocus());
    EXPECT_FALSE(win.cmdNext()->isDefault());
    QTest::keyClick(win.cmdBack(), Qt::Key_Return);
    expectPage(rig, 5);

    // With no button in focus Enter is Next.
    win.setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(win.cmdNext()->isDefault());
    // Key_Enter is the keypad's key and Key_Return the main one; the window has to treat both
    // alike.
    QTest::keyClick(&win, Qt::Key_Enter);
    expectPage(rig, 10);

    // Enter on a focused help link opens its topic, as Space does.
    QWidget* link = nullptr;
    // Links on pages not shown are children of the window too, but are not visible. The loop
    // leaves the last visible one in link.
    for (app::LinkLabel* label : win.findChildren<app::LinkLabel*>())
        if (label->isVisible())
            link = label;
    ASSERT_NE(link, nullptr);
    link->setFocus(Qt::TabFocusReason);
    const size_t topics = rig.help.topics.size();
    QTest::keyClick(link, Qt::Key_Return);
    EXPECT_EQ(rig.help.topics.size(), topics + 1);
    // Still page 10: the key opened the topic and did not go on to click Next as well.
    expectPage(rig, 10);

    // Tabbed to Cancel: Enter cancels.
    win.cmdCancel()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(win.cmdCancel(), Qt::Key_Return);
    EXPECT_EQ(rig.kernel.endCalls, 1);
    expectPage(rig, 10);
}

TEST(Wizard, CancelWithoutARecordingEndsAtOnceAndRemovesTheRawRecording)
{
    WizardRig rig;
    rig.load();
    rig.win().cmdNext_Click();
    rig.win().cmdCancel_Click();
    EXPECT_TRUE(rig.msg.shown.empty());
    // The rig counts the request to end and the test runs on, so what was closed before it can
    // still be checked: one Close for each of the two players.
    EXPECT_EQ(rig.kernel.endCalls, 1);
    EXPECT_TRUE(rig.win().ended());
    EXPECT_EQ(rig.mm.commands(), QStringList{"Close"});
    EXPECT_EQ(rig.mmControl.commands(), QStringList{"Close"});
}

// Each answer gets a fresh rig, so counts and shown boxes start from nothing.
TEST(Wizard, CancelAfterARecordingAsksFirst)
{
    for (MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Yes}) {
        WizardRig rig;
        rig.load();
        // An empty file stands for the recording: No must leave it on disk, Yes must delete it.
        rig.m.RawRecordingFile = rig.tempFile("RawRecording.wav");
        QFile raw(rig.m.RawRecordingFile);
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
        raw.close();
        rig.w.RecordingMade = True16;
        rig.msg.answers = {answer};
        rig.win().cmdCancel_Click();
        // Fatal on purpose, since reading shown[0] from an empty list would be undefined.
        ASSERT_EQ(rig.msg.shown.size(), 1u);
        EXPECT_EQ(rig.msg.shown[0], ExitQuestion);
        if (answer == MsgAnswer::No) {
            EXPECT_EQ(rig.kernel.endCalls, 0);
            EXPECT_TRUE(QFile::exists(rig.m.RawRecordingFile));
            expectPage(rig, 0);
        } else {
            EXPECT_EQ(rig.kernel.endCalls, 1);
            EXPECT_FALSE(QFile::exists(rig.m.RawRecordingFile));
        }
    }
}

// The boundary lies between 14 and 15. At 14 a confirmed cancel shows one box; at 15 the offer to
// keep the recording follows as a second. Answering No to the first box ends the matter at any
// length tried here.
TEST(Wizard, CancelDuringARunAsksToKeepOnlyAfterFourteenSeconds)
{
    const struct {
        int elapsed;
        std::vector<MsgAnswer> answers;
        size_t boxes;
    } cases[] = {
        {14, {MsgAnswer::Yes}, 1},
        {15, {MsgAnswer::Yes, MsgAnswer::No}, 2},
        {15, {MsgAnswer::No}, 1},
    };
    for (const auto& c : cases) {
        WizardRig rig;
        rig.load();
        // The page number is set by hand, without walking to the page or starting a run, to bring
        // Cancel to the questions of a run.
        rig.w.CurrentScreen = 2;
        rig.w.ElapsedSeconds = std::int16_t(c.elapsed);
        rig.msg.answers.assign(c.answers.begin(), c.answers.end());
        rig.win().cmdCancel_Click();
        ASSERT_EQ(rig.msg.shown.size(), c.boxes) << c.elapsed;
        EXPECT_EQ(rig.msg.shown[0], CancelRunQuestion);
        if (c.boxes == 2) {
            EXPECT_EQ(rig.msg.shown[1], KeepQuestion);
        }
        // Cancelling a run does not end the program, whichever answers were given.
        EXPECT_EQ(rig.kernel.endCalls, 0);
    }
}

TEST(Wizard, ClosingTheWindowAsksWhenARecordingExists)
{
    WizardRig rig;
    rig.load();
    // The flag alone is enough to bring the question; no file is made here.
    rig.w.RecordingMade = True16;
    rig.msg.answers = {MsgAnswer::No};
    // close() returns false when the window refuses the close event. After No nothing may have
    // been shut down yet: no player command, no help quit.
    EXPECT_FALSE(rig.win().close());
    ASSERT_EQ(rig.msg.shown.size(), 1u);
    EXPECT_EQ(rig.msg.shown[0], QuitQuestion);
    EXPECT_TRUE(rig.win().isVisible());
    expectPage(rig, 0);
    EXPECT_TRUE(rig.mm.commands().isEmpty());
    EXPECT_EQ(rig.help.quits, 0);

    rig.msg.answers = {MsgAnswer::Yes};
    EXPECT_TRUE(rig.win().close());
    // The inner parentheses keep the macro from splitting its arguments at the comma, as braces do
    // not protect it.
    EXPECT_EQ(rig.mm.commands(), (QStringList{"Close", "Close"}));
    EXPECT_EQ(rig.mmControl.commands(), QStringList{"Close"});
    EXPECT_EQ(rig.help.quits, 1);
    EXPECT_TRUE(rig.meterIn.log.contains("close"));
    // Closing the window shuts the devices down without the kernel's end call, which Cancel does
    // use.
    EXPECT_EQ(rig.kernel.endCalls, 0);
}

TEST(Wizard, ClosingWithoutARecordingAsksNothing)
{
    WizardRig rig;
    rig.load();
    EXPECT_TRUE(rig.win().close());
    EXPECT_TRUE(rig.msg.shown.empty());
    EXPECT_EQ(rig.help.quits, 1);
}

TEST(Wizard, HelpAndWebLinksOpenTheirTopicsAndPages)
{
    WizardRig rig;
    rig.load();
    // The search covers every page, shown or not, so the links can be clicked without walking the
    // wizard.
    const auto labels = rig.win().findChildren<app::LinkLabel*>();
    std::map<QString, std::vector<int>> topics;
    for (app::LinkLabel* label : labels) {
        // Both counts are taken before the click. A link that adds no help topic must have opened
        // exactly one web page.
        const size_t before = rig.help.topics.size();
        const int opened = int(rig.shell.opened.size());
        label->onClick();
        if (rig.help.topics.size() > before)
            topics[label->caption()].push_back(rig.help.topics.back());
        else
            EXPECT_EQ(rig.shell.opened.size(), opened + 1) << label->caption().toStdString();
    }
    EXPECT_EQ(topics["Basic Walkthrough."], std::vector<int>{2});
    EXPECT_EQ(topics["Click here for help."], std::vector<int>{3});
    EXPECT_EQ(topics["Help on this step"], std::vector<int>{7});
    const std::vector<int> moreInformation = topics["More Information"];
    // Four links share this caption and their order among the children does not matter, so the
    // topics are compared as a multiset.
    EXPECT_EQ(std::multiset<int>(moreInformation.begin(), moreInformation.end()), (std::multiset<int>{3, 4, 5, 7}));
    EXPECT_EQ(rig.shell.opened, (QStringList{rig.wz().web.DownloadPageAddress, rig.wz().web.SuggestionPageAddress}));
    for (const QString& file : rig.help.files)
        EXPECT_EQ(file, rig.programFile("spoolwright.hlp"));
}

TEST(ClipLight, OnTheVolumeSetupMeterAndTheRecordingPageEachWatchTheirOwnInput)
{
    WizardRig rig;
    rig.load();
    platform::ClipLight* meterLight = rig.wz().parts.sourceLevel->WaveRecMeter->clipLight();
    platform::ClipLight* scopeLight = rig.wz().parts.recording->RecScope->clipLight();
    ASSERT_TRUE(meterLight && scopeLight);
    // Both are inside their displays, in view.
    for (platform::ClipLight* light : {meterLight, scopeLight}) {
        // A child's geometry is given in its parent's coordinates, the same ones rect() uses, so
        // the two can be compared directly.
        const QRect area = light->parentWidget()->rect();
        EXPECT_TRUE(area.contains(light->geometry())) << "light at " << light->x() << "," << light->y();
        EXPECT_GE(light->width(), 8);
    }

    // The lowest value a 16-bit sample can hold, in every sample.
    const std::vector<qint16> clip(2 * 1000, -32768);
    rig.meterIn.feed(clip);
    EXPECT_TRUE(meterLight->isLit());
    EXPECT_FALSE(scopeLight->isLit());
    // A meter that stops leaves the light as it was.
    rig.meterIn.onActiveChanged(false);
    EXPECT_TRUE(meterLight->isLit());

    rig.recIn.feed(clip);
    EXPECT_TRUE(scopeLight->isLit());
    rig.recIn.onActiveChanged(false);
    EXPECT_TRUE(scopeLight->isLit());
    // A click puts out the light it lands on and leaves the other lit.
    QTest::mouseClick(scopeLight, Qt::LeftButton);
    EXPECT_FALSE(scopeLight->isLit());
    EXPECT_TRUE(meterLight->isLit());
}

TEST(Wizard, PastingWhateverTheClipboardHoldsIntoAnyBoxIsSafe)
{
    // Every page's boxes, and the help window's text (read-only, but the
    // keys still reach it).
    WizardRig rig;
    rig.load();
    platform::HelpWindow help;
    help.showTopic(assetPath("spoolwright.hlp"), 3);
    ASSERT_NE(help.browser(), nullptr);
    QList<QWidget*> boxes;
    for (QLineEdit* box : rig.win().findChildren<QLineEdit*>())
        boxes.append(box);
    for (QAbstractScrollArea* box : rig.win().findChildren<QAbstractScrollArea*>())
        boxes.append(box);
    // The help window is no child of the wizard, so its browser has to be added by hand.
    boxes.append(help.browser());
    // Without enough boxes the loops below would pass while testing next to nothing.
    ASSERT_GE(boxes.size(), 4);
    const QString helpText = help.browser()->toPlainText();
    for (const fixtures::ClipboardCase& held : fixtures::clipboardCases()) {
        SCOPED_TRACE(held.name);
        held.fill(*QGuiApplication::clipboard());
        for (QWidget* box : boxes) {
            // Ctrl+V and Shift+Insert are both tried, as either may paste. For the wizard's boxes
            // the test is to survive the paste; only the help text is compared afterwards.
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
            QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
        }
    }
    EXPECT_EQ(help.browser()->toPlainText(), helpText);
}
