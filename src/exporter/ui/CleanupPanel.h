// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "exporter/core/CleanupPreview.h"

#include <QAudioDevice>
#include <QGroupBox>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAudioSink;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace platform {
class MessageBoxes;
} // namespace platform

// The Save Tracks window's Clean-up group: what to take out of the sound on
// its way to the saved files (clicks, hum, rumble), and Listen, which plays
// about ten seconds of the selected track with a Before/After switch that is
// heard at once, the excerpt going on from where it is.
namespace exporter {

class ExcerptView;

class CleanupPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit CleanupPanel(platform::MessageBoxes& msg, QWidget* parent = nullptr);
    ~CleanupPanel() override;

    CleanupSettings settings() const;
    void setSettings(const CleanupSettings& settings);
    void setEditable(bool editable);

    // The track Listen plays; an empty path: none (Listen is off).
    void setTrack(const QString& path, const QString& name);

    // What the buttons do.
    // Plays the excerpt from the slider's point, or stops it.
    void toggleListening();
    void stopListening();
    void showSide(ExcerptFeed::Side side);

    bool listening() const { return sink_ != nullptr; }
    // The excerpt last made for Listen; null before the first.
    const Excerpt* excerpt() const { return excerpt_ ? &*excerpt_ : nullptr; }
    // The output the excerpt plays through; null while it does not play.
    const QAudioSink* output() const { return sink_.get(); }
    const ExcerptFeed* feed() const { return feed_.get(); }
    // How many plays have started: a Before/After switch starts none.
    int playsStarted() const { return playsStarted_; }

    QCheckBox* clicksCheck = nullptr;
    QComboBox* strengthCombo = nullptr;
    QComboBox* humCombo = nullptr;
    QCheckBox* rumbleCheck = nullptr;
    QLabel* note = nullptr;
    QSlider* fromSlider = nullptr;
    QLabel* fromLabel = nullptr;
    QPushButton* listenButton = nullptr;
    QRadioButton* beforeButton = nullptr;
    QRadioButton* afterButton = nullptr;
    ExcerptView* excerptView = nullptr;
    QLabel* clicksLabel = nullptr;

    // The output Listen plays through: the system's default unless a test
    // stands in another (a null device: there is none).
    std::function<QAudioDevice()> chooseOutput;
    // Makes the excerpt's cleaner: cleanerFor(settings()) unless a test
    // stands in its own.
    std::function<CleanerFactory(const CleanupSettings&)> makeCleaner;

signals:
    // The user changed a choice of the clean-up.
    void settingsChanged(const exporter::CleanupSettings& settings);

private:
    void onChoiceChanged();
    void updateFromLabel();
    void pollOutput();
    void startPlaying();
    void tellNoOutput();

    platform::MessageBoxes& msg_;
    QString trackPath_;
    QString trackName_;
    qint64 trackFrames_ = 0;
    int trackRate_ = 0;
    std::optional<Excerpt> excerpt_;
    std::unique_ptr<ExcerptFeed> feed_;
    std::unique_ptr<QAudioSink> sink_;
    // Stopped outputs waiting for the event loop to delete them.
    std::vector<QPointer<QAudioSink>> retired_;
    QTimer poll_;
    int playsStarted_ = 0;
};

// The excerpt's waveform, a mark over each repaired click and a line where
// the play is.
class ExcerptView : public QWidget {
    Q_OBJECT
public:
    explicit ExcerptView(QWidget* parent = nullptr);

    void setExcerpt(const Excerpt* excerpt, bool after);
    void setPlayedFrame(qint64 frame);
    // Where each click's mark is drawn, in pixels from the left.
    std::vector<int> clickMarks() const;

    QSize sizeHint() const override { return {400, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const Excerpt* excerpt_ = nullptr;
    bool after_ = true;
    qint64 played_ = -1;
    ExcerptPicture picture_;
};

} // namespace exporter
