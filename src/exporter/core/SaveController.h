// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "exporter/core/ExportJob.h"

#include <QObject>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Runs one save of the Save Tracks window on a worker thread, so that the
// window keeps drawing its bars, and tells the thread the window lives on how
// far it is and how it ended.
namespace exporter {

class SaveController : public QObject {
    Q_OBJECT
public:
    explicit SaveController(QObject* parent = nullptr);
    // Stops a save still running and waits for it: the worker must not
    // outlive the job it runs.
    ~SaveController() override;

    // Starts `job`; false, and nothing started, while a save runs.
    bool start(std::unique_ptr<ExportJob> job);
    // Asks the running save to end at its next block, as a failure that
    // loses nothing; `finished` follows.
    void stop();

    bool running() const { return worker_.joinable(); }
    // The last job started; null before the first.
    const ExportJob* job() const { return job_.get(); }
    // The last save's outcome; not ok while one runs. Only ever written on
    // the controller's thread, so it may be read at any time.
    const ExportResult& result() const { return result_; }

signals:
    // How far the save is, on the controller's thread.
    void progress(const exporter::ExportProgress& progress);
    // The save ended: every track saved and checked, or not (result() says
    // why). running() is already false.
    void finished(bool ok);

private:
    // Called by name from the worker (see start()).
    Q_INVOKABLE void deliverProgress();
    Q_INVOKABLE void onWorkerDone();

    std::unique_ptr<ExportJob> job_;
    ExportResult result_;
    // The worker's outcome, its own until it is joined; then it becomes
    // result_. The join is what orders everything the worker did before
    // what the controller's thread reads after it.
    ExportResult outcome_;
    std::thread worker_;
    std::atomic<bool> stop_{false};
    // The steps the worker reported that this thread has not told yet.
    std::mutex stepsLock_;
    std::vector<ExportProgress> steps_;
};

} // namespace exporter
