// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/shell/MainWindow.h"

#include "core/common/Helpers.h"
#include "core/services/MessageBoxes.h"
#include "handoff/UnsavedRecordings.h"
#include "platform/devices/Kernel.h"
#include "platform/devices/MediaDevice.h"
#include "platform/devices/WaveInput.h"
#include "platform/widgets/HelpViewer.h"
#include "wizard/kit/Artwork.h"
#include "wizard/kit/PageKit.h"
#include "wizard/pages/output/OutputHandoff.h"
#include "wizard/pages/recording/RecordingRun.h"
#include "wizard/pages/setup/RecordOptionsPage.h"
#include "wizard/pages/setup/SourceLevelPage.h"
#include "wizard/pages/tracks/SplittingTracksPage.h"
#include "wizard/pages/tracks/TracksPage.h"
#include "wizard/pages/waveform/WaveformPage.h"
#include "wizard/pages/welcome/FirstRun.h"
#include "wizard/pages/welcome/WelcomePages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

using platform::MediaCommand;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace app {

namespace {

// Client area: pages 4695 high, the grey line, the button strip below.
constexpr double ClientWidthTw = 7455;
constexpr double ClientHeightTw = 4725 + 670;

} // namespace

MainWindow::MainWindow(WindowState& w, ModuleState& m, Services& s, QWidget* parent)
    : QWidget(parent), flow_(w), wz_{w, m, s, *this, flow_, common::WebSettings::defaults(), {}, {}, {}, {}}
{
    setWindowTitle(QStringLiteral("Spoolwright"));
    wz_.ProgramFolder = s.kernel.programFolder();
    wz_.ConfigFolder = common::configFolderFor(wz_.ProgramFolder);
    wz_.web = common::WebSettings::load(wz_.ProgramFolder);
    // Every twip from here on is one of the font the desktop gives us.
    fitLayoutToFont();
    buildFrame();

    welcome_ = std::make_unique<WelcomePages>(wz_);
    firstRun_ = std::make_unique<FirstRun>(wz_);
    sourceLevel_ = std::make_unique<setup::SourceLevelPage>(wz_);
    recordOptions_ = std::make_unique<setup::RecordOptionsPage>(wz_);
    recording_ = std::make_unique<recording::RecordingRun>(wz_);
    waveform_ = std::make_unique<waveform::WaveformPage>(wz_);
    splitting_ = std::make_unique<tracks::SplittingTracksPage>(wz_);
    tracks_ = std::make_unique<tracks::TracksPage>(wz_);
    output_ = std::make_unique<output::OutputHandoff>(wz_);
    wz_.parts
        = Subsystems{welcome_.get(),  firstRun_.get(),  sourceLevel_.get(), recordOptions_.get(), recording_.get(),
                     waveform_.get(), splitting_.get(), tracks_.get(),      output_.get()};

    // What one page hands the next, wired here so that no page reaches into
    // another: the markers become tracks, the tracks cut are listed, the
    // named tracks become a playlist.
    splitting_->markerLayout = [waveform = waveform_.get()] {
        return tracks::SplittingTracksPage::MarkerLayout{waveform->markerExtents(), waveform->canvasScaleWidth()};
    };
    splitting_->tracksWritten = [tracks = tracks_.get()] { tracks->showWrittenTracks(); };
    output_->recordingTitle = [tracks = tracks_.get()] { return tracks->recordingTitle(); };
    output_->trackNames = [tracks = tracks_.get()] { return tracks->trackNames(); };
    lblVer_ = welcome_->lblVer();
    // The strip starts as the first page has it.
    flow_.refreshButtons();
}

MainWindow::~MainWindow()
{
    // The focus moves while the buttons are being destroyed.
    disconnect(focusWatch_);
}

void MainWindow::buildFrame()
{
    setFixedSize(twipsToPixels(ClientWidthTw), twipsToPixels(ClientHeightTw));
    setAutoFillBackground(true);

    imgSidebar_ = new QLabel(this);
    placeTw(imgSidebar_, 0, 0, 2460, 4695);
    imgSidebar_->setPixmap(sidebarPicture(imgSidebar_->size()));

    std::map<Page, QWidget*> panels;
    for (Page page : PageOrder) {
        auto* frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("fraScreen%1").arg(int(page)));
        if (page == Page::Waveform)
            placeTw(frame, 0, 0, 7455, 4695); // the Waveform page covers the sidebar
        else
            placeTw(frame, 2460, 0, 4995, 4695);
        frame->setAutoFillBackground(true);
        frame->hide();
        panels[page] = frame;
    }

    lneGrey_ = new QFrame(this);
    lneGrey_->setFrameShape(QFrame::HLine);
    lneGrey_->setFrameShadow(QFrame::Sunken);
    lneGrey_->setGeometry(0, twipsToPixels(4695) - 1, twipsToPixels(ClientWidthTw), 2);

    picButtons_ = new QWidget(this);
    placeTw(picButtons_, 0, 4725, 7455, 670);
    imgKelvane_ = new QLabel(picButtons_);
    placeTw(imgKelvane_, 120, 150, 2200, 400);
    imgKelvane_->setPixmap(logoPicture(imgKelvane_->size(), picButtons_->palette().color(QPalette::Window)));

    cmdBack_ = new QPushButton(QStringLiteral("< &Back"), picButtons_);
    placeTw(cmdBack_, 3840, 180, 1095, 345);
    cmdNext_ = new QPushButton(QStringLiteral("&Next >"), picButtons_);
    placeTw(cmdNext_, 4920, 180, 1095, 345);
    cmdCancel_ = new QPushButton(QStringLiteral("Cancel"), picButtons_);
    placeTw(cmdCancel_, 6210, 180, 1095, 345);
    // Next is the default button (Enter); Esc clicks Cancel (keyPress below).
    cmdNext_->setDefault(true);
    cmdNext_->setAutoDefault(false);
    cmdBack_->setAutoDefault(false);
    cmdCancel_->setAutoDefault(false);

    // Next looks like the default only while Enter would click it.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                          [this](QWidget*, QWidget* now) { cmdNext_->setDefault(focusedButton(now) == nullptr); });

    connect(cmdNext_, &QPushButton::clicked, this, [this] { cmdNext_Click(); });
    connect(cmdBack_, &QPushButton::clicked, this, [this] { cmdBack_Click(); });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    flow_.setFrame(std::move(panels), cmdBack_, cmdNext_, cmdCancel_);
}

QWidget* MainWindow::fraScreen(int index) { return flow_.panel(index); }

void MainWindow::HideScreens() { flow_.hideAll(); }

int MainWindow::visibleScreen() const { return flow_.visiblePanel(); }

void MainWindow::repaintNow() { repaint(); }

void MainWindow::Form_Load()
{
    auto& w = wz_.w;
    auto& m = wz_.m;
    auto& s = wz_.s;

    // A second copy is not refused; it only must not take the first one's
    // saved recording for one left behind by a copy that died.
    const bool otherCopyRunning = !s.kernel.createNamedMutex(QStringLiteral("Spoolwright"));

    lblVer_->setText(
        QStringLiteral("Kelvane™ Spoolwright™ %1.%2").arg(SPOOLWRIGHT_VERSION_MAJOR).arg(SPOOLWRIGHT_VERSION_MINOR));

    wz_.HelpFile = common::AddBackslash(wz_.ProgramFolder) + QStringLiteral("spoolwright.hlp");

    recordOptions_->LoadRecordTimes();
    if (ended_)
        return;

    sourceLevel_->LoadMixer();

    // The user's work folder (see common::workFolder), or the current folder
    // (an empty prefix) when there is none.
    w.TempFolder = common::AddBackslash(s.kernel.tempFolder());
    m.TrackFolder = w.TempFolder;

    w.MarkerTabWidth = waveform_->firstTabWidth();
    w.MarkerMargin = 50;

    s.MM.setDeviceType(QStringLiteral("WaveAudio"));
    s.MM.setWait(false);
    s.MM.setNotify(true);
    s.MM.setUpdateInterval(50);
    s.MM.setTimeFormat(0);

    // Tracks handed on earlier and never saved are offered first: they are
    // the only copy of a recording whose raw recording is gone.
    output_->OfferUnsavedRecordings();
    // Tracks cut by a wizard that died before handing them on: their raw
    // recording is offered below and can be cut again. While another copy
    // runs, such a folder may be the one it is cutting into.
    if (!otherCopyRunning)
        output::removeUnhandedFolders(w.TempFolder);

    // A recording that a run left behind when the program died is offered
    // before the Welcome page; continuing with it shows the Waveform page.
    HideScreens();
    w.CurrentTrack = 0;
    if (!recording_->ContinueInterruptedRecording(otherCopyRunning))
        flow_.show(Page::Welcome);

    show();

    firstRun_->run();
}

void MainWindow::cmdNext_Click()
{
    switch (flow_.current()) {
    case Page::Welcome: Page0Next(); break;
    case Page::CableHookup: sourceLevel_->Page5Next(); break;
    case Page::VolumeSetup: sourceLevel_->Page10Next(); break;
    case Page::RecordOptions: recording_->Page1Next(); break;
    case Page::Waveform: splitting_->Page11Next(); break;
    case Page::Tracks: output_->Page4Next(); break;
    default: break;
    }
}

void MainWindow::cmdBack_Click()
{
    switch (flow_.current()) {
    case Page::CableHookup: Page5Back(); break;
    case Page::VolumeSetup: Page10Back(); break;
    case Page::RecordOptions: Page1Back(); break;
    default: break;
    }
}

void MainWindow::Page0Next() { flow_.go(Page::CableHookup); }

void MainWindow::Page5Back() { flow_.show(Page::Welcome); }

void MainWindow::Page10Back() { flow_.show(Page::CableHookup); }

void MainWindow::Page1Back()
{
    flow_.show(Page::VolumeSetup);
    sourceLevel_->resumeMeter();
}

void MainWindow::cmdCancel_Click()
{
    auto& w = wz_.w;
    auto& msg = wz_.s.msg;
    if (flow_.current() == Page::Recording) {
        if (msg.show(QStringLiteral("Are you sure you want to cancel your recording?"), QStringLiteral("Cancel"),
                     MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No)
            == MsgAnswer::No)
            return;
        // The run goes on while the question is open and may have reached its
        // end meanwhile; an answer about a run that is over changes nothing.
        if (flow_.current() != Page::Recording)
            return;
        if (w.ElapsedSeconds > 14) {
            const MsgAnswer keep = msg.show(
                QStringLiteral("Would you like to continue with what you've recorded?\r\nClick No to start over."),
                QStringLiteral("Recording"), MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::Yes);
            if (flow_.current() != Page::Recording)
                return;
            if (keep == MsgAnswer::Yes)
                recording_->LoadRecording();
            else
                recording_->CloseRecording();
        } else {
            recording_->CloseRecording();
        }
        return;
    }

    if (w.RecordingMade != 0) {
        if (msg.show(QStringLiteral("Are you sure you want to exit?\r\nIf you exit now you'll lose your recording."),
                     QStringLiteral("Confirm"), MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No)
            == MsgAnswer::No)
            return;
    }
    RemoveRawRecording();
    endNow();
}

bool MainWindow::Form_Unload()
{
    auto& s = wz_.s;
    if (wz_.w.RecordingMade != 0) {
        if (s.msg.show(QStringLiteral("Are you sure you want to quit?\r\nIf you quit now you'll lose your recording."),
                       QStringLiteral("Confirm"), MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No)
            == MsgAnswer::No)
            return false;
    }
    s.MM.command(MediaCommand::Close);
    RemoveRawRecording();
    s.help.quit();
    s.WaveMeterIn.close();
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (ended_ || closing_) {
        event->accept();
        return;
    }
    if (!Form_Unload()) {
        event->ignore();
        return;
    }
    closing_ = true;
    event->accept();
}

QPushButton* MainWindow::focusedButton(QWidget* focus) const
{
    auto* button = qobject_cast<QPushButton*>(focus);
    return button && button != cmdNext_ && isAncestorOf(button) ? button : nullptr;
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // A user who tabbed to Back or Cancel and pressed Enter means that
        // button; on the Tracks page Next would hand the tracks off instead.
        if (QPushButton* button = focusedButton(focusWidget())) {
            if (button->isEnabled() && button->isVisible())
                button->click();
        } else if (cmdNext_->isEnabled() && cmdNext_->isVisible()) {
            cmdNext_->click();
        }
        event->accept();
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        if (cmdCancel_->isEnabled() && cmdCancel_->isVisible())
            cmdCancel_->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::RemoveRawRecording()
{
    auto& s = wz_.s;
    s.MM.command(MediaCommand::Close);
    s.MMControl.command(MediaCommand::Close);
    if (!wz_.m.RawRecordingFile.isEmpty())
        QFile::remove(wz_.m.RawRecordingFile);
    // Tracks of this run that were never handed on go too: unlike the
    // system's temporary folder, the work folder is never emptied for the
    // user, and nobody will save them. Handed-on ones (with their playlist)
    // stay for the output program.
    output::removeUnhandedFolder(wz_.m.TrackFolder);
}

void MainWindow::endNow()
{
    ended_ = true;
    wz_.s.kernel.endNow();
}

} // namespace app
