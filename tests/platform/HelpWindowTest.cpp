// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/HelpWindow.h"

#include "support/Assets.h"

#include <QFile>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>
#include <gtest/gtest.h>
#include <vector>

using platform::findHelpTopic;
using platform::HelpWindow;

namespace {

// An empty string stands for a file that cannot be read; the test using it asserts that the text
// is not empty before it goes on.
QString shippedHelp()
{
    QFile f(assetPath("spoolwright.hlp"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// There is no browser to ask until a topic has been shown, so this gives an empty text then
// instead of following a null pointer.
QString shownText(const HelpWindow& help) { return help.browser() ? help.browser()->toPlainText() : QString(); }

} // namespace

TEST(HelpTopics, AreFoundByTheirWholeContextNumber)
{
    // The sample sets traps for a simple text search: a section tag inside a comment, 12 placed
    // ahead of 2, capital letters, an attribute without quotes or behind another one, and a
    // section with no number. The second title also has an entity and a nested tag, which must
    // come out as "Two & more".
    const QString file
        = QStringLiteral("<html><!-- each <section data-context=\"2\"> is a topic --><body>"
                         "<section data-context=\"12\"><h1>Twelve</h1><p>twelve body</p></section>\n"
                         "<section data-context=\"2\"><h1>Two &amp; <i>more</i></h1><p>two body</p></section>\n"
                         "<SECTION class=\"x\" data-context=7 >\n<H1>Seven</H1>seven body</SECTION>"
                         "<section><h1>No number</h1></section>"
                         "</body></html>");
    const struct {
        int context;
        const char* title;
        const char* body;
    } found[] = {
        {2, "Two & more", "two body"},
        {12, "Twelve", "twelve body"},
        {7, "Seven", "seven body"},
    };
    for (const auto& c : found) {
        const auto topic = findHelpTopic(file, c.context);
        // Has to be an ASSERT, as the topic is dereferenced in the lines that follow.
        ASSERT_TRUE(topic) << c.context;
        EXPECT_EQ(topic->title, c.title);
        EXPECT_TRUE(topic->html.contains(c.body)) << c.context;
        // One topic only: nothing of its neighbours.
        EXPECT_FALSE(topic->html.contains("<section", Qt::CaseInsensitive)) << c.context;
    }
    // Near misses as well as plain absences: 1 is the start of 12, 21 is 12 reversed, and -2
    // contains 2.
    for (int missing : {1, 0, 6, 21, -2})
        EXPECT_FALSE(findHelpTopic(file, missing)) << missing;
}

TEST(HelpTopics, ShippedFileHasAUsefulTopicForEveryHelpLink)
{
    const QString file = shippedHelp();
    ASSERT_FALSE(file.isEmpty());
    for (int context : {2, 3, 4, 5, 7, 8}) {
        const auto topic = findHelpTopic(file, context);
        ASSERT_TRUE(topic) << context;
        EXPECT_FALSE(topic->title.isEmpty()) << context;
        QString text = topic->html;
        // Tags are removed and white space is collapsed first, so the 600 characters count what a
        // reader sees and not the markup.
        text.remove(QRegularExpression("<[^>]*>"));
        EXPECT_GT(text.simplified().size(), 600) << context;
        // Every link inside a topic leads to a topic that exists.
        auto links = QRegularExpression("href=\"topic:(\\d+)\"").globalMatch(topic->html);
        while (links.hasNext()) {
            // The pattern admits digits only, so the number converts without a check unless it is
            // too large for an int.
            const int target = links.next().captured(1).toInt();
            EXPECT_TRUE(findHelpTopic(file, target)) << context << " -> " << target;
        }
        // And every link further down leads to a place in the same topic.
        auto anchors = QRegularExpression("href=\"#([^\"]+)\"").globalMatch(topic->html);
        while (anchors.hasNext()) {
            // The place must be written exactly as <a name="...">; an id attribute, or another
            // attribute ahead of the name, would not be found.
            const QString name = anchors.next().captured(1);
            EXPECT_TRUE(topic->html.contains(QStringLiteral("<a name=\"%1\">").arg(name)))
                << context << " -> #" << name.toStdString();
        }
    }
    // Numbers the shipped file must leave out. The link check above therefore also fails for a
    // topic that links to 1 or 6.
    for (int unused : {1, 6})
        EXPECT_FALSE(findHelpTopic(file, unused)) << unused;
    // A turntable needs a phono preamp before the line input.
    QString cable = findHelpTopic(file, 3)->html;
    cable.remove(QRegularExpression("<[^>]*>"));
    EXPECT_TRUE(cable.simplified().contains("phono preamplifier", Qt::CaseInsensitive));

    // The computer side: the meter as it is, which input on Linux, a meter
    // that does not move, and where the work is kept and where it goes.
    const struct {
        int context;
        std::vector<const char*> says;
        std::vector<const char*> never;
    } computer[] = {
        {4,
         {"grey", "green", "red", "clip light", "USB audio interface", "USB turntable", "USB cassette deck",
          "Analog In", "no line input", "headset", "microphone input", "muted", "pavucontrol", "profile",
          "Another program holds the device"},
         {"yellow"}},
        {8,
         {"~/.local/share/spoolwright/work", "settings.ini", "Save Tracks", "FLAC", "Music folder",
          "output.exe --to DIR --format flac PLAYLIST"},
         {}},
    };
    for (const auto& c : computer) {
        // Topics 4 and 8 were asserted in the loop above, so the result is used here without a
        // check. A topic added to this table should be in that loop's list too.
        QString text = findHelpTopic(file, c.context)->html;
        text.remove(QRegularExpression("<[^>]*>"));
        // Collapsing white space lets a phrase match even where the file breaks it over two lines.
        text = text.simplified();
        for (const char* phrase : c.says)
            EXPECT_TRUE(text.contains(phrase, Qt::CaseInsensitive)) << c.context << ": " << phrase;
        // Matched as part of the text and without regard to case, so "Yellowish" would fail this
        // as well.
        for (const char* phrase : c.never)
            EXPECT_FALSE(text.contains(phrase, Qt::CaseInsensitive)) << c.context << ": " << phrase;
    }
}

TEST(HelpWindow, ShowsTheTopicAndFollowsLinksToOthers)
{
    HelpWindow help;
    // The window is made by the first showTopic and not by the constructor, so callers have to
    // expect null until then.
    EXPECT_EQ(help.window(), nullptr);
    help.quit(); // nothing open yet: nothing to do

    help.showTopic(assetPath("spoolwright.hlp"), 3);
    ASSERT_NE(help.window(), nullptr);
    EXPECT_TRUE(help.window()->isVisible());
    EXPECT_EQ(help.currentTopic(), 3);
    EXPECT_EQ(help.window()->windowTitle(), "Spoolwright Help - Connecting your player");
    EXPECT_TRUE(shownText(help).contains("Turntable"));
    // The wizard goes on being used; the help must not hold the program open.
    EXPECT_FALSE(help.window()->isModal());
    EXPECT_FALSE(help.window()->testAttribute(Qt::WA_QuitOnClose));

    // Emitting the signal stands in for a click on the link and goes through whatever the window
    // has connected to it.
    emit help.browser()->anchorClicked(QUrl("topic:4"));
    EXPECT_EQ(help.currentTopic(), 4);
    EXPECT_TRUE(shownText(help).startsWith("Setting the level"));
    // A link further down the topic scrolls to its place and stays there.
    help.browser()->resize(400, 300);
    QScrollBar* scroll = help.browser()->verticalScrollBar();
    ASSERT_EQ(scroll->value(), 0);
    emit help.browser()->anchorClicked(QUrl("#no-meter"));
    EXPECT_GT(scroll->value(), 0);
    EXPECT_EQ(help.currentTopic(), 4);

    // Each request shows its topic again in the same window.
    QWidget* first = help.window();
    // The same window must be used again, so the pointer taken above has to stay equal while the
    // topic number changes.
    help.showTopic(assetPath("spoolwright.hlp"), 7);
    EXPECT_EQ(help.window(), first);
    EXPECT_EQ(help.currentTopic(), 7);

    // Quitting hides the window but does not destroy it: window() is still read on the next line,
    // and a later request shows it again.
    help.quit();
    EXPECT_FALSE(help.window()->isVisible());
    help.showTopic(assetPath("spoolwright.hlp"), 2);
    EXPECT_TRUE(help.window()->isVisible());
    EXPECT_TRUE(shownText(help).startsWith("Basic Walkthrough"));
}

TEST(HelpWindow, ReportsAMissingFileOrTopicInTheWindow)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("spoolwright.hlp");
    const QString noTopics = dir.filePath("empty.hlp");
    {
        // The file is closed, and so written out in full, at the end of this block, before a help
        // window reads it.
        QFile f(noTopics);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><body><p>nothing here</p></body></html>");
    }
    // Two kinds of failure are told apart. A missing file, a folder or an empty path cannot be
    // opened, and the message names the path or says "No help file"; a file that can be read but
    // lacks the topic is reported with the number asked for.
    const struct {
        QString file;
        int context;
        QStringList says;
    } cases[] = {
        {missing, 2, {"could not be opened", missing}},
        {dir.path(), 2, {"could not be opened", dir.path()}},
        {QString(), 5, {"could not be opened", "No help file"}},
        {noTopics, 6, {"has no topic number 6", noTopics}},
        {assetPath("spoolwright.hlp"), 1, {"has no topic number 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString() + " #" + std::to_string(c.context));
        // A new window for each case, so the text found cannot be left over from the case before.
        HelpWindow help;
        help.showTopic(c.file, c.context);
        ASSERT_NE(help.window(), nullptr);
        EXPECT_TRUE(help.window()->isVisible());
        // 0 means that no topic is shown, although the window is open with the message in it.
        EXPECT_EQ(help.currentTopic(), 0);
        for (const QString& part : c.says)
            EXPECT_TRUE(shownText(help).contains(part)) << shownText(help).toStdString();
    }
}
