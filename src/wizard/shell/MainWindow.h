// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "wizard/kit/Wizard.h"

#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;
class QFrame;

namespace app {

// frmMain: the wizard window. It holds the page panels, the sidebar and the
// button strip, runs start-up and exit, and dispatches Next, Back and Cancel
// to the page that is showing. Each subsystem's class owns its own page.
class MainWindow : public QWidget, public WizardHost {
    Q_OBJECT
public:
    MainWindow(WindowState& w, ModuleState& m, Services& s, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up while the window is created: named mutex, version, help file,
    // record lengths, mixer, temporary folder, markers, preview player, first
    // page, the window shown, and the first-run check last.
    void Form_Load();

    void cmdNext_Click();
    void cmdBack_Click();
    void cmdCancel_Click();
    // Closing from the title bar; returns false when the user keeps the window.
    bool Form_Unload();

    void Page0Next();
    void Page5Back();
    void Page10Back();
    void Page1Back();

    Wizard& wizard() { return wz_; }
    QLabel* lblVer() const { return lblVer_; }

    // WizardHost
    QWidget* window() override { return this; }

    void repaintNow() override;
    void RemoveRawRecording() override;
    void endNow() override;
    bool ended() const override { return ended_; }

    // The panel of page `index` (a Page's value).
    QWidget* fraScreen(int index);
    void HideScreens();
    QPushButton* cmdBack() { return cmdBack_; }
    QPushButton* cmdNext() { return cmdNext_; }
    QPushButton* cmdCancel() { return cmdCancel_; }

    // The index of the one visible page, or -1 when not exactly one shows.
    int visibleScreen() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Enter clicks the button that has the focus, or Next when no button has
    // it; Esc clicks Cancel, as in any wizard. A control that uses Enter
    // itself (a track name being edited) accepts the key and it never
    // reaches the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildFrame();
    // `focus` when it is one of this window's buttons other than Next.
    QPushButton* focusedButton(QWidget* focus) const;

    PageFlow flow_;
    Wizard wz_;
    QLabel* lblVer_ = nullptr;
    QLabel* imgSidebar_ = nullptr;
    QFrame* lneGrey_ = nullptr;
    QWidget* picButtons_ = nullptr;
    QLabel* imgKelvane_ = nullptr;
    QPushButton* cmdBack_ = nullptr;
    QPushButton* cmdNext_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    bool ended_ = false;
    bool closing_ = false;
    QMetaObject::Connection focusWatch_;

    std::unique_ptr<WelcomePages> welcome_;
    std::unique_ptr<FirstRun> firstRun_;
    std::unique_ptr<setup::SourceLevelPage> sourceLevel_;
    std::unique_ptr<setup::RecordOptionsPage> recordOptions_;
    std::unique_ptr<recording::RecordingRun> recording_;
    std::unique_ptr<waveform::WaveformPage> waveform_;
    std::unique_ptr<tracks::SplittingTracksPage> splitting_;
    std::unique_ptr<tracks::TracksPage> tracks_;
    std::unique_ptr<output::OutputHandoff> output_;
};

} // namespace app
