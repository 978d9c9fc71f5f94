// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/WizardFolders.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

WizardFolders::WizardFolders()
{
    const QDir assets(QStringLiteral(SPOOLWRIGHT_SOURCE_DIR "/assets"));
    for (const QString& name : assets.entryList(QDir::Files))
        QFile::copy(assets.filePath(name), programFile(name));
    writeProgramFile(QStringLiteral("register.txt"), QByteArray());
    useWorkFolder(tempDir.path());
}

void WizardFolders::useWorkFolder(const QString& folder) const
{
    writeProgramFile(QStringLiteral("settings.ini"), "[Folders]\nWorkFolder=" + QFile::encodeName(folder) + "\n");
}

QString WizardFolders::programFile(const QString& name) const { return QDir(programDir.path()).filePath(name); }

QString WizardFolders::tempFile(const QString& name) const { return QDir(tempDir.path()).filePath(name); }

void WizardFolders::writeProgramFile(const QString& name, const QByteArray& bytes) const
{
    QFile f(programFile(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
    f.write(bytes);
}
