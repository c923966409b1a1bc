// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "RemoteDialog.h"

#include "IniStore.h"
#include "RemoteControl.h"
#include "SettingsKeys.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace ozv {

namespace {
const QString kTitle = QStringLiteral("Vzdálené ovládání");
}

TRemoteDialog::TRemoteDialog(IniStore& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_port(new QSpinBox), m_allow(new QLineEdit),
      m_baseNote(new QSpinBox), m_targets(new QLineEdit)
{
    setWindowTitle(kTitle);
    m_port->setRange(0, 65535);
    m_port->setSpecialValueText(QStringLiteral("vypnuto"));
    m_port->setValue(std::clamp(settings.ReadInteger(keys::Remote, keys::OscPort, 0), 0, 65535));
    m_allow->setText(settings.ReadString(keys::Remote, keys::OscAllow, QString()));
    m_allow->setPlaceholderText(QStringLiteral("kdokoli (např. 192.168.1.0/24, 10.0.0.7)"));
    m_baseNote->setRange(0, 127);
    m_baseNote->setValue(std::clamp(
        settings.ReadInteger(keys::Remote, keys::MidiBaseNote, keys::MidiBaseNoteDefault), 0, 127));
    m_targets->setText(settings.ReadString(keys::Remote, keys::FollowTargets, QString()));
    m_targets->setPlaceholderText(QStringLiteral("žádné (např. zaloha.local:9000)"));

    for (QLineEdit* edit : {m_allow, m_targets})
        edit->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 44);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("OSC port:"), m_port);
    form->addRow(QStringLiteral("Povolení odesílatelé:"), m_allow);
    form->addRow(QStringLiteral("MIDI nota zvuku 1:"), m_baseNote);
    form->addRow(QStringLiteral("Záložní počítače:"), m_targets);
    auto* note = new QLabel(QStringLiteral(
        "Každá akce na tomto panelu se pošle záložním počítačům (host:port) jako zprávy OSC."));
    note->setWordWrap(true);
    form->addRow(note);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void TRemoteDialog::store()
{
    m_settings.WriteInteger(keys::Remote, keys::OscPort, m_port->value());
    m_settings.WriteString(keys::Remote, keys::OscAllow, m_allow->text().trimmed());
    m_settings.WriteInteger(keys::Remote, keys::MidiBaseNote, m_baseNote->value());
    m_settings.WriteString(keys::Remote, keys::FollowTargets, m_targets->text().trimmed());
}

TRemoteStatus::TRemoteStatus(TRemoteControl& remote, IniStore& settings, std::function<void()> save,
                             QWidget* parent)
    : QToolButton(parent), m_remote(remote), m_settings(settings), m_save(std::move(save))
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus); // the show's keys stay with the board
    setToolTip(kTitle);
    connect(this, &QToolButton::clicked, this, [this] { openDialog(); });
    connect(&m_remote, &TRemoteControl::statusChanged, this, &TRemoteStatus::update);
    update();
}

void TRemoteStatus::update()
{
    const QString status = m_remote.status();
    setText(status.isEmpty() ? kTitle : status);
    setStyleSheet(m_remote.failing() ? QStringLiteral("color: #c00000;") : QString());
}

TRemoteDialog* TRemoteStatus::openDialog()
{
    if (auto* open = findChild<TRemoteDialog*>()) {
        open->raise();
        return open;
    }
    auto* dialog = new TRemoteDialog(m_settings, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        dialog->store();
        m_save();
        m_remote.applySettings();
    });
    dialog->open();
    return dialog;
}

} // namespace ozv
