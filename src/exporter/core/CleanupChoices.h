// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "exporter/core/Cleanup.h"

#include <QString>
#include <QStringList>
#include <optional>

// The clean-up's choices by the words the command line and the settings file
// use for them ("light", "auto", "50"), and the line that says what a save
// will do to the sound.
namespace exporter {

// "light", "normal", "strong"; "off" for Off.
QString clickStrengthId(ClickStrength strength);
std::optional<ClickStrength> clickStrengthFromId(const QString& id);
// "auto", "50", "60"; "off" for Off.
QString humModeId(HumMode mode);
std::optional<HumMode> humModeFromId(const QString& id);

// "clicks (normal), hum (auto) and rumble"; empty when nothing is cleaned.
QString describeCleanup(const CleanupSettings& settings);

} // namespace exporter
