// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QSet>
#include <QString>
#include <QStringList>

// File names for the saved tracks: "NN - Name.ext".
namespace exporter {

// The name made safe for any file system the music may go to, removable
// FAT and NTFS disks included: the characters they refuse (\ / : * ? " < > |
// and control characters) become "_", blanks at either end and dots at the
// end go, and the name is cut so that the whole file name stays within every
// system's limit.
QString cleanFileName(const QString& name);

// "NN - Name.ext" for each track, numbered from 1. The number has two digits,
// or more when there are more than 99 tracks so that the names still sort in
// track order. A name that is empty once cleaned becomes "Track N".
QStringList trackFileNames(const QStringList& names, const QString& extension);

// `fileName` when it is free in `folder` and not in `taken` (names already
// given out, case-folded: removable disks compare names without case);
// otherwise "Stem (2).ext", "Stem (3).ext", ...
QString freeFileName(const QString& folder, const QString& fileName, const QSet<QString>& taken);

} // namespace exporter
