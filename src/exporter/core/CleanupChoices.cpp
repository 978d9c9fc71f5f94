// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/CleanupChoices.h"

namespace exporter {

// Turns the clean-up's choices into words and back, and puts a whole set of settings into one
// readable line. The two parsers hold no words of their own: they try each choice and compare the
// text with what the matching id function gives, so a word is changed in one place. The
// description is built from the same ids.
QString clickStrengthId(ClickStrength strength)
{
    switch (strength) {
    case ClickStrength::Light: return QStringLiteral("light");
    case ClickStrength::Normal: return QStringLiteral("normal");
    case ClickStrength::Strong: return QStringLiteral("strong");
    case ClickStrength::Off: break;
    }
    return QStringLiteral("off");
}

std::optional<ClickStrength> clickStrengthFromId(const QString& id)
{
    // Case and outer spaces don't matter, so " Strong " gives Strong. An unknown word gives
    // nullopt rather than Off, so the caller can tell a mistake from "off".
    for (ClickStrength s : {ClickStrength::Off, ClickStrength::Light, ClickStrength::Normal, ClickStrength::Strong}) {
        if (id.trimmed().compare(clickStrengthId(s), Qt::CaseInsensitive) == 0)
            return s;
    }
    return std::nullopt;
}

QString humModeId(HumMode mode)
{
    switch (mode) {
    case HumMode::Auto: return QStringLiteral("auto");
    case HumMode::Hz50: return QStringLiteral("50");
    case HumMode::Hz60: return QStringLiteral("60");
    case HumMode::Off: break;
    }
    return QStringLiteral("off");
}

std::optional<HumMode> humModeFromId(const QString& id)
{
    for (HumMode m : {HumMode::Off, HumMode::Auto, HumMode::Hz50, HumMode::Hz60}) {
        if (id.trimmed().compare(humModeId(m), Qt::CaseInsensitive) == 0)
            return m;
    }
    return std::nullopt;
}

QString describeCleanup(const CleanupSettings& settings)
{
    QStringList parts;
    if (settings.clicks != ClickStrength::Off)
        parts.append(QStringLiteral("clicks (%1)").arg(clickStrengthId(settings.clicks)));
    if (settings.hum != HumMode::Off)
        parts.append(settings.hum == HumMode::Auto ? QStringLiteral("hum (auto)")
                                                   : QStringLiteral("hum (%1 Hz)").arg(humModeId(settings.hum)));
    if (settings.rumble)
        parts.append(QStringLiteral("rumble"));
    // One part is returned as it is, and none gives an empty string; takeLast below needs a list
    // that is not empty.
    if (parts.size() < 2)
        return parts.join(QString());
    const QString last = parts.takeLast();
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

} // namespace exporter
