// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// Counts in the operator's sentences, with the Czech plural forms (1; 2-4; 0 and 5 on).

#include <QString>

namespace ozv {

/// "Hraje 1 zvuk.", "Hrají 2 zvuky.", "Hraje 5 zvuků."
QString soundsPlayingText(int count);
/// "1 soubor nelze přehrát", "2 soubory nelze přehrát", "5 souborů nelze přehrát"
QString unplayableFilesText(int count);
/// "Záloha: 1 cíl", "Záloha: 3 cíle", "Záloha: 5 cílů": where this board's actions are followed.
QString followTargetsText(int count);

} // namespace ozv
