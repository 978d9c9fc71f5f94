// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "exporter/net/MusicBrainzClient.h"

#include <QWidget>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The Save Tracks window's MusicBrainz row: looks the record up by the
// lengths of its tracks or by its names, lists what fits, and hands the
// release the user picks to the window, which fills its fields from it.
namespace exporter {

class SaveController;
class TrackTableModel;
struct CoverImage;

class MusicBrainzPanel : public QWidget {
    Q_OBJECT
public:
    // Looks up the lengths in `tracks`, and the names in the album and
    // artist boxes; takes no pick while `save` runs.
    MusicBrainzPanel(const TrackTableModel& tracks, const SaveController& save, QLineEdit* albumBox,
                     QLineEdit* artistBox, QWidget* parent = nullptr);
    ~MusicBrainzPanel() override;

    // Where look-ups go; by default the official service and the user's cache.
    void setLookupSettings(const musicbrainz::ClientSettings& settings);

    // Looks the record up by the lengths of its tracks.
    void lookUpByLengths();
    // Searches by the album's and artist's names.
    void searchByName();
    // Hands on the chosen candidate, its track list fetched first when a
    // search found it.
    void useCandidate();

    // The line under the buttons; the buttons are free again.
    void showStatus(const QString& status);
    // Fetches the release's front cover and offers it with coverFound; no
    // cover is no fault. lookupFinished follows either way.
    void offerCover(const QString& releaseId);
    // Called from a coverFound handler that took the cover: the line says so.
    void coverTaken() { coverTaken_ = true; }
    // While a save runs, nothing here may be used.
    void setEditable(bool editable);

    QPushButton* lookUpButton = nullptr;
    QPushButton* searchButton = nullptr;
    QListWidget* candidateList = nullptr;
    QPushButton* useCandidateButton = nullptr;
    QLabel* statusLabel = nullptr;

signals:
    // The user picked this medium of this release.
    void releaseChosen(const exporter::musicbrainz::Release& release, int medium);
    // The Cover Art Archive has this front cover for the release chosen.
    void coverFound(const exporter::CoverImage& cover);
    // A look-up, search or pick has its answer (shown in statusLabel).
    void lookupFinished();

private:
    musicbrainz::Client& lookup();
    void setBusy(bool busy, const QString& status);
    void showCandidates(const QString& status);
    bool saving() const;

    // A candidate in the list: a medium that fits the lengths, or a search
    // result whose track list is fetched when it is picked.
    struct Choice {
        musicbrainz::Release release;
        int medium = -1; // -1: not known yet
    };
    const TrackTableModel& tracks_;
    const SaveController& save_;
    QLineEdit* albumBox_;
    QLineEdit* artistBox_;
    std::vector<Choice> choices_;
    bool coverTaken_ = false;
    musicbrainz::ClientSettings lookupSettings_;
    bool lookupSettingsSet_ = false;
    // Last, so it goes first: no answer can arrive once the rest is gone.
    std::unique_ptr<musicbrainz::Client> lookup_;
};

} // namespace exporter
