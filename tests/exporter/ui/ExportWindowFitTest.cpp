// SPDX-License-Identifier: GPL-3.0-or-later
// The Save Tracks window lays itself out, so its controls grow with their
// texts; what it fixes itself (widths, the thumbnail, the first size) must
// still leave every text whole at the fonts users have, 9 to 14 pt.
#include "exporter/ui/ExportWindow.h"

#include "support/ExporterFixtures.h"
#include "support/ServiceFakes.h"
#include "support/TextFit.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace exporter;

namespace {

class SaveTracksAtFontSize : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override
    {
        QFont font = saved_;
        font.setPointSizeF(GetParam());
        QApplication::setFont(font);
    }
    void TearDown() override { QApplication::setFont(saved_); }

    void expectAllFit(const QWidget& window, const char* state)
    {
        QApplication::processEvents();
        const QStringList cut = textfit::cutTexts(&window, textfit::Controls::Shown);
        EXPECT_TRUE(cut.isEmpty()) << state << " at " << GetParam() << " pt:\n" << cut.join("\n").toStdString();
    }

private:
    QFont saved_ = QApplication::font();
};

std::string pointSizeName(const ::testing::TestParamInfo<double>& info)
{
    return std::to_string(int(info.param)) + "pt";
}

} // namespace

TEST_P(SaveTracksAtFontSize, EveryTextShowsWholeBeforeAndAfterASave)
{
    QTemporaryDir temp;
    QDir().mkpath(temp.filePath("tmp"));
    const fixtures::Recording rec
        = fixtures::makeRecording(temp.filePath("tmp"), "Side A", {"Intro", "Song", "Outro"}, 22050);
    const PlaylistResult list = readPlaylist(rec.playlist);
    ASSERT_TRUE(list.ok);
    fakes::FakeMessageBoxes msg;
    fakes::FakeShell shell;
    ExportWindow w(list.playlist, msg, shell, temp.filePath("Music"));
    w.show();
    expectAllFit(w, "The window as it opens");

    // The note under the sleeve's list, in its longest form.
    w.sleeveEdit->setPlainText(QStringLiteral("A1 Intro 1:00\nA2 Song 2:00\nA3 Outro 3:00\nA4 One Too Many 4:00"));
    QTest::mouseClick(w.useSleeveButton, Qt::LeftButton);
    expectAllFit(w, "The names filled from the sleeve");

    QSignalSpy finished(&w, &ExportWindow::saveFinished);
    QTest::mouseClick(w.saveButton, Qt::LeftButton);
    ASSERT_TRUE(finished.wait(20000));
    ASSERT_TRUE(w.openFolderButton->isVisible());
    expectAllFit(w, "Saved, with Open Folder and Close");
}

INSTANTIATE_TEST_SUITE_P(FontSizes, SaveTracksAtFontSize, ::testing::Values(9.0, 10.0, 11.0, 12.0, 14.0),
                         pointSizeName);
