#include "exporter/ExportWindow.h"

#include "exporter/OutputFormats.h"
#include "exporter/SaveGuards.h"
#include "exporter/TrackNames.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QThread>
#include <QVBoxLayout>

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace exporter {

namespace {

const QString kCaption = QStringLiteral("Save Tracks");
constexpr int kListedFiles = 10;    // names shown in the question about existing files

} // namespace

ExportWindow::ExportWindow(const Playlist& playlist, platform::MessageBoxes& msg, platform::Shell& shell,
                           const QString& musicFolder, QWidget* parent)
    : QWidget(parent), openOutput(&openNewFile), playlist_(playlist), msg_(msg), shell_(shell),
      musicFolder_(musicFolder)
{
    setWindowTitle(QStringLiteral("Spoolwright - Save Tracks"));

    txtTitle = new QLineEdit(playlist_.title, this);
    txtArtist = new QLineEdit(this);
    txtYear = new QLineEdit(this);
    txtYear->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), txtYear));
    txtYear->setPlaceholderText(QStringLiteral("optional"));
    txtArtist->setPlaceholderText(QStringLiteral("optional"));
    txtFolder = new QLineEdit(defaultFolder(playlist_.title), this);
    cmdBrowse = new QPushButton(QStringLiteral("Browse..."), this);
    cboFormat = new QComboBox(this);
    for (const OutputFormat& f : outputFormats())
        cboFormat->addItem(f.label, f.id);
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
    form->addRow(QStringLiteral("Album title:"), txtTitle);
    form->addRow(QStringLiteral("Artist:"), txtArtist);
    form->addRow(QStringLiteral("Year:"), txtYear);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(txtFolder, 1);
    folderRow->addWidget(cmdBrowse);
    form->addRow(QStringLiteral("Save in:"), folderRow);
    form->addRow(QStringLiteral("Format:"), cboFormat);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdOpenFolder);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblTrack);
    layout->addWidget(new QLabel(QStringLiteral("This track:"), this));
    layout->addWidget(barTrack);
    layout->addWidget(new QLabel(QStringLiteral("All tracks:"), this));
    layout->addWidget(barOverall);
    layout->addWidget(lblStatus);
    layout->addLayout(buttons);
    resize(520, sizeHint().height());

    connect(txtTitle, &QLineEdit::textChanged, this, [this](const QString& title) {
        if (!folderChosen_)
            txtFolder->setText(defaultFolder(title));
    });
    connect(txtFolder, &QLineEdit::textEdited, this, [this] { folderChosen_ = true; });
    connect(cmdBrowse, &QPushButton::clicked, this, &ExportWindow::cmdBrowse_Click);
    connect(cmdSave, &QPushButton::clicked, this, &ExportWindow::cmdSave_Click);
    connect(cmdOpenFolder, &QPushButton::clicked, this, &ExportWindow::cmdOpenFolder_Click);
    connect(cmdClose, &QPushButton::clicked, this, &ExportWindow::cmdClose_Click);
}

ExportWindow::~ExportWindow()
{
    if (thread_) {
        stop_ = true;
        thread_->wait();
        delete thread_;
    }
}

QString ExportWindow::defaultFolder(const QString& title) const
{
    QString name = cleanFileName(title);
    if (name.isEmpty())
        name = QStringLiteral("New Recording");
    return QDir(musicFolder_).filePath(name);
}

void ExportWindow::setEditable(bool editable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{txtTitle, txtArtist, txtYear, txtFolder, cmdBrowse, cboFormat, cmdSave})
        w->setEnabled(editable);
}

void ExportWindow::cmdBrowse_Click()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Save the tracks in"), txtFolder->text());
    if (chosen.isEmpty())
        return;
    folderChosen_ = true;
    txtFolder->setText(QDir::toNativeSeparators(chosen));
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
    request.album = txtTitle->text();
    request.artist = txtArtist->text().trimmed();
    request.year = txtYear->text().trimmed();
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

    job_ = std::move(job);
    result_ = ExportResult{};
    stop_ = false;
    setEditable(false);
    barTrack->setValue(0);
    barOverall->setValue(0);
    lblStatus->setText(QStringLiteral("Saving..."));
    ExportJob* running = job_.get();
    thread_ = QThread::create([this, running] {
        result_ = running->run([this](const ExportProgress& p) {
            QMetaObject::invokeMethod(this, [this, p] { showProgress(p); }, Qt::QueuedConnection);
        }, &stop_);
    });
    connect(thread_, &QThread::finished, this, &ExportWindow::onSaveFinished, Qt::QueuedConnection);
    thread_->start();
}

void ExportWindow::showProgress(const ExportProgress& p)
{
    if (!job_ || p.track < 1 || p.track > int(job_->plan().size()))
        return;
    barTrack->setValue(int(p.trackFraction * 1000));
    barOverall->setValue(int(p.overallFraction * 1000));
    lblTrack->setText(QStringLiteral("Track %1 of %2: %3")
                          .arg(p.track).arg(p.trackCount).arg(job_->plan()[std::size_t(p.track - 1)].fileName));
}

void ExportWindow::onSaveFinished()
{
    if (!thread_)
        return;
    thread_->wait();
    thread_->deleteLater();
    thread_ = nullptr;

    const QString folder = QDir::toNativeSeparators(job_->request().folder);
    if (result_.ok) {
        barTrack->setValue(1000);
        barOverall->setValue(1000);
        const int n = int(result_.savedFiles.size());
        QString text = QStringLiteral("Saved and checked %1 %2 in \"%3\".").arg(n).arg(n == 1 ? "track" : "tracks", folder);
        if (!result_.cleanupNote.isEmpty())
            text += QStringLiteral("\n") + result_.cleanupNote;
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
    lblStatus->setText(result_.message);
    emit saveFinished(false);
    if (closeWhenStopped_) {
        close();
        return;
    }
    msg_.show(result_.message, kCaption, MsgIcon::Critical);
}

void ExportWindow::cmdOpenFolder_Click()
{
    if (job_)
        shell_.open(job_->request().folder, QStringLiteral("Open"));
}

void ExportWindow::cmdClose_Click() { close(); }

void ExportWindow::closeEvent(QCloseEvent* event)
{
    if (!saving()) {
        // The tracks may be the only copy of the recording left.
        if (result_.ok || closeWhenStopped_ || confirmCloseUnsaved(msg_, playlist_))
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
        stop_ = true;
    }
}

} // namespace exporter
