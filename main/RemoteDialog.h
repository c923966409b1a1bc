// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// "Vzdálené ovládání": the OSC port, the senders let in, the MIDI note of sound 1 and the
// follow targets, set without editing the settings file; and the button in the output strip
// that says what is on ("OSC 9000 · Záloha: 1 cíl") and opens the dialog. GUI thread only.

#include <QDialog>
#include <QToolButton>
#include <functional>

class QLineEdit;
class QSpinBox;
class QLabel;

namespace ozv {
class IniStore;
class TRemoteControl;

class TRemoteDialog : public QDialog
{
    Q_OBJECT
public:
    TRemoteDialog(IniStore& settings, QWidget* parent = nullptr);
    /// Writes the values to section `Remote` (the caller saves and applies them).
    void store();

    QSpinBox* port() const { return m_port; }
    QLineEdit* allow() const { return m_allow; }
    QSpinBox* baseNote() const { return m_baseNote; }
    QLineEdit* targets() const { return m_targets; }

private:
    IniStore& m_settings;
    QSpinBox* m_port;
    QLineEdit* m_allow;
    QSpinBox* m_baseNote;
    QLineEdit* m_targets;
};

class TRemoteStatus : public QToolButton
{
    Q_OBJECT
public:
    /// Shows `remote`'s status; a click opens the dialog, whose values are stored, saved
    /// (`save`) and applied at once.
    TRemoteStatus(TRemoteControl& remote, IniStore& settings, std::function<void()> save,
                  QWidget* parent = nullptr);
    /// Opens the dialog (a click does); returns it while open.
    TRemoteDialog* openDialog();

private:
    void update();
    TRemoteControl& m_remote;
    IniStore& m_settings;
    std::function<void()> m_save;
};

} // namespace ozv
