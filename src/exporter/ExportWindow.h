#pragma once
#include "exporter/ExportJob.h"
#include "exporter/Playlist.h"

#include <QWidget>
#include <atomic>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QThread;

namespace platform {
class MessageBoxes;
class Shell;
}

// The output program's window: the album details, where and how to save, and
// the progress of the save. The save runs on a worker thread so the window
// keeps drawing its bars.
namespace exporter {

class ExportWindow : public QWidget {
    Q_OBJECT
public:
    ExportWindow(const Playlist& playlist, platform::MessageBoxes& msg, platform::Shell& shell,
                 const QString& musicFolder, QWidget* parent = nullptr);
    ~ExportWindow() override;

    // The folder a title is saved in by default.
    QString defaultFolder(const QString& title) const;

    void cmdSave_Click();
    void cmdBrowse_Click();
    void cmdOpenFolder_Click();
    void cmdClose_Click();

    bool saving() const { return thread_ != nullptr; }
    const ExportResult& lastResult() const { return result_; }

    QLineEdit* txtTitle = nullptr;
    QLineEdit* txtArtist = nullptr;
    QLineEdit* txtYear = nullptr;
    QLineEdit* txtFolder = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QComboBox* cboFormat = nullptr;
    QPushButton* cmdSave = nullptr;
    QLabel* lblTrack = nullptr;
    QProgressBar* barTrack = nullptr;
    QProgressBar* barOverall = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* cmdOpenFolder = nullptr;
    QPushButton* cmdClose = nullptr;

    // Lets a test stand in a failing output device, as ExportJob::openOutput.
    std::function<std::unique_ptr<QIODevice>(const QString&, QString*)> openOutput;

signals:
    void saveFinished(bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setEditable(bool editable);
    void showProgress(const ExportProgress& p);
    void onSaveFinished();

    Playlist playlist_;
    platform::MessageBoxes& msg_;
    platform::Shell& shell_;
    QString musicFolder_;
    bool folderChosen_ = false;     // the user set the folder: the title no longer moves it
    std::unique_ptr<ExportJob> job_;
    ExportResult result_;
    QThread* thread_ = nullptr;
    std::atomic<bool> stop_{false};
    bool closeWhenStopped_ = false;
};

} // namespace exporter
