// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// The context menu of a sound button (right click): pause or resume its sound, and its own
// options, "Smyčka" and "Náběh" with its times. GUI thread only.

#include <QMenu>

namespace ozv {

class TSoundBoard;
class TSoundButton;

/// A menu for `button`'s sound as it stands now; its choices act through `sounds`. The caller
/// shows it (it deletes itself when closed).
QMenu* cueMenu(TSoundBoard& sounds, TSoundButton* button, QWidget* parent);

} // namespace ozv
