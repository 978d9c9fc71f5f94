// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/ui/MusicBrainzPanel.h"

#include "exporter/core/Cover.h"
#include "exporter/core/SaveController.h"
#include "exporter/core/TrackTableModel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace exporter {

// Builds the row of look-up controls and turns an answer from MusicBrainz into a release handed on
// with releaseChosen. Both look-ups refill choices_ when an answer arrives, and showCandidates
// lists them in the same order, so a row number is also the index of its choice. useCandidate
// hands on a choice whose medium is known at once, and fetches the release first for a search
// result. Answers reach callbacks that run after the starting method has returned its control to
// the window, with the buttons disabled by setBusy until a result or showStatus frees them.
MusicBrainzPanel::MusicBrainzPanel(const TrackTableModel& tracks, const SaveController& save, QLineEdit* albumBox,
                                   QLineEdit* artistBox, QWidget* parent)
    : QWidget(parent), tracks_(tracks), save_(save), albumBox_(albumBox), artistBox_(artistBox)
{
    lookUpButton = new QPushButton(QStringLiteral("Look Up"), this);
    lookUpButton->setToolTip(QStringLiteral("Find the record at MusicBrainz by the lengths of its tracks."));
    searchButton = new QPushButton(QStringLiteral("Search by Name"), this);
    searchButton->setToolTip(QStringLiteral("Find the record at MusicBrainz by the album and artist typed above."));
    candidateList = new QListWidget(this);
    candidateList->setVisible(false);
    candidateList->setMaximumHeight(90);
    useCandidateButton = new QPushButton(QStringLiteral("Use This Record"), this);
    useCandidateButton->setVisible(false);
    useCandidateButton->setEnabled(false);
    statusLabel = new QLabel(this);
    statusLabel->setWordWrap(true);

    auto* lookupRow = new QHBoxLayout;
    lookupRow->addWidget(new QLabel(QStringLiteral("MusicBrainz:"), this));
    lookupRow->addWidget(lookUpButton);
    lookupRow->addWidget(searchButton);
    lookupRow->addWidget(statusLabel, 1);
    auto* candidateRow = new QHBoxLayout;
    candidateRow->addWidget(candidateList, 1);
    candidateRow->addWidget(useCandidateButton, 0, Qt::AlignTop);
    // The two rows sit in the window's column as if they were its own.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(lookupRow);
    layout->addLayout(candidateRow);

    connect(lookUpButton, &QPushButton::clicked, this, &MusicBrainzPanel::lookUpByLengths);
    connect(searchButton, &QPushButton::clicked, this, &MusicBrainzPanel::searchByName);
    connect(useCandidateButton, &QPushButton::clicked, this, &MusicBrainzPanel::useCandidate);
    // The row is -1 when nothing is selected, as after the list is cleared, so the button is
    // enabled only with a real row to use.
    connect(candidateList, &QListWidget::currentRowChanged, this,
            [this](int row) { useCandidateButton->setEnabled(row >= 0 && !saving()); });
    // A double click does not pass through the button, so its disabled state cannot stop it;
    // useCandidate checks for a running save and a valid row itself.
    connect(candidateList, &QListWidget::itemDoubleClicked, this, &MusicBrainzPanel::useCandidate);
}

MusicBrainzPanel::~MusicBrainzPanel() = default;

bool MusicBrainzPanel::saving() const { return save_.running(); }

// Drops the current client, because it was built from the earlier settings; the next call of
// lookup() builds one from these. The flag keeps lookup() from replacing them with the defaults.
void MusicBrainzPanel::setLookupSettings(const musicbrainz::ClientSettings& settings)
{
    lookupSettings_ = settings;
    lookupSettingsSet_ = true;
    lookup_.reset();
}

// Makes the client on first use and keeps it for later requests. The defaults are worked out only
// then, so settings given before the first look-up take their place.
musicbrainz::Client& MusicBrainzPanel::lookup()
{
    if (!lookup_) {
        if (!lookupSettingsSet_)
            lookupSettings_ = musicbrainz::defaultClientSettings(QCoreApplication::applicationDirPath());
        lookup_ = std::make_unique<musicbrainz::Client>(lookupSettings_);
    }
    return *lookup_;
}

// Freeing the buttons never overrides a save: with busy false they still stay disabled while
// saving() is true. The candidate button also needs a selected row.
void MusicBrainzPanel::setBusy(bool busy, const QString& status)
{
    lookUpButton->setEnabled(!busy && !saving());
    searchButton->setEnabled(!busy && !saving());
    useCandidateButton->setEnabled(!busy && !saving() && candidateList->currentRow() >= 0);
    statusLabel->setText(status);
}

void MusicBrainzPanel::showStatus(const QString& status) { setBusy(false, status); }

// Follows the caller's word and does not ask saving(), unlike setBusy.
void MusicBrainzPanel::setEditable(bool editable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{lookUpButton, searchButton, candidateList, useCandidateButton})
        w->setEnabled(editable);
    // The loop has just enabled the candidate button with the others; without a selected row it
    // must be disabled again.
    if (editable)
        useCandidateButton->setEnabled(candidateList->currentRow() >= 0);
}

// The button's enabled state doubles as the guard against starting during another request or a
// save, also when this is called directly and not by a click.
void MusicBrainzPanel::lookUpByLengths()
{
    if (!lookUpButton->isEnabled())
        return;
    // The callback keeps its own copy of the lengths, so the answer is ranked against those that
    // were sent even if the table has changed meanwhile.
    const std::vector<double> seconds = tracks_.seconds();
    setBusy(true, QStringLiteral("Looking up the %1 track lengths...").arg(seconds.size()));
    lookup().lookUpByLengths(seconds, [this, seconds](const musicbrainz::Answer& answer) {
        if (!answer.ok) {
            setBusy(false, answer.error);
            emit lookupFinished();
            return;
        }
        choices_.clear();
        // The service answers with whole releases; only the media whose
        // every track is within its tolerance are the ones it matched.
        for (const musicbrainz::Candidate& c : musicbrainz::rank(answer.releases, seconds)) {
            // The medium is stored with the release, which lets useCandidate hand the pair on
            // without another fetch.
            if (musicbrainz::withinTolerance(c))
                choices_.push_back({c.release, c.medium});
        }
        if (choices_.empty()) {
            // Two songs run together, or one split in two, change the count:
            // nothing on the service has that many tracks of those lengths.
            candidateList->clear();
            candidateList->setVisible(false);
            useCandidateButton->setVisible(false);
            setBusy(false, QStringLiteral("No record with these %1 track lengths was found (a missed or extra "
                                          "break changes them). Try Search by Name.")
                               .arg(seconds.size()));
            emit lookupFinished();
            return;
        }
        // One choice gives "1 record fits these lengths", two give "2 records fit these lengths".
        showCandidates(QStringLiteral("%1 %2 these lengths; pick one, or none.")
                           .arg(choices_.size())
                           .arg(choices_.size() == 1 ? "record fits" : "records fit"));
    });
}

// One of the two names is enough. With both empty it returns before setBusy, so the buttons stay
// usable, and no lookupFinished follows because no request was made.
void MusicBrainzPanel::searchByName()
{
    if (!searchButton->isEnabled())
        return;
    const QString album = albumBox_->text().trimmed();
    const QString artist = artistBox_->text().trimmed();
    if (album.isEmpty() && artist.isEmpty()) {
        statusLabel->setText(QStringLiteral("Type the album or the artist to search for."));
        albumBox_->setFocus();
        return;
    }
    setBusy(true, QStringLiteral("Searching..."));
    lookup().search(album, artist, tracks_.rowCount(), [this](const musicbrainz::Answer& answer) {
        if (!answer.ok) {
            setBusy(false, answer.error);
            emit lookupFinished();
            return;
        }
        choices_.clear();
        // The -1 marks the medium as unknown; useCandidate takes it as the sign to fetch the
        // release, and showCandidates to describe it from its summary.
        for (const musicbrainz::Release& r : answer.releases)
            choices_.push_back({r, -1});
        if (choices_.empty()) {
            setBusy(false, QStringLiteral("MusicBrainz knows no such record."));
            emit lookupFinished();
            return;
        }
        showCandidates(QStringLiteral("%1 %2 found by name; pick one, or none.")
                           .arg(choices_.size())
                           .arg(choices_.size() == 1 ? "record" : "records"));
    });
}

// Rebuilds the list from choices_, which the callers have checked is not empty. Rows must be added
// in the order of choices_, one for each, because useCandidate looks a choice up by its row.
void MusicBrainzPanel::showCandidates(const QString& status)
{
    candidateList->clear();
    const std::vector<double> seconds = tracks_.seconds();
    for (const Choice& c : choices_) {
        QString text;
        if (c.medium >= 0) {
            // A choice keeps only the release and medium, so the release is ranked again to get
            // the full candidate for describe. The plain one filled in here stands if the ranking
            // does not list that medium.
            musicbrainz::Candidate candidate;
            candidate.release = c.release;
            candidate.medium = c.medium;
            for (const musicbrainz::Candidate& ranked : musicbrainz::rank({c.release}, seconds)) {
                if (ranked.medium == c.medium)
                    candidate = ranked;
            }
            text = musicbrainz::describe(candidate);
        } else {
            QStringList facts;
            QStringList formats;
            int tracks = 0;
            // Formats are listed once each while track counts add up: two CDs of 10 and 9 tracks
            // from 1994 in GB read "Artist - Title (CD, 1994, GB, 19 tracks)", and a CD with a DVD
            // starts "CD + DVD". Empty facts are left out.
            for (const musicbrainz::Medium& m : c.release.media) {
                if (!formats.contains(m.format) && !m.format.isEmpty())
                    formats.append(m.format);
                tracks += m.trackCount;
            }
            if (!formats.isEmpty())
                facts.append(formats.join(QStringLiteral(" + ")));
            if (!c.release.year().isEmpty())
                facts.append(c.release.year());
            if (!c.release.country.isEmpty())
                facts.append(c.release.country);
            facts.append(QStringLiteral("%1 tracks").arg(tracks));
            text = (c.release.artist.isEmpty() ? QString() : c.release.artist + QStringLiteral(" - ")) + c.release.title
                   + QStringLiteral(" (") + facts.join(QStringLiteral(", ")) + QStringLiteral(")");
        }
        candidateList->addItem(text);
    }
    candidateList->setVisible(true);
    useCandidateButton->setVisible(true);
    // Selecting the first row lets the setBusy call below find a row and enable the candidate
    // button.
    candidateList->setCurrentRow(0);
    setBusy(false, status);
    emit lookupFinished();
}

void MusicBrainzPanel::useCandidate()
{
    const int row = candidateList->currentRow();
    if (saving() || row < 0 || row >= int(choices_.size()))
        return;
    // A copy, so the release given to releaseChosen stays valid even if a receiver causes choices_
    // to be refilled.
    const Choice choice = choices_[std::size_t(row)];
    if (choice.medium >= 0) {
        emit releaseChosen(choice.release, choice.medium);
        return;
    }
    // A search result comes without its tracks: fetch them first.
    setBusy(true, QStringLiteral("Fetching the record's tracks..."));
    lookup().fetchRelease(choice.release.id, [this](const musicbrainz::Answer& answer) {
        if (!answer.ok || answer.releases.empty()) {
            setBusy(false, answer.ok ? QStringLiteral("MusicBrainz sent no tracks for that record.") : answer.error);
            emit lookupFinished();
            return;
        }
        const musicbrainz::Release& release = answer.releases.front();
        // The medium whose tracks fit the lengths as cut, else the first,
        // whose names then go on in order.
        int medium = 0;
        // The first candidate within tolerance wins, in the order rank gives them. If medium 1
        // fits and medium 0 does not, 1 is handed on; if none fits, 0 remains.
        for (const musicbrainz::Candidate& c : musicbrainz::rank({release}, tracks_.seconds())) {
            if (musicbrainz::withinTolerance(c)) {
                medium = c.medium;
                break;
            }
        }
        // Medium 0 would name nothing in a release without media, so such a release must not reach
        // releaseChosen.
        if (release.media.empty()) {
            setBusy(false, QStringLiteral("MusicBrainz sent no tracks for that record."));
            emit lookupFinished();
            return;
        }
        // The buttons are still disabled from the fetch, and lookupFinished has not been emitted:
        // the receiver frees the buttons with showStatus, and offerCover emits the signal when its
        // answer comes.
        emit releaseChosen(release, medium);
    });
}

void MusicBrainzPanel::offerCover(const QString& releaseId)
{
    // The note about the cover is added to the text shown at this moment, so the caller must set
    // its own status before calling.
    const QString before = statusLabel->text();
    lookup().fetchCover(releaseId, [this, before](const QByteArray& bytes, const QString& error) {
        QString problem;
        const auto cover
            = error.isEmpty() ? coverFromData(bytes, QStringLiteral("front cover"), &problem) : std::nullopt;
        // No cover is no fault: the names are what was asked for.
        if (!cover || saving()) {
            emit lookupFinished();
            return;
        }
        // The flag is cleared before the signal and read right after it. This works only if the
        // handler runs inside the emit, as with a direct connection, and calls coverTaken() before
        // it returns.
        coverTaken_ = false;
        emit coverFound(*cover);
        if (coverTaken_)
            statusLabel->setText(before + QStringLiteral(" The front cover was added."));
        emit lookupFinished();
    });
}

} // namespace exporter
