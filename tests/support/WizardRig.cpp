#include "support/WizardRig.h"

#include <QDir>
#include <QFile>

QString assetPath(const QString& name)
{
    return QStringLiteral(SPOOLWRIGHT_SOURCE_DIR "/assets/") + name;
}

WizardRig::WizardRig() : WizardRig(nullptr) {}

WizardRig::WizardRig(platform::Mixer& mixerInstead) : WizardRig(&mixerInstead) {}

WizardRig::WizardRig(platform::Mixer* mixerInstead)
    : services{msg,    shell, kernel, help, mmControl, mm, meterIn, recIn,
               mixerInstead ? *mixerInstead : static_cast<platform::Mixer&>(mixer), &interrupted}
{
    const QDir assets(QStringLiteral(SPOOLWRIGHT_SOURCE_DIR "/assets"));
    for (const QString& name : assets.entryList(QDir::Files))
        QFile::copy(assets.filePath(name), QDir(programDir.path()).filePath(name));
    // The first-run notice would otherwise greet every test.
    writeProgramFile(QStringLiteral("register.txt"), QByteArray());
    kernel.programDir = programDir.path();
    kernel.tempDir = tempDir.path();
    window = std::make_unique<app::MainWindow>(w, m, services);
}

WizardRig::~WizardRig()
{
    window.reset();
}

void WizardRig::load()
{
    window->Form_Load();
}

QString WizardRig::programFile(const QString& name) const
{
    return QDir(programDir.path()).filePath(name);
}

QString WizardRig::tempFile(const QString& name) const
{
    return QDir(tempDir.path()).filePath(name);
}

void WizardRig::writeProgramFile(const QString& name, const QByteArray& bytes) const
{
    QFile f(programFile(name));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}
