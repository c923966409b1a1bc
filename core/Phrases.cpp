// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "Phrases.h"

namespace ozv {

namespace {
enum class Form { One, Few, Many };
Form formOf(int count)
{
    if (count == 1) return Form::One;
    return count >= 2 && count <= 4 ? Form::Few : Form::Many;
}
} // namespace

QString soundsPlayingText(int count)
{
    switch (formOf(count)) {
    case Form::One:
        return QStringLiteral("Hraje 1 zvuk.");
    case Form::Few:
        return QStringLiteral("Hrají %1 zvuky.").arg(count);
    case Form::Many:
        break;
    }
    return QStringLiteral("Hraje %1 zvuků.").arg(count);
}

QString unplayableFilesText(int count)
{
    switch (formOf(count)) {
    case Form::One:
        return QStringLiteral("1 soubor nelze přehrát");
    case Form::Few:
        return QStringLiteral("%1 soubory nelze přehrát").arg(count);
    case Form::Many:
        break;
    }
    return QStringLiteral("%1 souborů nelze přehrát").arg(count);
}

QString followTargetsText(int count)
{
    switch (formOf(count)) {
    case Form::One:
        return QStringLiteral("Záloha: 1 cíl");
    case Form::Few:
        return QStringLiteral("Záloha: %1 cíle").arg(count);
    case Form::Many:
        break;
    }
    return QStringLiteral("Záloha: %1 cílů").arg(count);
}

} // namespace ozv
