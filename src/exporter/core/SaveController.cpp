#include "exporter/core/SaveController.h"

#include <QThread>

namespace exporter {

SaveController::SaveController(QObject* parent) : QObject(parent) {}

SaveController::~SaveController()
{
    if (thread_) {
        stop_ = true;
        thread_->wait();
        delete thread_;
    }
}

bool SaveController::start(std::unique_ptr<ExportJob> job)
{
    if (running() || !job)
        return false;
    job_ = std::move(job);
    result_ = ExportResult{};
    stop_ = false;
    ExportJob* running = job_.get();
    thread_ = QThread::create([this, running] {
        result_ = running->run(
            [this](const ExportProgress& p) {
                QMetaObject::invokeMethod(
                    this, [this, p] { emit progress(p); }, Qt::QueuedConnection);
            },
            &stop_);
    });
    // Queued, like the progress, so that every step reported arrives before
    // the end.
    connect(thread_, &QThread::finished, this, &SaveController::onThreadFinished, Qt::QueuedConnection);
    thread_->start();
    return true;
}

void SaveController::stop()
{
    if (running())
        stop_ = true;
}

void SaveController::onThreadFinished()
{
    if (!thread_)
        return;
    thread_->wait();
    thread_->deleteLater();
    thread_ = nullptr;
    emit finished(result_.ok);
}

} // namespace exporter
