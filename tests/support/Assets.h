// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

// A file the program ships beside itself (assets/), read from the source tree.
inline QString assetPath(const QString& name) { return QStringLiteral(SPOOLWRIGHT_SOURCE_DIR "/assets/") + name; }
