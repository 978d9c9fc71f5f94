// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/SaveController.h"

#include <system_error>

namespace exporter {

SaveController::SaveController(QObject* parent) : QObject(parent) {}

SaveController::~SaveController()
{
    if (worker_.joinable()) {
        stop_ = true;
        worker_.join();
    }
}

bool SaveController::start(std::unique_ptr<ExportJob> job)
{
    if (running() || !job)
        return false;
    job_ = std::move(job);
    result_ = ExportResult{};
    outcome_ = ExportResult{};
    stop_ = false;
    ExportJob* running = job_.get();
    auto report = [this](const ExportProgress& p) {
        QMetaObject::invokeMethod(
            this, [this, p] { emit progress(p); }, Qt::QueuedConnection);
    };
    try {
        worker_ = std::thread([this, running, report] {
            outcome_ = running->run(report, &stop_);
            // Queued, like the progress, so that every step reported arrives
            // before the end.
            QMetaObject::invokeMethod(this, &SaveController::onWorkerDone, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No thread to spare: the save runs here, and the window waits for it.
        outcome_ = running->run(report, &stop_);
        result_ = std::move(outcome_);
        QMetaObject::invokeMethod(
            this, [this] { emit finished(result_.ok); }, Qt::QueuedConnection);
    }
    return true;
}

void SaveController::stop()
{
    if (running())
        stop_ = true;
}

void SaveController::onWorkerDone()
{
    if (!worker_.joinable())
        return;
    worker_.join();
    result_ = std::move(outcome_);
    emit finished(result_.ok);
}

} // namespace exporter
