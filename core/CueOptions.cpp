// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "CueOptions.h"

#include "IniStore.h"
#include "SettingsKeys.h"

#include <algorithm>

namespace ozv {

QString cueSectionOf(const QString& file)
{
    return keys::CueSectionPrefix + folderSectionOf(file);
}

CueOptions readCueOptions(const IniStore& settings, const QString& file)
{
    const QString section = cueSectionOf(file), key = fileKeyOf(file);
    CueOptions o;
    o.loop = settings.ReadBool(section, key + keys::LoopSuffix, false);
    o.fadeInMs =
        std::clamp(settings.ReadInteger(section, key + keys::FadeInSuffix, 0), 0, kLongestFadeInMs);
    return o;
}

void writeCueOptions(IniStore& settings, const QString& file, const CueOptions& options)
{
    const QString section = cueSectionOf(file), key = fileKeyOf(file);
    if (options.loop)
        settings.WriteBool(section, key + keys::LoopSuffix, true);
    else
        settings.DeleteKey(section, key + keys::LoopSuffix);
    if (options.fadeInMs > 0)
        settings.WriteInteger(section, key + keys::FadeInSuffix, options.fadeInMs);
    else
        settings.DeleteKey(section, key + keys::FadeInSuffix);
    if (settings.keyNames(section).isEmpty()) settings.EraseSection(section);
}

QString fadeInText(int ms)
{
    QString seconds = QString::number(ms / 1000.0, 'g', 3);
    seconds.replace(u'.', u',');
    return seconds + QStringLiteral(" s");
}

QString describeCueOptions(const CueOptions& options)
{
    QStringList parts;
    if (options.loop) parts << QStringLiteral("smyčka");
    if (options.fadeInMs > 0) parts << QStringLiteral("náběh ") + fadeInText(options.fadeInMs);
    return parts.join(QStringLiteral(", "));
}

} // namespace ozv
