// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A program folder of the wizard's own, holding a copy of the shipped files
// and the first-run marker (the notice would otherwise greet every test),
// and a temporary folder of its own, which the program's "settings.ini"
// names as its work folder. Both go with the object.
struct WizardFolders {
    WizardFolders();

    QString programFile(const QString& name) const;
    QString tempFile(const QString& name) const;
    // Writes `bytes` to a file in the program folder (replacing it).
    void writeProgramFile(const QString& name, const QByteArray& bytes) const;
    // Names `folder` as the work folder in the program's "settings.ini".
    void useWorkFolder(const QString& folder) const;

    QTemporaryDir programDir;
    QTemporaryDir tempDir;
};
