#include "exporter/ui/ExportWindow.h"
#include "exporter/ui/MusicBrainzPanel.h"

#include "exporter/core/OutputFormats.h"
#include "exporter/core/SaveController.h"
#include "exporter/core/SaveDestination.h"
#include "exporter/core/SaveGuards.h"
#include "exporter/core/SleeveList.h"
#include "exporter/core/Tagging.h"
#include "exporter/core/TrackExport.h"
#include "core/services/MessageBoxes.h"
#include "core/services/Shell.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace exporter {

namespace {

const QString kCaption = QStringLiteral("Save Tracks");
constexpr int kListedFiles = 10;    // names shown in the question about existing files
constexpr int kThumbnail = 72;      // the cover's preview, in pixels

} // namespace

ExportWindow::ExportWindow(const Playlist& playlist, platform::MessageBoxes& msg, platform::Shell& shell,
                           const QString& musicFolder, QWidget* parent, const QString& settingsFile)
    : QWidget(parent), openOutput(&openNewFile), playlist_(playlist), msg_(msg), shell_(shell),
      musicFolder_(musicFolder), root_(musicFolder), settingsFile_(settingsFile)
{
    setWindowTitle(QStringLiteral("Spoolwright - Save Tracks"));
    setAcceptDrops(true);

    const RememberedChoices remembered = loadRememberedChoices(settingsFile_);
    if (!remembered.root.isEmpty())
        root_ = remembered.root;

    std::vector<TrackRow> rows;
    for (const PlaylistTrack& t : playlist_.tracks) {
        TrackRow row;
        row.name = t.name;
        QString ignored;
        if (const auto a = probeSource(t.path, &ignored); a && a->sampleRate > 0)
            row.seconds = double(a->frames) / a->sampleRate;
        rows.push_back(row);
    }
    tracks_ = new TrackTableModel(std::move(rows), this);
    save_ = new SaveController(this);
    connect(save_, &SaveController::progress, this, &ExportWindow::showProgress);
    connect(save_, &SaveController::finished, this, &ExportWindow::onSaveFinished);

    txtTitle = new QLineEdit(playlist_.title, this);
    txtArtist = new QLineEdit(remembered.albumArtist, this);
    txtYear = new QLineEdit(this);
    txtYear->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), txtYear));
    txtYear->setPlaceholderText(QStringLiteral("optional"));
    txtYear->setMaximumWidth(80);
    txtArtist->setPlaceholderText(QStringLiteral("optional"));
    txtGenre = new QLineEdit(this);
    txtGenre->setPlaceholderText(QStringLiteral("optional"));
    spnDisc = new QSpinBox(this);
    spnDiscs = new QSpinBox(this);
    spnDisc->setRange(1, 1);
    spnDiscs->setRange(1, 99);
    lblCover = new QLabel(QStringLiteral("No cover"), this);
    lblCover->setFixedSize(kThumbnail, kThumbnail);
    lblCover->setAlignment(Qt::AlignCenter);
    lblCover->setFrameShape(QFrame::StyledPanel);
    cmdCover = new QPushButton(QStringLiteral("Cover..."), this);
    cmdCover->setToolTip(QStringLiteral("A PNG or JPEG picture of the front; you can also drop one on this window."));
    cmdRemoveCover = new QPushButton(QStringLiteral("No Cover"), this);
    cmdRemoveCover->setEnabled(false);

    tblTracks = new QTableView(this);
    tblTracks->setModel(tracks_);
    tblTracks->verticalHeader()->setVisible(false);
    using Col = TrackTableModel::Column;
    tblTracks->horizontalHeader()->setSectionResizeMode(Col::ColName, QHeaderView::Stretch);
    tblTracks->horizontalHeader()->setSectionResizeMode(Col::ColArtist, QHeaderView::Interactive);
    tblTracks->setColumnWidth(Col::ColArtist, 130);
    for (int c : {Col::ColNumber, Col::ColSide, Col::ColLength, Col::ColSleeve})
        tblTracks->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // Compact rows, and room for a whole side of an LP at a glance.
    tblTracks->verticalHeader()->setDefaultSectionSize(tblTracks->fontMetrics().height() + 8);
    tblTracks->setMinimumHeight(tblTracks->horizontalHeader()->sizeHint().height()
                                + std::min(tracks_->rowCount(), 8) * (tblTracks->fontMetrics().height() + 8) + 4);
    txtSleeve = new QPlainTextEdit(this);
    txtSleeve->setPlaceholderText(QStringLiteral("Paste the sleeve's track list here, one track a line, "
                                                 "e.g. \"A1 Title 3:45\""));
    txtSleeve->setMaximumHeight(70);
    cmdUseSleeve = new QPushButton(QStringLiteral("Use Track List"), this);
    lblSleeve = new QLabel(this);
    lblSleeve->setWordWrap(true);
    lblSleeve->setVisible(false);
    musicBrainz = new MusicBrainzPanel(*tracks_, *save_, txtTitle, txtArtist, this);

    txtFolder = new QLineEdit(this);
    cmdBrowse = new QPushButton(QStringLiteral("Browse..."), this);
    cboFormat = new QComboBox(this);
    for (const OutputFormat& f : outputFormats())
        cboFormat->addItem(f.label, f.id);
    if (const int i = cboFormat->findData(remembered.format); i >= 0)
        cboFormat->setCurrentIndex(i);
    lblFormatNote = new QLabel(this);
    lblFormatNote->setWordWrap(true);
    chkReplayGain = new QCheckBox(QStringLiteral("Add ReplayGain (players even out the loudness; "
                                                 "the sound itself is not changed)"), this);
    chkReplayGain->setChecked(true);
    cmdSave = new QPushButton(QStringLiteral("Save"), this);
    cmdSave->setDefault(true);
    lblTrack = new QLabel(this);
    barTrack = new QProgressBar(this);
    barOverall = new QProgressBar(this);
    for (QProgressBar* bar : {barTrack, barOverall}) {
        bar->setRange(0, 1000);
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    lblStatus = new QLabel(this);
    lblStatus->setWordWrap(true);
    cmdOpenFolder = new QPushButton(QStringLiteral("Open Folder"), this);
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdOpenFolder->setVisible(false);
    cmdClose->setVisible(false);

    const int count = int(playlist_.tracks.size());
    lblTrack->setText(QStringLiteral("%1 %2 to save.").arg(count).arg(count == 1 ? "track" : "tracks"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Album:"), txtTitle);
    form->addRow(QStringLiteral("Album artist:"), txtArtist);
    auto* yearRow = new QHBoxLayout;
    yearRow->addWidget(txtYear);
    yearRow->addWidget(new QLabel(QStringLiteral("Genre:"), this));
    yearRow->addWidget(txtGenre, 1);
    yearRow->addWidget(new QLabel(QStringLiteral("Disc:"), this));
    yearRow->addWidget(spnDisc);
    yearRow->addWidget(new QLabel(QStringLiteral("of"), this));
    yearRow->addWidget(spnDiscs);
    form->addRow(QStringLiteral("Year:"), yearRow);
    auto* top = new QHBoxLayout;
    top->addLayout(form, 1);
    auto* coverBox = new QVBoxLayout;
    coverBox->addWidget(lblCover, 0, Qt::AlignHCenter);
    coverBox->addWidget(cmdCover);
    coverBox->addWidget(cmdRemoveCover);
    coverBox->addStretch(1);
    top->addLayout(coverBox);

    auto* sleeveRow = new QHBoxLayout;
    sleeveRow->addWidget(txtSleeve, 1);
    sleeveRow->addWidget(cmdUseSleeve, 0, Qt::AlignTop);


    auto* saveForm = new QFormLayout;
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(txtFolder, 1);
    folderRow->addWidget(cmdBrowse);
    saveForm->addRow(QStringLiteral("Save in:"), folderRow);
    saveForm->addRow(QStringLiteral("Format:"), cboFormat);
    saveForm->addRow(QString(), lblFormatNote);
    saveForm->addRow(QString(), chkReplayGain);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdOpenFolder);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(tblTracks, 1);
    layout->addLayout(sleeveRow);
    layout->addWidget(lblSleeve);
    layout->addWidget(musicBrainz);
    layout->addLayout(saveForm);
    layout->addWidget(lblTrack);
    layout->addWidget(new QLabel(QStringLiteral("This track:"), this));
    layout->addWidget(barTrack);
    layout->addWidget(new QLabel(QStringLiteral("All tracks:"), this));
    layout->addWidget(barOverall);
    layout->addWidget(lblStatus);
    layout->addLayout(buttons);

    updateFolder();
    updateFormatNote();
    resize(720, 780);

    for (QLineEdit* e : {txtTitle, txtArtist, txtYear})
        connect(e, &QLineEdit::textChanged, this, &ExportWindow::updateFolder);
    connect(txtFolder, &QLineEdit::textEdited, this, [this] { folderChosen_ = true; });
    connect(spnDiscs, &QSpinBox::valueChanged, this, [this](int discs) { spnDisc->setMaximum(discs); });
    connect(cboFormat, &QComboBox::currentIndexChanged, this, &ExportWindow::updateFormatNote);
    connect(cmdCover, &QPushButton::clicked, this, &ExportWindow::cmdCover_Click);
    connect(cmdRemoveCover, &QPushButton::clicked, this, &ExportWindow::cmdRemoveCover_Click);
    connect(cmdUseSleeve, &QPushButton::clicked, this, &ExportWindow::cmdUseSleeve_Click);
    connect(musicBrainz, &MusicBrainzPanel::releaseChosen, this, &ExportWindow::applyRelease);
    connect(musicBrainz, &MusicBrainzPanel::coverFound, this, &ExportWindow::offerCover);
    connect(musicBrainz, &MusicBrainzPanel::lookupFinished, this, &ExportWindow::lookupFinished);
    connect(cmdBrowse, &QPushButton::clicked, this, &ExportWindow::cmdBrowse_Click);
    connect(cmdSave, &QPushButton::clicked, this, &ExportWindow::cmdSave_Click);
    connect(cmdOpenFolder, &QPushButton::clicked, this, &ExportWindow::cmdOpenFolder_Click);
    connect(cmdClose, &QPushButton::clicked, this, &ExportWindow::cmdClose_Click);
}

ExportWindow::~ExportWindow()
{
    // The panel goes first, with its client: no answer may arrive once the
    // table and the save it looks at are gone.
    delete musicBrainz;
    musicBrainz = nullptr;
}

AlbumNames ExportWindow::albumNames() const
{
    return {txtTitle->text(), txtArtist->text(), txtYear->text()};
}

QString ExportWindow::defaultFolder() const { return albumFolder(root_, albumNames()); }

QString ExportWindow::destinationFolder() const
{
    // "~" is the home folder; a relative text names no folder the user could
    // find again, so it gives none (cmdSave_Click says why).
    return folderFromBox(txtFolder->text()).value_or(QString());
}

void ExportWindow::updateFolder()
{
    if (!folderChosen_ && txtFolder)
        txtFolder->setText(defaultFolder());
}

void ExportWindow::updateFormatNote()
{
    const auto format = formatById(cboFormat->currentData().toString());
    const QStringList lost = format ? fieldsNotKept(*format) : QStringList{};
    lblFormatNote->setText(lost.isEmpty() ? QString()
                                          : QStringLiteral("%1 files cannot keep the %2.")
                                                .arg(format->label, lost.join(QStringLiteral(", "))));
    lblFormatNote->setVisible(!lost.isEmpty());
    chkReplayGain->setEnabled(format && tagsWrittenAfterAudio(*format));
}

void ExportWindow::applySleeveList(const QString& text)
{
    const std::vector<SleeveTrack> sleeve = parseSleeveList(text);
    lblSleeve->setVisible(true);
    if (sleeve.empty()) {
        lblSleeve->setText(QStringLiteral("The track list holds no track names."));
        return;
    }
    const std::size_t count = tracks_->rows().size();
    const std::size_t n = std::min(sleeve.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        TrackRow row = tracks_->rows()[i];
        if (i < n) {
            row.name = sleeve[i].title;
            row.position = sleeve[i].label();
            row.sleeveSeconds = sleeve[i].seconds;
        } else {
            row.sleeveSeconds = -1;
        }
        tracks_->setRow(int(i), row);
    }
    const int off = tracks_->disagreeingRows();
    QStringList notes;
    if (sleeve.size() != count)
        notes.append(QStringLiteral("The sleeve lists %1 %2 and the recording has %3: a break may be missing "
                                    "or extra. The names were filled in order; check them before saving.")
                         .arg(sleeve.size()).arg(sleeve.size() == 1 ? "track" : "tracks").arg(count));
    if (off > 0)
        notes.append(QStringLiteral("%1 %2 more than %3 seconds from the sleeve's length (marked).")
                         .arg(off).arg(off == 1 ? "track is" : "tracks are").arg(kSleeveTolerance));
    lblSleeve->setText(notes.isEmpty() ? QStringLiteral("The names were filled from the track list.")
                                       : notes.join(QStringLiteral(" ")));
}

void ExportWindow::cmdUseSleeve_Click() { applySleeveList(txtSleeve->toPlainText()); }

bool ExportWindow::setCover(const QString& path)
{
    QString error;
    const auto cover = loadCover(path, &error);
    if (!cover) {
        msg_.show(error, kCaption, MsgIcon::Warning);
        return false;
    }
    takeCover(*cover, QDir::toNativeSeparators(path));
    return true;
}

void ExportWindow::takeCover(const CoverImage& cover, const QString& from)
{
    cover_ = cover;
    QPixmap picture;
    picture.loadFromData(cover_.data);
    lblCover->setPixmap(picture.scaled(kThumbnail - 4, kThumbnail - 4, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    lblCover->setToolTip(QStringLiteral("%1 (%2 x %3)").arg(from).arg(cover_.width).arg(cover_.height));
    cmdRemoveCover->setEnabled(true);
}

void ExportWindow::cmdCover_Click()
{
    const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("The front cover"), QString(),
                                                        QStringLiteral("Images (*.jpg *.jpeg *.png)"));
    if (!chosen.isEmpty())
        setCover(chosen);
}

void ExportWindow::cmdRemoveCover_Click()
{
    cover_ = CoverImage{};
    lblCover->setPixmap(QPixmap());
    lblCover->setText(QStringLiteral("No cover"));
    lblCover->setToolTip(QString());
    cmdRemoveCover->setEnabled(false);
}

void ExportWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!saving() && urls.size() == 1 && urls.front().isLocalFile())
        event->acceptProposedAction();
}

void ExportWindow::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (saving() || urls.size() != 1 || !urls.front().isLocalFile())
        return;
    event->acceptProposedAction();
    setCover(urls.front().toLocalFile());
}

void ExportWindow::setEditable(bool editable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{txtTitle, txtArtist, txtYear, txtGenre, spnDisc, spnDiscs,
                                                      cmdCover, cmdRemoveCover, tblTracks, txtSleeve, cmdUseSleeve,
                                                      txtFolder, cmdBrowse, cboFormat, chkReplayGain, cmdSave})
        w->setEnabled(editable);
    musicBrainz->setEditable(editable);
    if (editable) {
        cmdRemoveCover->setEnabled(!cover_.isEmpty());
        updateFormatNote();
    }
}

void ExportWindow::cmdBrowse_Click()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Save the tracks in"), txtFolder->text());
    if (chosen.isEmpty())
        return;
    folderChosen_ = true;
    txtFolder->setText(QDir::toNativeSeparators(chosen));
}

void ExportWindow::remember() const
{
    const ExportJob* job = save_->job();
    if (!job)
        return;
    // The next album lands beside this one.
    const QString root = folderChosen_ ? rootOfChosenFolder(job->request().folder, albumNames()) : root_;
    saveRememberedChoices(settingsFile_, {root, job->request().format.id, txtArtist->text().trimmed()});
}

void ExportWindow::cmdSave_Click()
{
    if (saving())
        return;
    if (txtFolder->text().trimmed().isEmpty()) {
        msg_.show(QStringLiteral("Please choose the folder to save the tracks in."), kCaption, MsgIcon::Warning);
        txtFolder->setFocus();
        return;
    }
    const std::optional<QString> chosenFolder = folderFromBox(txtFolder->text());
    if (!chosenFolder) {
        msg_.show(folderRefusedText(txtFolder->text()), kCaption, MsgIcon::Warning);
        txtFolder->setFocus();
        return;
    }
    const QString folder = *chosenFolder;
    const auto format = formatById(cboFormat->currentData().toString());
    if (!format)
        return;

    ExportRequest request;
    request.playlist = playlist_;
    const std::vector<TrackRow>& rows = tracks_->rows();
    for (std::size_t i = 0; i < rows.size() && i < request.playlist.tracks.size(); ++i) {
        request.playlist.tracks[i].name = rows[i].name;
        request.tracks.push_back({rows[i].artist, rows[i].position, rows[i].musicBrainzTrackId});
    }
    request.musicBrainzAlbumId = musicBrainzAlbumId_;
    request.album = txtTitle->text();
    request.albumArtist = txtArtist->text().trimmed();
    request.artist = request.albumArtist;
    request.year = txtYear->text().trimmed();
    request.genre = txtGenre->text().trimmed();
    request.disc = spnDisc->value();
    request.discs = spnDiscs->value();
    request.cover = cover_;
    request.replayGain = chkReplayGain->isChecked();
    request.folder = folder;
    request.format = *format;
    auto job = std::make_unique<ExportJob>(request);
    job->openOutput = openOutput;
    const QStringList existing = job->existingFiles();
    if (!existing.isEmpty()) {
        QStringList listed = existing.mid(0, kListedFiles);
        if (existing.size() > kListedFiles)
            listed.append(QStringLiteral("and %1 more").arg(existing.size() - kListedFiles));
        const QString question = QStringLiteral("These files are already in the folder \"%1\":\r\n%2\r\n\r\n"
                                                "Replace them?")
                                     .arg(QDir::toNativeSeparators(folder), listed.join(QStringLiteral("\r\n")));
        if (msg_.show(question, kCaption, MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No) == MsgAnswer::Yes) {
            job->setExistingFiles(ExistingFiles::Replace);
        } else if (msg_.show(QStringLiteral("Save the new files beside them under other names?"), kCaption,
                             MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::Yes) == MsgAnswer::Yes) {
            job->setExistingFiles(ExistingFiles::KeepBoth);
        } else {
            lblStatus->setText(QStringLiteral("Nothing was saved."));
            return;
        }
    }

    setEditable(false);
    barTrack->setValue(0);
    barOverall->setValue(0);
    lblStatus->setText(QStringLiteral("Saving..."));
    save_->start(std::move(job));
}

void ExportWindow::showProgress(const ExportProgress& p)
{
    const ExportJob* job = save_->job();
    if (!job || p.track < 1 || p.track > int(job->plan().size()))
        return;
    barTrack->setValue(int(p.trackFraction * 1000));
    barOverall->setValue(int(p.overallFraction * 1000));
    lblTrack->setText(QStringLiteral("Track %1 of %2: %3")
                          .arg(p.track).arg(p.trackCount).arg(job->plan()[std::size_t(p.track - 1)].fileName));
}

void ExportWindow::onSaveFinished()
{
    const ExportResult& result = save_->result();
    const QString folder = QDir::toNativeSeparators(save_->job()->request().folder);
    if (result.ok) {
        barTrack->setValue(1000);
        barOverall->setValue(1000);
        const int n = int(result.savedFiles.size());
        QString text = QStringLiteral("Saved and checked %1 %2 in \"%3\".").arg(n).arg(n == 1 ? "track" : "tracks", folder);
        if (!result.coverNote.isEmpty())
            text += QStringLiteral("\n") + result.coverNote;
        if (!result.cleanupNote.isEmpty())
            text += QStringLiteral("\n") + result.cleanupNote;
        remember();
        lblStatus->setText(text);
        lblTrack->setText(QString());
        cmdSave->setVisible(false);
        cmdOpenFolder->setVisible(true);
        cmdClose->setVisible(true);
        cmdClose->setDefault(true);
        emit saveFinished(true);
        if (closeWhenStopped_)
            close();
        return;
    }

    setEditable(true);
    barTrack->setValue(0);
    lblStatus->setText(result.message);
    emit saveFinished(false);
    if (closeWhenStopped_) {
        close();
        return;
    }
    msg_.show(result.message, kCaption, MsgIcon::Critical);
}

void ExportWindow::cmdOpenFolder_Click()
{
    if (const ExportJob* job = save_->job())
        shell_.open(job->request().folder, QStringLiteral("Open"));
}

void ExportWindow::cmdClose_Click() { close(); }

void ExportWindow::closeEvent(QCloseEvent* event)
{
    if (!saving()) {
        // The tracks may be the only copy of the recording left.
        if (allSaved() || closeWhenStopped_ || confirmCloseUnsaved(msg_, playlist_))
            event->accept();
        else
            event->ignore();
        return;
    }
    const MsgAnswer answer = msg_.show(
        QStringLiteral("Stop saving the tracks?\r\n\r\nThe tracks saved so far stay in the folder, and the "
                       "recording's temporary files are kept."),
        kCaption, MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No);
    event->ignore();
    if (answer == MsgAnswer::Yes && saving()) {
        closeWhenStopped_ = true;
        save_->stop();
    }
}

void ExportWindow::setLookupSettings(const musicbrainz::ClientSettings& settings)
{
    musicBrainz->setLookupSettings(settings);
}

void ExportWindow::applyRelease(const musicbrainz::Release& release, int medium)
{
    const musicbrainz::Medium& m = release.media[std::size_t(medium)];
    const std::size_t count = tracks_->rows().size();
    const std::size_t n = std::min(m.tracks.size(), count);
    for (std::size_t i = 0; i < n; ++i) {
        const musicbrainz::Track& t = m.tracks[i];
        TrackRow row = tracks_->rows()[i];
        row.name = t.title;
        row.artist = t.artist;
        // A CD's "3" says no more than the track number; a record's "B1" does.
        const bool hasSide = !t.number.isEmpty() && t.number.front().isLetter();
        row.position = hasSide ? t.number : QString();
        row.musicBrainzTrackId = t.recordingId;
        if (t.lengthMs >= 0)
            row.sleeveSeconds = int((t.lengthMs + 500) / 1000);
        tracks_->setRow(int(i), row);
    }
    txtTitle->setText(release.title);
    txtArtist->setText(release.artist);
    txtYear->setText(release.year());
    spnDiscs->setValue(std::max<int>(1, int(release.media.size())));
    spnDisc->setValue(std::max(1, m.position));
    musicBrainzAlbumId_ = release.id;
    QString status = QStringLiteral("Filled from MusicBrainz: %1.").arg(release.title);
    if (m.tracks.size() != count)
        status += QStringLiteral(" It lists %1 tracks and the recording has %2: check the names.")
                      .arg(m.tracks.size()).arg(count);
    musicBrainz->showStatus(status);
    if (cover_.isEmpty())
        musicBrainz->offerCover(release.id);
    else
        emit lookupFinished();
}

void ExportWindow::offerCover(const CoverImage& cover)
{
    if (!cover_.isEmpty())
        return;
    if (msg_.show(QStringLiteral("The Cover Art Archive has a front cover for this record (%1 x %2). Use it?")
                      .arg(cover.width).arg(cover.height),
                  kCaption, MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::Yes) == MsgAnswer::Yes) {
        takeCover(cover, QStringLiteral("From the Cover Art Archive"));
        musicBrainz->coverTaken();
    }
}

} // namespace exporter
