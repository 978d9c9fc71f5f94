// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/SaveDestination.h"

#include "exporter/core/CleanupChoices.h"
#include "exporter/core/TrackNames.h"

#include <QDir>
#include <QSettings>

namespace exporter {

namespace {

const char* kRootKey = "Output/FolderRoot";
const char* kFormatKey = "Output/Format";
const char* kAlbumArtistKey = "Output/AlbumArtist";
const char* kDeclickKey = "Output/Declick";
const char* kDehumKey = "Output/Dehum";
const char* kRumbleKey = "Output/Rumble";

QString yearSuffix(const AlbumNames& names)
{
    const QString year = names.year.trimmed();
    return year.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(year);
}

} // namespace

QString albumFolder(const QString& root, const AlbumNames& names)
{
    QString album = cleanFileName(names.title);
    if (album.isEmpty())
        album = QStringLiteral("New Recording");
    album += yearSuffix(names);
    const QString artist = cleanFileName(names.artist);
    QDir dir(root);
    return artist.isEmpty() ? dir.filePath(album) : QDir(dir.filePath(artist)).filePath(album);
}

QString rootOfChosenFolder(const QString& folder, const AlbumNames& names)
{
    QDir dir(folder);
    const QString album = cleanFileName(names.title) + yearSuffix(names);
    if (dir.dirName() != album || !dir.cdUp())
        return folder;
    const QString artist = cleanFileName(names.artist);
    if (!artist.isEmpty() && dir.dirName() == artist)
        dir.cdUp();
    return dir.path();
}

RememberedChoices loadRememberedChoices(const QString& settingsFile)
{
    RememberedChoices choices;
    if (settingsFile.isEmpty())
        return choices;
    const QSettings ini(settingsFile, QSettings::IniFormat);
    const QString root = ini.value(kRootKey).toString();
    // A relative root would move with the folder the program starts in.
    if (!root.isEmpty() && QDir::isAbsolutePath(root))
        choices.root = root;
    choices.format = ini.value(kFormatKey).toString();
    choices.albumArtist = ini.value(kAlbumArtistKey).toString();
    return choices;
}

void saveRememberedChoices(const QString& settingsFile, const RememberedChoices& choices)
{
    if (settingsFile.isEmpty())
        return;
    QSettings ini(settingsFile, QSettings::IniFormat);
    ini.setValue(kRootKey, choices.root);
    ini.setValue(kFormatKey, choices.format);
    ini.setValue(kAlbumArtistKey, choices.albumArtist);
}

CleanupSettings loadRememberedCleanup(const QString& settingsFile)
{
    CleanupSettings cleanup;
    if (settingsFile.isEmpty())
        return cleanup;
    const QSettings ini(settingsFile, QSettings::IniFormat);
    // A value this program does not know (a hand edit, a later version)
    // leaves that clean-up off: cleaning is never switched on by accident.
    cleanup.clicks = clickStrengthFromId(ini.value(kDeclickKey).toString()).value_or(ClickStrength::Off);
    cleanup.hum = humModeFromId(ini.value(kDehumKey).toString()).value_or(HumMode::Off);
    cleanup.rumble = ini.value(kRumbleKey).toString() == QLatin1String("true");
    return cleanup;
}

void saveRememberedCleanup(const QString& settingsFile, const CleanupSettings& cleanup)
{
    if (settingsFile.isEmpty())
        return;
    QSettings ini(settingsFile, QSettings::IniFormat);
    ini.setValue(kDeclickKey, clickStrengthId(cleanup.clicks));
    ini.setValue(kDehumKey, humModeId(cleanup.hum));
    ini.setValue(kRumbleKey, cleanup.rumble ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace exporter
