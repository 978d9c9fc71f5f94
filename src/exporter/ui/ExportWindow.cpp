// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/ui/ExportWindow.h"
#include "exporter/ui/CleanupPanel.h"
#include "exporter/ui/MusicBrainzPanel.h"

#include "core/services/MessageBoxes.h"
#include "core/services/Shell.h"
#include "desktop/PlainTextBox.h"
#include "exporter/core/OutputFormats.h"
#include "exporter/core/SaveController.h"
#include "exporter/core/SaveDestination.h"
#include "exporter/core/SaveGuards.h"
#include "exporter/core/SleeveList.h"
#include "exporter/core/Tagging.h"
#include "exporter/core/TrackExport.h"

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
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace exporter {

namespace {

// Caption for the message boxes opened below; the window's own title is longer and is set in the
// constructor.
const QString kCaption = QStringLiteral("Save Tracks");
constexpr int kListedFiles = 10; // names shown in the question about existing files
constexpr int kThumbnail = 72;   // the cover's preview, in pixels at the 9 pt font

// A size the window fixes itself, given for DejaVu Sans 9 pt at 96 dpi (12
// pixels), grown with the font the desktop gives: the layout sizes all else
// by its texts, and these must keep up with them.
int grownWithFont(const QWidget* w, int pixels)
{
    // A font set in points reports a pixelSize() of -1, so its height is worked out from points
    // and display resolution: 9 pt at 96 dpi gives 9 * 96 / 72 = 12 pixels, the size the given
    // numbers are meant for.
    const double fontPixels
        = w->font().pixelSize() > 0 ? w->font().pixelSize() : w->font().pointSizeF() * w->logicalDpiY() / 72.0;
    // Only growth is allowed. With a 16 pixel font 720 becomes 960, while a 10 pixel font leaves
    // it at 720.
    return std::max(pixels, int(std::lround(pixels * fontPixels / 12.0)));
}

} // namespace

// The order here matters. The remembered choices are read first, then the table model and the save
// controller are made because the MusicBrainz panel needs both, then the other widgets and the
// layouts. Most signals are connected last, so filling the boxes sets off none of the slots; the
// folder, the format note and the Listen track are therefore brought up to date by direct calls.
// The hooks openOutput and makeCleaner start with the real functions, and save() hands whatever
// they then hold to the job.
ExportWindow::ExportWindow(const Playlist& playlist, platform::MessageBoxes& msg, platform::Shell& shell,
                           const QString& musicFolder, QWidget* parent, const QString& settingsFile)
    : QWidget(parent), openOutput(&openNewFile), makeCleaner(&cleanerFor), playlist_(playlist), msg_(msg),
      shell_(shell), musicFolder_(musicFolder), root_(musicFolder), settingsFile_(settingsFile)
{
    setWindowTitle(QStringLiteral("Spoolwright - Save Tracks"));
    setAcceptDrops(true);

    const RememberedChoices remembered = loadRememberedChoices(settingsFile_);
    // The folder above the last album replaces the music folder as the starting point for
    // suggested names; on a first run there is none and the music folder stays.
    if (!remembered.root.isEmpty())
        root_ = remembered.root;

    std::vector<TrackRow> rows;
    for (const PlaylistTrack& t : playlist_.tracks) {
        TrackRow row;
        row.name = t.name;
        QString ignored;
        // The reason a file could not be read is dropped: its row just keeps the default length.
        // The rate is tested before the division, and the cast keeps fractions, so 463050 frames
        // at 44100 give 10.5 seconds and not 10.
        if (const auto a = probeSource(t.path, &ignored); a && a->sampleRate > 0)
            row.seconds = double(a->frames) / a->sampleRate;
        // A row is added even when the file could not be read. Row i must stay track i of the
        // playlist, since save() and listenToSelectedTrack() match the two by index.
        rows.push_back(row);
    }
    tracks_ = new TrackTableModel(std::move(rows), this);
    save_ = new SaveController(this);
    connect(save_, &SaveController::progress, this, &ExportWindow::showProgress);
    connect(save_, &SaveController::finished, this, &ExportWindow::onSaveFinished);

    albumEdit = new QLineEdit(playlist_.title, this);
    albumArtistEdit = new QLineEdit(remembered.albumArtist, this);
    yearEdit = new QLineEdit(this);
    // The pattern takes zero to four digits, so the box can be left empty and a half-typed "19" is
    // allowed on the way to "1987".
    yearEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), yearEdit));
    yearEdit->setPlaceholderText(QStringLiteral("optional"));
    yearEdit->setMaximumWidth(grownWithFont(this, 80));
    albumArtistEdit->setPlaceholderText(QStringLiteral("optional"));
    genreEdit = new QLineEdit(this);
    genreEdit->setPlaceholderText(QStringLiteral("optional"));
    discSpin = new QSpinBox(this);
    discCountSpin = new QSpinBox(this);
    // The disc can only be 1 while there is one disc. The handler on discCountSpin moves this
    // upper limit, which keeps the pair from reading "2 of 1".
    discSpin->setRange(1, 1);
    discCountSpin->setRange(1, 99);
    coverLabel = new QLabel(QStringLiteral("No cover"), this);
    coverLabel->setFixedSize(grownWithFont(this, kThumbnail), grownWithFont(this, kThumbnail));
    coverLabel->setAlignment(Qt::AlignCenter);
    coverLabel->setFrameShape(QFrame::StyledPanel);
    coverButton = new QPushButton(QStringLiteral("Cover..."), this);
    coverButton->setToolTip(
        QStringLiteral("A PNG or JPEG picture of the front; you can also drop one on this window."));
    removeCoverButton = new QPushButton(QStringLiteral("No Cover"), this);
    removeCoverButton->setEnabled(false);

    trackView = new QTableView(this);
    // The model must be set before the per-column resize modes, because the header has no sections
    // until then. It also creates the selection model that the Listen connection further down
    // hangs on; another model set later would leave that connection on the old one.
    trackView->setModel(tracks_);
    trackView->verticalHeader()->setVisible(false);
    using Col = TrackTableModel::Column;
    trackView->horizontalHeader()->setSectionResizeMode(Col::ColName, QHeaderView::Stretch);
    trackView->horizontalHeader()->setSectionResizeMode(Col::ColArtist, QHeaderView::Interactive);
    trackView->setColumnWidth(Col::ColArtist, 130);
    for (int c : {Col::ColNumber, Col::ColSide, Col::ColLength, Col::ColSleeve})
        trackView->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // Compact rows, and room for a whole side of an LP at a glance.
    trackView->verticalHeader()->setDefaultSectionSize(trackView->fontMetrics().height() + 8);
    // Height for the header and up to eight rows, plus a few pixels for the frame: a playlist of
    // five tracks asks for five rows, one of twenty asks for eight and scrolls the rest.
    trackView->setMinimumHeight(trackView->horizontalHeader()->sizeHint().height()
                                + std::min(tracks_->rowCount(), 8) * (trackView->fontMetrics().height() + 8) + 4);
    sleeveEdit = new platform::PlainTextBox(this);
    sleeveEdit->setPlaceholderText(QStringLiteral("Paste the sleeve's track list here, one track a line, "
                                                  "e.g. \"A1 Title 3:45\""));
    sleeveEdit->setMaximumHeight(70);
    useSleeveButton = new QPushButton(QStringLiteral("Use Track List"), this);
    sleeveNote = new QLabel(this);
    sleeveNote->setWordWrap(true);
    sleeveNote->setVisible(false);
    // The panel keeps working with the table, the save controller and the two edit boxes, so all
    // four must exist by now. The destructor takes it down before them for the same reason.
    musicBrainz = new MusicBrainzPanel(*tracks_, *save_, albumEdit, albumArtistEdit, this);
    cleanup = new CleanupPanel(msg_, this);
    // Restored before settingsChanged is connected, so putting the remembered choices back cannot
    // write them to the settings file again.
    cleanup->setSettings(loadRememberedCleanup(settingsFile_));
    // The window's makeCleaner is looked up at each call and not copied, so a replacement set
    // after construction reaches Listen as well as the save, and both clean the sound the same
    // way.
    cleanup->makeCleaner = [this](const CleanupSettings& chosen) { return makeCleaner(chosen); };

    folderEdit = new QLineEdit(this);
    browseButton = new QPushButton(QStringLiteral("Browse..."), this);
    formatCombo = new QComboBox(this);
    for (const OutputFormat& f : outputFormats())
        formatCombo->addItem(f.label, f.id);
    // findData() gives -1 for a format id that is not in the list, or for none remembered; the
    // first format then stays selected.
    if (const int i = formatCombo->findData(remembered.format); i >= 0)
        formatCombo->setCurrentIndex(i);
    formatNote = new QLabel(this);
    formatNote->setWordWrap(true);
    replayGainCheck = new QCheckBox(QStringLiteral("Add ReplayGain (players even out the loudness; "
                                                   "the sound itself is not changed)"),
                                    this);
    replayGainCheck->setChecked(true);
    saveButton = new QPushButton(QStringLiteral("Save"), this);
    saveButton->setDefault(true);
    trackStatus = new QLabel(this);
    trackProgress = new QProgressBar(this);
    overallProgress = new QProgressBar(this);
    for (QProgressBar* bar : {trackProgress, overallProgress}) {
        // Progress is shown in thousandths; showProgress() multiplies its 0 to 1 fractions by 1000
        // to match.
        bar->setRange(0, 1000);
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    statusLabel = new QLabel(this);
    statusLabel->setWordWrap(true);
    openFolderButton = new QPushButton(QStringLiteral("Open Folder"), this);
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    openFolderButton->setVisible(false);
    closeButton->setVisible(false);

    const int count = int(playlist_.tracks.size());
    trackStatus->setText(QStringLiteral("%1 %2 to save.").arg(count).arg(count == 1 ? "track" : "tracks"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Album:"), albumEdit);
    form->addRow(QStringLiteral("Album artist:"), albumArtistEdit);
    auto* yearRow = new QHBoxLayout;
    yearRow->addWidget(yearEdit);
    yearRow->addWidget(new QLabel(QStringLiteral("Genre:"), this));
    yearRow->addWidget(genreEdit, 1);
    yearRow->addWidget(new QLabel(QStringLiteral("Disc:"), this));
    yearRow->addWidget(discSpin);
    yearRow->addWidget(new QLabel(QStringLiteral("of"), this));
    yearRow->addWidget(discCountSpin);
    form->addRow(QStringLiteral("Year:"), yearRow);
    auto* top = new QHBoxLayout;
    top->addLayout(form, 1);
    auto* coverBox = new QVBoxLayout;
    coverBox->addWidget(coverLabel, 0, Qt::AlignHCenter);
    coverBox->addWidget(coverButton);
    coverBox->addWidget(removeCoverButton);
    coverBox->addStretch(1);
    top->addLayout(coverBox);

    auto* sleeveRow = new QHBoxLayout;
    sleeveRow->addWidget(sleeveEdit, 1);
    sleeveRow->addWidget(useSleeveButton, 0, Qt::AlignTop);

    auto* saveForm = new QFormLayout;
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folderEdit, 1);
    folderRow->addWidget(browseButton);
    saveForm->addRow(QStringLiteral("Save in:"), folderRow);
    saveForm->addRow(QStringLiteral("Format:"), formatCombo);
    saveForm->addRow(QString(), formatNote);
    saveForm->addRow(QString(), replayGainCheck);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(saveButton);
    buttons->addWidget(openFolderButton);
    buttons->addWidget(closeButton);
    // Everything above the buttons scrolls: at a large font on a small screen
    // the window cannot be as tall as its contents, and squeezing them would
    // cut their texts, while Save and Close must stay in reach.
    auto* scroll = new QScrollArea(this);
    // The contents follow the width of the scroll area, so word-wrapped notes rewrap as the window
    // is resized instead of keeping a fixed width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    // The table has the only stretch in this column, so spare height goes to the track rows.
    layout->addWidget(trackView, 1);
    layout->addLayout(sleeveRow);
    layout->addWidget(sleeveNote);
    layout->addWidget(musicBrainz);
    layout->addWidget(cleanup);
    layout->addLayout(saveForm);
    layout->addWidget(trackStatus);
    layout->addWidget(new QLabel(QStringLiteral("This track:"), this));
    layout->addWidget(trackProgress);
    layout->addWidget(new QLabel(QStringLiteral("All tracks:"), this));
    layout->addWidget(overallProgress);
    layout->addWidget(statusLabel);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(scroll, 1);
    outer->addLayout(buttons);

    updateFolder();
    updateFormatNote();
    QSize first(grownWithFont(this, 720), grownWithFont(this, 780));
    // The preferred size may exceed a small screen at a large font, so it is cut to the area the
    // desktop leaves free; the scroll area then makes up for the missing height. A window with no
    // screen keeps the preferred size.
    if (const QScreen* shown = screen())
        first = first.boundedTo(shown->availableGeometry().size());
    resize(first);

    for (QLineEdit* e : {albumEdit, albumArtistEdit, yearEdit})
        connect(e, &QLineEdit::textChanged, this, &ExportWindow::updateFolder);
    // textEdited comes only from the user's typing, unlike textChanged. With textChanged the
    // window's own setText() in updateFolder() would count as a choice, and the suggestion would
    // stop following the album after its first update.
    connect(folderEdit, &QLineEdit::textEdited, this, [this] { folderChosen_ = true; });
    // Lowering the maximum also pulls the value down: with disc 3 of 3, setting the count to 2
    // leaves disc 2 of 2.
    connect(discCountSpin, &QSpinBox::valueChanged, this, [this](int discs) { discSpin->setMaximum(discs); });
    connect(formatCombo, &QComboBox::currentIndexChanged, this, &ExportWindow::updateFormatNote);
    connect(coverButton, &QPushButton::clicked, this, &ExportWindow::chooseCover);
    connect(removeCoverButton, &QPushButton::clicked, this, &ExportWindow::removeCover);
    connect(useSleeveButton, &QPushButton::clicked, this, &ExportWindow::useSleeveList);
    connect(musicBrainz, &MusicBrainzPanel::releaseChosen, this, &ExportWindow::applyRelease);
    connect(musicBrainz, &MusicBrainzPanel::coverFound, this, &ExportWindow::offerCover);
    connect(musicBrainz, &MusicBrainzPanel::lookupFinished, this, &ExportWindow::lookupFinished);
    connect(cleanup, &CleanupPanel::settingsChanged, this,
            [this](const CleanupSettings& chosen) { saveRememberedCleanup(settingsFile_, chosen); });
    connect(trackView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ExportWindow::listenToSelectedTrack);
    // No row has been made current by the user yet, so the signal has not fired; this call gives
    // Listen the first track from the start.
    listenToSelectedTrack();
    connect(browseButton, &QPushButton::clicked, this, &ExportWindow::browseForFolder);
    connect(saveButton, &QPushButton::clicked, this, &ExportWindow::save);
    connect(openFolderButton, &QPushButton::clicked, this, &ExportWindow::openFolder);
    connect(closeButton, &QPushButton::clicked, this, &ExportWindow::close);
}

// Deleting a child widget takes it out of its parent's list, so QWidget's own destructor, which
// deletes the remaining children, does not delete the panel a second time.
ExportWindow::~ExportWindow()
{
    // The panel goes first, with its client: no answer may arrive once the
    // table and the save it looks at are gone.
    delete musicBrainz;
    musicBrainz = nullptr;
}

void ExportWindow::listenToSelectedTrack()
{
    // With no current row the index gives -1, which is raised to 0 so that the first track is
    // taken. For an empty playlist 0 is already past the end, and the test below turns Listen off.
    const int row = std::max(0, trackView->currentIndex().row());
    if (std::size_t(row) >= playlist_.tracks.size()) {
        cleanup->setTrack(QString(), QString());
        return;
    }
    const std::size_t i = std::size_t(row);
    // The name comes from the table, where it may have been edited or filled in, and only falls
    // back to the playlist's own when there is no such row.
    cleanup->setTrack(playlist_.tracks[i].path, i < rows().size() ? rows()[i].name : playlist_.tracks[i].name);
}

AlbumNames ExportWindow::albumNames() const { return {albumEdit->text(), albumArtistEdit->text(), yearEdit->text()}; }

QString ExportWindow::defaultFolder() const { return albumFolder(root_, albumNames()); }

QString ExportWindow::destinationFolder() const
{
    // "~" is the home folder; a relative text names no folder the user could
    // find again, so it gives none (save() says why).
    return folderFromBox(folderEdit->text()).value_or(QString());
}

// Runs on each change of album, album artist or year and rewrites the suggested folder. Once the
// user has typed or browsed for one, folderChosen_ is set and later edits of the album leave it
// alone.
void ExportWindow::updateFolder()
{
    if (!folderChosen_ && folderEdit)
        folderEdit->setText(defaultFolder());
}

void ExportWindow::updateFormatNote()
{
    const auto format = formatById(formatCombo->currentData().toString());
    const QStringList lost = format ? fieldsNotKept(*format) : QStringList{};
    formatNote->setText(
        lost.isEmpty()
            ? QString()
            : QStringLiteral("%1 files cannot keep the %2.").arg(format->label, lost.join(QStringLiteral(", "))));
    formatNote->setVisible(!lost.isEmpty());
    // ReplayGain is offered only for formats whose tags go in after the audio. setEditable()
    // switches the box on with the rest, so it must call this method afterwards to settle the
    // state again.
    replayGainCheck->setEnabled(format && tagsWrittenAfterAudio(*format));
}

// Matches sleeve lines to rows purely by position. With 10 lines and 12 rows, the first ten rows
// get name, side label and length, while the last two keep their names and lose any sleeve length
// from an earlier list. With more lines than rows the extra lines are unused. A text with no track
// names changes nothing in the table.
void ExportWindow::applySleeveList(const QString& text)
{
    const std::vector<SleeveTrack> sleeve = parseSleeveList(text);
    sleeveNote->setVisible(true);
    if (sleeve.empty()) {
        sleeveNote->setText(QStringLiteral("The track list holds no track names."));
        return;
    }
    const std::size_t count = tracks_->rows().size();
    const std::size_t n = std::min(sleeve.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        // Works on a copy of the whole row, so fields the sleeve says nothing about, such as the
        // artist, survive when the row is put back.
        TrackRow row = tracks_->rows()[i];
        if (i < n) {
            row.name = sleeve[i].title;
            row.position = sleeve[i].label();
            row.sleeveSeconds = sleeve[i].seconds;
        } else {
            // -1 stands for no length from the sleeve. A value left from a previous list would
            // otherwise still be compared with this recording's track.
            row.sleeveSeconds = -1;
        }
        tracks_->setRow(int(i), row);
    }
    // Counted only after the loop, when each row has its new sleeve length or none.
    const int off = tracks_->disagreeingRows();
    QStringList notes;
    if (sleeve.size() != count) {
        notes.append(QStringLiteral("The sleeve lists %1 %2 and the recording has %3: a break may be missing "
                                    "or extra. The names were filled in order; check them before saving.")
                         .arg(sleeve.size())
                         .arg(sleeve.size() == 1 ? "track" : "tracks")
                         .arg(count));
    }
    if (off > 0) {
        notes.append(QStringLiteral("%1 %2 more than %3 seconds from the sleeve's length (marked).")
                         .arg(off)
                         .arg(off == 1 ? "track is" : "tracks are")
                         .arg(kSleeveTolerance));
    }
    sleeveNote->setText(notes.isEmpty() ? QStringLiteral("The names were filled from the track list.")
                                        : notes.join(QStringLiteral(" ")));
}

void ExportWindow::useSleeveList() { applySleeveList(sleeveEdit->toPlainText()); }

// A picture that cannot be loaded is reported and the cover already chosen stays; false tells the
// caller that nothing changed.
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
    // Scaled to the display's own pixels, so that the preview is as sharp at
    // 200 % display scale as the rest of the window.
    const double ratio = devicePixelRatioF();
    // Two pixels are left free on each side for the frame. At 200 % a 72 pixel label gives 72 - 4
    // = 68, times 2 = 136 device pixels for the longer side of the picture.
    QPixmap preview = picture.scaled(coverLabel->size().shrunkBy(QMargins(2, 2, 2, 2)) * ratio, Qt::KeepAspectRatio,
                                     Qt::SmoothTransformation);
    // Tells Qt that the pixels are already the display's own; without it the 136 pixel preview
    // would be laid out as 136 units wide and overflow the label.
    preview.setDevicePixelRatio(ratio);
    coverLabel->setPixmap(preview);
    coverLabel->setToolTip(QStringLiteral("%1 (%2 x %3)").arg(from).arg(cover_.width).arg(cover_.height));
    removeCoverButton->setEnabled(true);
}

void ExportWindow::chooseCover()
{
    const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("The front cover"), QString(),
                                                        QStringLiteral("Images (*.jpg *.jpeg *.png)"));
    if (!chosen.isEmpty())
        setCover(chosen);
}

void ExportWindow::removeCover()
{
    cover_ = CoverImage{};
    coverLabel->setPixmap(QPixmap());
    coverLabel->setText(QStringLiteral("No cover"));
    coverLabel->setToolTip(QString());
    removeCoverButton->setEnabled(false);
}

void ExportWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Only the number of files and their being local is judged during the drag. Whether the file
    // is a usable picture comes out on the drop, when setCover() loads it and reports a failure.
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!saving() && urls.size() == 1 && urls.front().isLocalFile())
        event->acceptProposedAction();
}

void ExportWindow::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Tested again, since a save can begin or end between the drag entering the window and the
    // drop.
    if (saving() || urls.size() != 1 || !urls.front().isLocalFile())
        return;
    event->acceptProposedAction();
    setCover(urls.front().toLocalFile());
}

void ExportWindow::setEditable(bool editable)
{
    for (QWidget* w :
         std::initializer_list<QWidget*>{albumEdit, albumArtistEdit, yearEdit, genreEdit, discSpin, discCountSpin,
                                         coverButton, removeCoverButton, trackView, sleeveEdit, useSleeveButton,
                                         folderEdit, browseButton, formatCombo, replayGainCheck, saveButton})
        w->setEnabled(editable);
    musicBrainz->setEditable(editable);
    cleanup->setEditable(editable);
    // The loop above has just enabled everything, but two controls depend on more than that: the
    // No Cover button needs a cover, and the ReplayGain box needs a suitable format.
    if (editable) {
        removeCoverButton->setEnabled(!cover_.isEmpty());
        updateFormatNote();
    }
}

void ExportWindow::browseForFolder()
{
    const QString chosen
        = QFileDialog::getExistingDirectory(this, QStringLiteral("Save the tracks in"), folderEdit->text());
    if (chosen.isEmpty())
        return;
    // setText() does not fire textEdited, so a folder picked in the dialog has to be marked as the
    // user's choice here.
    folderChosen_ = true;
    folderEdit->setText(QDir::toNativeSeparators(chosen));
}

// Takes folder and format from the finished job's request, so what is remembered is what was
// really saved. A folder the user chose is turned back into the root above the album; otherwise
// the present root is kept.
void ExportWindow::remember() const
{
    const ExportJob* job = save_->job();
    if (!job)
        return;
    // The next album lands beside this one.
    const QString root = folderChosen_ ? rootOfChosenFolder(job->request().folder, albumNames()) : root_;
    saveRememberedChoices(settingsFile_, {root, job->request().format.id, albumArtistEdit->text().trimmed()});
}

// Checks the folder and format, gathers the window's contents into one request, settles what to do
// about existing files, and only then locks the controls and starts. Each early return comes
// before the locking, so the window stays editable and Save can be pressed again.
void ExportWindow::save()
{
    if (saving())
        return;
    if (folderEdit->text().trimmed().isEmpty()) {
        msg_.show(QStringLiteral("Please choose the folder to save the tracks in."), kCaption, MsgIcon::Warning);
        folderEdit->setFocus();
        return;
    }
    const std::optional<QString> chosenFolder = folderFromBox(folderEdit->text());
    if (!chosenFolder) {
        msg_.show(folderRefusedText(folderEdit->text()), kCaption, MsgIcon::Warning);
        folderEdit->setFocus();
        return;
    }
    const QString& folder = *chosenFolder;
    const auto format = formatById(formatCombo->currentData().toString());
    if (!format)
        return;

    ExportRequest request;
    request.playlist = playlist_;
    const std::vector<TrackRow>& rows = tracks_->rows();
    // The edited names go into the request's own playlist, so playlist_ keeps its original ones.
    // One entry is added to request.tracks per row, which keeps it in step with the playlist's
    // tracks.
    for (std::size_t i = 0; i < rows.size() && i < request.playlist.tracks.size(); ++i) {
        request.playlist.tracks[i].name = rows[i].name;
        request.tracks.push_back({rows[i].artist, rows[i].position, rows[i].musicBrainzTrackId});
    }
    request.musicBrainzAlbumId = musicBrainzAlbumId_;
    request.album = albumEdit->text();
    request.albumArtist = albumArtistEdit->text().trimmed();
    request.artist = request.albumArtist;
    request.year = yearEdit->text().trimmed();
    request.genre = genreEdit->text().trimmed();
    request.disc = discSpin->value();
    request.discs = discCountSpin->value();
    request.cover = cover_;
    request.replayGain = replayGainCheck->isChecked();
    request.cleanup = cleanup->settings();
    request.folder = folder;
    request.format = *format;
    auto job = std::make_unique<ExportJob>(request);
    job->openOutput = openOutput;
    // Uses the same hook as Listen, with the settings held in the job's request, so the saved
    // files are cleaned as the excerpt was for the same choices.
    job->makeCleaner = makeCleaner(job->request().cleanup);
    const QStringList existing = job->existingFiles();
    if (!existing.isEmpty()) {
        // With 13 files in the way, ten names are listed, followed by "and 3 more".
        QStringList listed = existing.mid(0, kListedFiles);
        if (existing.size() > kListedFiles)
            listed.append(QStringLiteral("and %1 more").arg(existing.size() - kListedFiles));
        const QString question = QStringLiteral("These files are already in the folder \"%1\":\r\n%2\r\n\r\n"
                                                "Replace them?")
                                     .arg(QDir::toNativeSeparators(folder), listed.join(QStringLiteral("\r\n")));
        // Files are replaced only on a Yes to this question. A No leads to the offer to keep both,
        // and a second No returns, which drops the job along with its unique_ptr before anything
        // has started.
        if (msg_.show(question, kCaption, MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No) == MsgAnswer::Yes) {
            job->setExistingFiles(ExistingFiles::Replace);
        } else if (msg_.show(QStringLiteral("Save the new files beside them under other names?"), kCaption,
                             MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::Yes)
                   == MsgAnswer::Yes) {
            job->setExistingFiles(ExistingFiles::KeepBoth);
        } else {
            statusLabel->setText(QStringLiteral("Nothing was saved."));
            return;
        }
    }

    // Locked before the start, so nothing in the window can be changed while the job works from
    // its request. onSaveFinished() unlocks it again if the save fails.
    setEditable(false);
    trackProgress->setValue(0);
    overallProgress->setValue(0);
    statusLabel->setText(QStringLiteral("Saving..."));
    // The controller owns the job from here on; the rest of the window reaches it through
    // save_->job().
    save_->start(std::move(job));
}

void ExportWindow::showProgress(const ExportProgress& p)
{
    const ExportJob* job = save_->job();
    // p.track counts from 1 and the plan from 0, so track 3 is plan()[2]. Reports with a number
    // outside the plan are ignored, which keeps that lookup in range.
    if (!job || p.track < 1 || p.track > int(job->plan().size()))
        return;
    trackProgress->setValue(int(p.trackFraction * 1000));
    overallProgress->setValue(int(p.overallFraction * 1000));
    trackStatus->setText(QStringLiteral("Track %1 of %2: %3")
                             .arg(p.track)
                             .arg(p.trackCount)
                             .arg(job->plan()[std::size_t(p.track - 1)].fileName));
}

void ExportWindow::onSaveFinished()
{
    const ExportResult& result = save_->result();
    const QString folder = QDir::toNativeSeparators(save_->job()->request().folder);
    if (result.ok) {
        trackProgress->setValue(1000);
        overallProgress->setValue(1000);
        const int n = int(result.savedFiles.size());
        QString text
            = QStringLiteral("Saved and checked %1 %2 in \"%3\".").arg(n).arg(n == 1 ? "track" : "tracks", folder);
        if (!result.coverNote.isEmpty())
            text += QStringLiteral("\n") + result.coverNote;
        if (!result.cleanupNote.isEmpty())
            text += QStringLiteral("\n") + result.cleanupNote;
        remember();
        // The track files may be gone now: there is nothing left to listen to.
        cleanup->setTrack(QString(), QString());
        statusLabel->setText(text);
        trackStatus->setText(QString());
        // After a success the controls stay locked and Save gives way to Open Folder and Close, so
        // the same album is not saved twice from this window.
        saveButton->setVisible(false);
        openFolderButton->setVisible(true);
        closeButton->setVisible(true);
        closeButton->setDefault(true);
        emit saveFinished(true);
        // The user may have asked to stop just as the last track was done. The save then counts as
        // a success, but the wish to close still holds, and closeEvent() lets it through because
        // of the same flag.
        if (closeWhenStopped_)
            close();
        return;
    }

    // Unlocked so that the user can change the folder or format and try again.
    setEditable(true);
    trackProgress->setValue(0);
    statusLabel->setText(result.message);
    emit saveFinished(false);
    // A stop the user asked for also ends here. The window closes without the error box, which
    // would only tell them what they had just chosen.
    if (closeWhenStopped_) {
        close();
        return;
    }
    msg_.show(result.message, kCaption, MsgIcon::Critical);
}

void ExportWindow::openFolder()
{
    // There is no job before the first save, and so no folder to open.
    if (const ExportJob* job = save_->job())
        shell_.open(job->request().folder, QStringLiteral("Open"));
}

// Closing has two paths. With no save running, the window goes if all is saved, if a stop was
// already agreed to, or if the user confirms losing the tracks. During a save the close is refused
// whatever the answer; a Yes only asks the save to stop, and onSaveFinished() closes the window
// once it has.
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
    const MsgAnswer answer
        = msg_.show(QStringLiteral("Stop saving the tracks?\r\n\r\nThe tracks saved so far stay in the folder, and the "
                                   "recording's temporary files are kept."),
                    kCaption, MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No);
    event->ignore();
    // The save can finish while the question is still on screen, so saving() is asked again; there
    // would be nothing left to stop.
    if (answer == MsgAnswer::Yes && saving()) {
        // Set before stop(), so that onSaveFinished() finds the flag however soon the end is
        // reported.
        closeWhenStopped_ = true;
        save_->stop();
    }
}

void ExportWindow::setLookupSettings(const musicbrainz::ClientSettings& settings)
{
    musicBrainz->setLookupSettings(settings);
}

// medium is an index into release.media, counted from 0, and must be in range. Rows are filled by
// position up to the shorter of the two lists, and the status text tells the user when the counts
// differ.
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
        // A negative length means MusicBrainz has none, and the row keeps the sleeve length it
        // had. Otherwise milliseconds are rounded to the nearest second: 225499 gives 225 and
        // 225500 gives 226.
        if (t.lengthMs >= 0)
            row.sleeveSeconds = int((t.lengthMs + 500) / 1000);
        tracks_->setRow(int(i), row);
    }
    // Setting album, artist and year fires textChanged, so the suggested folder follows the
    // release unless the user has chosen one.
    albumEdit->setText(release.title);
    albumArtistEdit->setText(release.artist);
    yearEdit->setText(release.year());
    // The count must be set before the disc, because it raises the disc's upper limit. For disc 2
    // of 2 the other order would cut the 2 back to 1.
    discCountSpin->setValue(std::max<int>(1, int(release.media.size())));
    discSpin->setValue(std::max(1, m.position));
    musicBrainzAlbumId_ = release.id;
    QString status = QStringLiteral("Filled from MusicBrainz: %1.").arg(release.title);
    if (m.tracks.size() != count) {
        status += QStringLiteral(" It lists %1 tracks and the recording has %2: check the names.")
                      .arg(m.tracks.size())
                      .arg(count);
    }
    musicBrainz->showStatus(status);
    // lookupFinished is emitted here only when a cover is already present and the lookup ends at
    // once. Otherwise the panel goes on to look for a cover, and its own lookupFinished signal is
    // passed on.
    if (cover_.isEmpty())
        musicBrainz->offerCover(release.id);
    else
        emit lookupFinished();
}

void ExportWindow::offerCover(const CoverImage& cover)
{
    // Asked again on arrival, since the user may have picked or dropped a cover while this one was
    // being fetched; theirs is kept without a question.
    if (!cover_.isEmpty())
        return;
    if (msg_.show(QStringLiteral("The Cover Art Archive has a front cover for this record (%1 x %2). Use it?")
                      .arg(cover.width)
                      .arg(cover.height),
                  kCaption, MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::Yes)
        == MsgAnswer::Yes) {
        takeCover(cover, QStringLiteral("From the Cover Art Archive"));
        musicBrainz->coverTaken();
    }
}

} // namespace exporter
