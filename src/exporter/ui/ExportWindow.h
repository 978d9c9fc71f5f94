// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "exporter/core/Cover.h"
#include "exporter/core/ExportJob.h"
#include "exporter/core/Playlist.h"
#include "exporter/core/SaveController.h"
#include "exporter/core/SaveDestination.h"
#include "exporter/core/TrackTableModel.h"
#include "exporter/net/MusicBrainzClient.h"

#include <QWidget>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableView;

namespace platform {
class MessageBoxes;
class Shell;
} // namespace platform

// The output program's window: the album's names and tags, where and how to
// save, and the progress of the save. The save runs on a worker thread so the
// window keeps drawing its bars.
namespace exporter {

class CleanupPanel;
class MusicBrainzPanel;

class ExportWindow : public QWidget {
    Q_OBJECT
public:
    // `settingsFile` keeps the last folder root, format and album artist
    // between runs; empty keeps nothing.
    ExportWindow(const Playlist& playlist, platform::MessageBoxes& msg, platform::Shell& shell,
                 const QString& musicFolder, QWidget* parent = nullptr, const QString& settingsFile = QString());
    ~ExportWindow() override;

    // Music folder (or the remembered root) / album artist / album (year).
    QString defaultFolder() const;
    // The folder the destination box names, as a path; empty when none.
    QString destinationFolder() const;

    // What the buttons do.
    // Asks about files already in the folder, then saves on the controller.
    void save();
    void browseForFolder();
    void openFolder();
    // A file dialog for the cover; dropping an image on the window does the same.
    void chooseCover();
    void removeCover();
    // Fills the names from the pasted sleeve list.
    void useSleeveList();

    // Where look-ups go; by default the official service and the user's cache.
    void setLookupSettings(const musicbrainz::ClientSettings& settings);

    // Takes an image as the cover; a message says why when it cannot.
    bool setCover(const QString& path);
    // Fills the names (and sides, and sleeve lengths) from a sleeve's list.
    void applySleeveList(const QString& text);

    bool saving() const { return save_->running(); }
    // Every track saved and checked: nothing of the recording is left to save.
    bool allSaved() const { return save_->result().ok; }
    const ExportResult& lastResult() const { return save_->result(); }
    const std::vector<TrackRow>& rows() const { return tracks_->rows(); }
    // What the track table shows.
    TrackTableModel* trackTable() const { return tracks_; }
    const CoverImage& cover() const { return cover_; }

    QLineEdit* albumEdit = nullptr;
    QLineEdit* albumArtistEdit = nullptr;
    QLineEdit* yearEdit = nullptr;
    QLineEdit* genreEdit = nullptr;
    QSpinBox* discSpin = nullptr;
    QSpinBox* discCountSpin = nullptr;
    QLabel* coverLabel = nullptr;
    QPushButton* coverButton = nullptr;
    QPushButton* removeCoverButton = nullptr;
    QTableView* trackView = nullptr;
    QPlainTextEdit* sleeveEdit = nullptr;
    QPushButton* useSleeveButton = nullptr;
    QLabel* sleeveNote = nullptr;
    MusicBrainzPanel* musicBrainz = nullptr;
    CleanupPanel* cleanup = nullptr;
    QLineEdit* folderEdit = nullptr;
    QPushButton* browseButton = nullptr;
    QComboBox* formatCombo = nullptr;
    QLabel* formatNote = nullptr;
    QCheckBox* replayGainCheck = nullptr;
    QPushButton* saveButton = nullptr;
    QLabel* trackStatus = nullptr;
    QProgressBar* trackProgress = nullptr;
    QProgressBar* overallProgress = nullptr;
    QLabel* statusLabel = nullptr;
    QPushButton* openFolderButton = nullptr;
    QPushButton* closeButton = nullptr;

    // Lets a test stand in a failing output device, as ExportJob::openOutput.
    std::function<std::unique_ptr<QIODevice>(const QString&, QString*)> openOutput;
    // Makes the cleaner of the save and of Listen from the chosen clean-up:
    // cleanerFor unless a test stands in its own, as ExportJob::makeCleaner.
    std::function<CleanerFactory(const CleanupSettings&)> makeCleaner;

signals:
    void saveFinished(bool ok);
    // A look-up, search or pick has its answer (shown in the MusicBrainz panel).
    void lookupFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setEditable(bool editable);
    void showProgress(const ExportProgress& p);
    void onSaveFinished();
    void updateFolder();
    void updateFormatNote();
    // Listen plays the track selected in the table.
    void listenToSelectedTrack();
    void remember() const;
    AlbumNames albumNames() const;
    // Fills the names and album fields from the release the user picked.
    void applyRelease(const musicbrainz::Release& release, int medium);
    // Asks whether to take the release's front cover, unless one is taken.
    void offerCover(const CoverImage& cover);
    void takeCover(const CoverImage& cover, const QString& from);

    Playlist playlist_;
    TrackTableModel* tracks_ = nullptr;
    CoverImage cover_;
    platform::MessageBoxes& msg_;
    platform::Shell& shell_;
    QString musicFolder_;
    QString root_; // where album folders go: the music folder unless remembered
    QString settingsFile_;
    bool folderChosen_ = false; // the user set the folder: the album no longer moves it
    SaveController* save_ = nullptr;
    bool closeWhenStopped_ = false;

    QString musicBrainzAlbumId_;
};

} // namespace exporter
