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
    // The steps go through a queue under a lock of our own, and only a call
    // by name, which carries nothing, goes through Qt's event queue: a queued
    // lambda would carry each step in memory the worker writes and this
    // thread reads with nothing ThreadSanitizer can see between them (Qt's
    // queue is locked by a futex inside Qt).
    auto report = [this](const ExportProgress& p) {
        bool first = false;
        {
            const std::lock_guard<std::mutex> lock(stepsLock_);
            first = steps_.empty();
            steps_.push_back(p);
        }
        if (first)
            QMetaObject::invokeMethod(this, "deliverProgress", Qt::QueuedConnection);
    };
    try {
        worker_ = std::thread([this, running, report] {
            outcome_ = running->run(report, &stop_);
            // Queued, like the progress, so that every step reported arrives
            // before the end.
            QMetaObject::invokeMethod(this, "onWorkerDone", Qt::QueuedConnection);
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

void SaveController::deliverProgress()
{
    std::vector<ExportProgress> steps;
    {
        const std::lock_guard<std::mutex> lock(stepsLock_);
        steps.swap(steps_);
    }
    for (const ExportProgress& p : steps)
        emit progress(p);
}

void SaveController::onWorkerDone()
{
    if (!worker_.joinable())
        return;
    worker_.join();
    // Every step the worker reported comes before the end, even one whose
    // call is still on its way.
    deliverProgress();
    result_ = std::move(outcome_);
    emit finished(result_.ok);
}

} // namespace exporter
