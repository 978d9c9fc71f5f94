// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QLockFile;

namespace platform {

struct DiskSpace {
    qint64 freeBytes = 0; // free and available to this user
    qint64 totalBytes = 0;
};

// Operating-system services the wizard needs beyond files.
class Kernel {
public:
    virtual ~Kernel() = default;
    // The folder that holds the executable, without a trailing separator.
    virtual QString programFolder() const = 0;
    // The folder the wizard records and cuts in: the user's own work folder
    // (see common::workFolder), or empty when there is none.
    virtual QString tempFolder() const = 0;
    // Free and total bytes of the file system that holds `folder`.
    virtual std::optional<DiskSpace> diskSpace(const QString& folder) const = 0;
    // Creates the named mutex and keeps it for the life of the process.
    // Another copy holding it is no reason to refuse to start.
    virtual bool createNamedMutex(const QString& name) = 0;
    // Starts a program without waiting for it. The arguments are passed as a
    // list, never through a shell, so no text can change what is run.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    // Ends the program at once: no close confirmation, no clean-up steps.
    // A caller must return right after calling it (a test fake only records it).
    virtual void endNow() = 0;
};

class SystemKernel : public Kernel {
public:
    SystemKernel();
    ~SystemKernel() override;
    QString programFolder() const override;
    QString tempFolder() const override;
    std::optional<DiskSpace> diskSpace(const QString& folder) const override;
    bool createNamedMutex(const QString& name) override;
    bool startDetached(const QString& program, const QStringList& arguments) override;
    void endNow() override;

private:
    std::unique_ptr<QLockFile> mutex_;
};

} // namespace platform
