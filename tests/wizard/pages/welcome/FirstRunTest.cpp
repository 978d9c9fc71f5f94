// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/UserConfigHome.h"
#include "support/WizardRig.h"

#include "core/common/Settings.h"
#include "wizard/kit/HelpLinks.h"
#include "wizard/kit/LinkLabel.h"
#include "wizard/kit/NoticeDialog.h"
#include "wizard/kit/Twips.h"
#include "wizard/pages/welcome/FirstRun.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using platform::MessageRequest;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// Checks the first start of the wizard, then its choice of configuration folder, its help and web
// links, and the layout of the legal notice. The first-start tests build a rig, set up the marker
// file, the addresses and the scripted message answers, and only then call load(), because that
// call runs the whole first-start sequence. A timer-driven helper dismisses the modal notice from
// inside that call and records the state it found. The tests then compare that record with what
// the rig's fakes collected: message boxes, opened addresses and end calls.
enum class Answer { Agree, Exit, Escape, CloseBox };

// Answers the legal notice as a user would, once it is up and modal: clicks
// one of its buttons, presses Esc or closes it. It notes what it saw at that
// moment. Without it, a notice that came up would wait for ever.
class NoticeAnswerer {
public:
    // Keeps a reference to the rig, so it must be declared after the rig and die before it. The
    // timer starts here, before load(), because load() does not return while the notice waits for
    // an answer.
    explicit NoticeAnswerer(WizardRig& rig, Answer answer) : rig_(rig), answer_(answer)
    {
        // The modal notice runs its own event loop, which still delivers timer ticks; that is how
        // poll() gets to run while load() is blocked.
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    // Counts the notices answered: each answer closes the notice, so the next tick no longer finds
    // it. The fields below describe the latest one only.
    int seen = 0;
    bool mainWindowShown = false;
    bool modal = false;
    bool ownedByMainWindow = false;
    size_t boxesBefore = 0;
    // Starts as true so that a test expecting no marker fails if poll() never met a notice.
    bool markerBefore = true;

private:
    void poll()
    {
        // The cast gives null both when nothing is modal and when some other dialog is, so such a
        // tick does nothing and the timer tries again.
        auto* notice = qobject_cast<app::NoticeDialog*>(QApplication::activeModalWidget());
        if (!notice || !notice->isVisible())
            return;
        // Everything is recorded before the answer is given, since answering lets start-up go on
        // to the question and the marker.
        ++seen;
        mainWindowShown = rig_.win().isVisible();
        modal = notice->isModal();
        ownedByMainWindow = notice->parentWidget() == &rig_.win();
        boxesBefore = rig_.msg.shown.size();
        markerBefore = QFile::exists(rig_.wz().parts.firstRun->markerPath());
        switch (answer_) {
        case Answer::Agree: QTest::mouseClick(notice->cmdAgree, Qt::LeftButton); break;
        case Answer::Exit: QTest::mouseClick(notice->cmdExit, Qt::LeftButton); break;
        case Answer::Escape: QTest::keyClick(notice, Qt::Key_Escape); break;
        case Answer::CloseBox: notice->close(); break;
        }
    }

    WizardRig& rig_;
    Answer answer_;
    QTimer timer_;
};

// Appended to the registration address as it stands: ".../register/index.asp" is expected to open
// as ".../register/index.asp?progname=Spoolwright&version=1.1".
const QString Query = QStringLiteral("?progname=Spoolwright&version=1.1");

const MessageRequest WelcomeQuestion{
    "Welcome to Kelvane Spoolwright!\r\nWould you like to register and receive information about new "
    "versions and updates? Registration is free and takes only a few moments!",
    "Welcome", MsgIcon::Information, MsgButtons::YesNo, MsgAnswer::Yes};

} // namespace

TEST(FirstRun, WithTheMarkerPresentNothingIsShown)
{
    WizardRig rig;
    // Agreeing is not expected to happen here. The helper is present so that an unwanted notice
    // shows up as a count of 1 instead of blocking the test.
    NoticeAnswerer notice(rig, Answer::Agree);
    rig.load();
    EXPECT_EQ(notice.seen, 0);
    EXPECT_TRUE(rig.msg.shown.empty());
    EXPECT_TRUE(rig.shell.opened.isEmpty());
    EXPECT_FALSE(rig.win().ended());
}

TEST(FirstRun, DecliningTheNoticeEndsAtOnceWithoutTheMarkerAndItComesBack)
{
    for (Answer decline : {Answer::Exit, Answer::Escape, Answer::CloseBox}) {
        SCOPED_TRACE(int(decline));
        // A new rig for each way of declining, so that end calls and messages start from zero.
        WizardRig rig;
        QFile::remove(rig.programFile("register.txt"));
        NoticeAnswerer notice(rig, decline);
        rig.load();

        EXPECT_EQ(notice.seen, 1);
        EXPECT_EQ(rig.kernel.endCalls, 1);
        EXPECT_TRUE(rig.win().ended());
        EXPECT_FALSE(QFile::exists(rig.programFile("register.txt")));
        EXPECT_TRUE(rig.msg.shown.empty());
        EXPECT_TRUE(rig.shell.opened.isEmpty());

        // The next start finds no marker and asks again.
        rig.wz().parts.firstRun->run();
        EXPECT_EQ(notice.seen, 2);
    }
}

TEST(FirstRun, AgreeingLeavesAnEmptyMarkerThenNoOpensNothing)
{
    WizardRig rig;
    QFile::remove(rig.programFile("register.txt"));
    rig.msg.answers = {MsgAnswer::No};
    NoticeAnswerer notice(rig, Answer::Agree);
    rig.load();

    EXPECT_EQ(notice.seen, 1);
    // The notice is the last step of start-up, modal over the shown window,
    // and comes before the welcome question and before the marker.
    EXPECT_TRUE(notice.mainWindowShown);
    EXPECT_TRUE(notice.modal);
    EXPECT_TRUE(notice.ownedByMainWindow);
    EXPECT_EQ(notice.boxesBefore, 0u);
    EXPECT_FALSE(notice.markerBefore);

    ASSERT_EQ(rig.msg.shown.size(), 1u);
    EXPECT_EQ(rig.msg.shown[0], WelcomeQuestion);
    EXPECT_TRUE(rig.shell.opened.isEmpty());
    // QFileInfo reports size 0 for a missing file too, so the isFile() check after it is what
    // proves that an empty marker was written.
    EXPECT_EQ(QFileInfo(rig.programFile("register.txt")).size(), 0);
    EXPECT_TRUE(QFileInfo(rig.programFile("register.txt")).isFile());
    EXPECT_EQ(rig.kernel.endCalls, 0);
    EXPECT_EQ(rig.win().visibleScreen(), 0);

    // Answered once, never again.
    rig.wz().parts.firstRun->run();
    EXPECT_EQ(notice.seen, 1);
    EXPECT_EQ(rig.msg.shown.size(), 1u);
}

TEST(FirstRun, AgreeingThenYesOpensTheRegistrationPageWithItsQuery)
{
    const QString custom = QStringLiteral("http://register.example.test/register/index.asp");
    for (const QString& address : {common::WebSettings::defaults().RegistrationPageAddress, custom}) {
        SCOPED_TRACE(address.toStdString());
        WizardRig rig;
        QFile::remove(rig.programFile("register.txt"));
        rig.wz().web.RegistrationPageAddress = address;
        rig.msg.answers = {MsgAnswer::Yes};
        NoticeAnswerer notice(rig, Answer::Agree);
        rig.load();

        EXPECT_EQ(notice.seen, 1);
        EXPECT_EQ(rig.shell.opened, QStringList{address + Query});
        EXPECT_EQ(rig.shell.operations, QStringList{"Open"});
        EXPECT_TRUE(QFile::exists(rig.programFile("register.txt")));
    }
    // The first pass of the loop takes its expected address from the same defaults it tests, so a
    // wrong default would pass there; this line pins its ending.
    EXPECT_TRUE(common::WebSettings::defaults().RegistrationPageAddress.endsWith("/register/index.asp"));
}

TEST(FirstRun, MarkerIsKeptInTheConfigurationFolder)
{
    WizardRig rig; // its program folder holds a marker
    QTemporaryDir config;
    // Must be set before load(). The marker in the program folder then no longer counts, which is
    // why the notice is still expected once.
    rig.wz().ConfigFolder = config.path();
    rig.msg.answers = {MsgAnswer::No};
    NoticeAnswerer notice(rig, Answer::Agree);
    rig.load();

    EXPECT_EQ(notice.seen, 1);
    EXPECT_TRUE(QFile::exists(QDir(config.path()).filePath("register.txt")));
    rig.wz().parts.firstRun->run();
    EXPECT_EQ(notice.seen, 1);
}

TEST(ConfigFolder, MainWindowKeepsItsFilesInTheChosenFolder)
{
    QTemporaryDir home;
    UserConfigHome xdg(home.path());
    WizardRig rig;
    EXPECT_EQ(rig.wz().ConfigFolder, rig.programDir.path());
    EXPECT_EQ(rig.wz().parts.firstRun->markerPath(), rig.programFile("register.txt"));

    // Nobody can create files in /proc, not even root, so this program folder cannot hold the
    // marker, and the user's configuration folder is expected instead. It is set before the second
    // window is built, as the folders are checked without a load().
    rig.kernel.programDir = "/proc";
    app::MainWindow installed(rig.w, rig.m, rig.services);
    EXPECT_EQ(installed.wizard().ProgramFolder, "/proc");
    EXPECT_EQ(installed.wizard().ConfigFolder, QDir(home.path()).filePath("spoolwright"));
    EXPECT_EQ(installed.wizard().parts.firstRun->markerPath(), QDir(home.path()).filePath("spoolwright/register.txt"));
}

TEST(Links, EachLabelOpensItsOwnTopicOrPageWhenClicked)
{
    WizardRig rig;
    rig.load();
    // Changed after load(), so the links must use the addresses as they are at the click.
    rig.wz().web.DownloadPageAddress = "http://dl.test/spoolwright/download.htm";
    rig.wz().web.SuggestionPageAddress = "http://dl.test/support/suggest.htm";
    // A null address marks a help link, checked by its topic; otherwise the topic is ignored and
    // the address is checked.
    const struct {
        int page;
        const char* caption;
        int topic;
        const char* address;
    } cases[] = {
        {0, "Basic Walkthrough.", 2, nullptr},
        {5, "More Information", 3, nullptr},
        {5, "Click here for help.", 3, nullptr},
        {10, "More Information", 4, nullptr},
        {1, "More Information", 5, nullptr},
        {4, "More Information", 7, nullptr},
        {11, "Help on this step", 7, nullptr},
        // Nothing is added to these two, unlike the registration page.
        {0, "&Check for Update", 0, "http://dl.test/spoolwright/download.htm"},
        {0, "&Suggest a Feature", 0, "http://dl.test/support/suggest.htm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + " " + c.caption);
        app::LinkLabel* label = nullptr;
        // The search stays within one page because "More Information" appears on several, with
        // different topics.
        for (auto* l : rig.win().fraScreen(c.page)->findChildren<app::LinkLabel*>())
            if (l->caption() == c.caption)
                label = l;
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 192));
        rig.win().HideScreens();
        rig.win().fraScreen(c.page)->show();

        // One rig serves every case, so the records are emptied before each click; the checks
        // below expect exactly one entry.
        rig.help.topics.clear();
        rig.help.files.clear();
        rig.shell.opened.clear();
        QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
        if (c.address) {
            EXPECT_EQ(rig.shell.opened, QStringList{c.address});
            EXPECT_TRUE(rig.help.topics.empty());
        } else {
            EXPECT_EQ(rig.help.topics, std::vector<int>{c.topic});
            EXPECT_EQ(rig.help.files, QStringList{rig.programFile("spoolwright.hlp")});
            EXPECT_TRUE(rig.shell.opened.isEmpty());
        }
    }
}

TEST(RunFile, HandsTheAddressToTheShellWithItsVerb)
{
    fakes::FakeShell shell;
    // The space in the address must arrive unchanged, not percent-encoded.
    app::RunFile(shell, "https://example.org/a b", "Open", "", "", 0);
    ASSERT_EQ(shell.opened.size(), 1);
    EXPECT_EQ(shell.opened[0], "https://example.org/a b");
    EXPECT_EQ(shell.operations[0], "Open");
}

TEST(Notice, HasItsCaptionLayoutAndTextThatFits)
{
    QWidget owner;
    app::NoticeDialog notice(&owner);
    EXPECT_EQ(notice.windowTitle(), "Legal Notice");
    EXPECT_EQ(notice.size(), QSize(app::twipsToPixels(4890), app::twipsToPixels(3390)));
    EXPECT_FALSE(notice.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(notice.fraLegal->title(), "Legal Notice");
    EXPECT_TRUE(notice.fraLegal->font().bold());
    EXPECT_EQ(notice.cmdAgree->text(), "I &Agree");
    EXPECT_EQ(notice.cmdExit->text(), "&Exit");
    // In twips, this button ends at 2880 + 855 = 3735, leaving 105 before Exit at 3840. Exit ends
    // at 4695, within the window's 4890, and both end at 3135, above its 3390.
    EXPECT_EQ(notice.cmdAgree->geometry(), app::twipsRect(2880, 2760, 855, 375));
    EXPECT_EQ(notice.cmdExit->geometry(), app::twipsRect(3840, 2760, 855, 375));
    EXPECT_TRUE(notice.Label1->text().contains("Spoolwright"));
    EXPECT_FALSE(notice.Label1->text().contains('\n'));

    // A notice the user must accept has to be readable whole: every text is
    // there and fits its label, and every control lies inside the window.
    for (QLabel* label : {notice.Label13, notice.Label16, notice.Label1}) {
        // An empty text would fit any label, so a minimum length comes first.
        EXPECT_GT(label->text().trimmed().size(), 15);
        // Wraps the text at the label's width. Too many lines make the result too high; a single
        // word longer than a line makes it too wide.
        const QRect need = label->fontMetrics().boundingRect(
            QRect(QPoint(), label->size()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, label->text());
        EXPECT_LE(need.height(), label->height()) << label->text().toStdString();
        EXPECT_LE(need.width(), label->width()) << label->text().toStdString();
    }
    // geometry() is relative to the parent, so comparing it with the notice's own rectangle suits
    // widgets placed directly in the notice. The casts give the list one element type.
    for (QWidget* w : {static_cast<QWidget*>(notice.fraLegal), static_cast<QWidget*>(notice.Label1),
                       static_cast<QWidget*>(notice.cmdAgree), static_cast<QWidget*>(notice.cmdExit)})
        EXPECT_TRUE(notice.rect().contains(w->geometry())) << w->metaObject()->className();
    EXPECT_TRUE(notice.Label13->text().contains("copyright"));
    EXPECT_TRUE(notice.Label16->text().contains("responsible"));
}
