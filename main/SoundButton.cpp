// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "SoundButton.h"

#include "BoardColours.h"
#include "MediaPlayer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QWheelEvent>

namespace ozv {

TVolumeSlider::TVolumeSlider(QWidget* parent) : QSlider(Qt::Vertical, parent)
{
    setObjectName(QStringLiteral("TrackBar"));
    setRange(0, 100);
    setTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void TVolumeSlider::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown || e->key() == Qt::Key_Return ||
        e->key() == Qt::Key_Enter || !e->text().isEmpty()) {
        e->ignore();
        return;
    }
    QSlider::keyPressEvent(e);
}

void TVolumeSlider::wheelEvent(QWheelEvent* e)
{
    if (!hasFocus()) {
        e->ignore();
        return;
    }
    QSlider::wheelEvent(e);
}

TSoundButton::TSoundButton(audio::AudioEngine& engine, const QString& path,
                           const audio::ProbedFile& probed, const QString& caption, int volume,
                           bool fade, QWidget* parent)
    : TBoardButton(parent)
{
    setText(caption);
    TagString = path;
    Tag = 0;
    setFixedSize(kWidth, kHeight);
    setCaptionLayout(QMargins(6, 16, 6, 8), Qt::AlignCenter | Qt::TextWordWrap);
    QFont captionFont = font(); // readable from the back of a dark booth
    captionFont.setPointSize(std::max(12, captionFont.pointSize()));
    captionFont.setBold(true);
    setFont(captionFont);

    m_checkBox = new QCheckBox(QStringLiteral("Fade"), this);
    m_checkBox->setObjectName(QStringLiteral("CheckBox"));
    m_checkBox->setFocusPolicy(Qt::NoFocus);
    m_checkBox->move(-2, -2);
    m_checkBox->setChecked(fade);
    m_checkBox->setFont(QApplication::font()); // not the caption's

    m_trackBar = new TVolumeSlider;
    m_sliderThickness = m_trackBar->sizeHint().width();
    m_trackBar->setFixedSize(m_sliderThickness, kHeight - 8);
    m_trackBar->setValue(std::clamp(volume, m_trackBar->minimum(), m_trackBar->maximum()));
    addSatellite(m_trackBar, QPoint(kWidth + 6, 4));

    m_player = new audio::TMediaPlayer(engine, this);
    m_player->setFile(path, probed);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->setGeometry(0, kHeight - 6, kWidth, 6);
    m_progress->hide();
    connect(this, &QPushButton::toggled, this, &TSoundButton::updateFace);
    updateFace();
}

bool TSoundButton::fading() const
{
    return !isChecked() && m_player->State() == audio::TMediaPlayer::TMediaState::Playing;
}

bool TSoundButton::paused() const
{
    return m_player->paused();
}

std::optional<TBoardButton::Face> TSoundButton::face() const
{
    using namespace colours;
    if (paused()) return Face{QColor::fromRgba(kPausedFill), QColor::fromRgba(kPausedText)};
    if (isChecked()) return Face{QColor::fromRgba(kPlayingFill), QColor::fromRgba(kPlayingText)};
    if (fading()) return Face{QColor::fromRgba(kFadingFill), QColor::fromRgba(kFadingText)};
    return Face{QColor::fromRgba(kIdleFill), QColor::fromRgba(kIdleText)};
}

void TSoundButton::updateFace()
{
    QPalette pal = m_checkBox->palette();
    pal.setColor(QPalette::WindowText, face()->text);
    m_checkBox->setPalette(pal);
    if (m_typed) m_typed->setPalette(pal);
    if (m_optionsMark) m_optionsMark->setPalette(pal);
    update();
}

void TSoundButton::setCueOptions(const CueOptions& options)
{
    m_options = options;
    QStringList marks;
    if (options.loop) marks << QStringLiteral("↻");
    if (options.fadeInMs > 0) marks << QStringLiteral("◢ ") + fadeInText(options.fadeInMs);
    if (marks.isEmpty()) {
        delete m_optionsMark;
        m_optionsMark = nullptr;
    } else {
        if (!m_optionsMark) {
            m_optionsMark = new QLabel(this);
            m_optionsMark->setObjectName(QStringLiteral("CueOptions"));
            m_optionsMark->setFont(QApplication::font());
            m_optionsMark->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_optionsMark->setGeometry(4, kHeight - 24, kWidth / 2, 16);
            m_optionsMark->show();
        }
        m_optionsMark->setText(marks.join(QStringLiteral("  ")));
    }
    updateToolTip();
    updateFace();
}

void TSoundButton::setLoudnessText(const QString& text)
{
    m_loudnessText = text;
    updateToolTip();
}

void TSoundButton::updateToolTip()
{
    QStringList lines;
    if (!m_loudnessText.isEmpty()) lines << m_loudnessText;
    if (const QString o = describeCueOptions(m_options); !o.isEmpty()) lines << o;
    setToolTip(lines.join(u'\n'));
}

void TSoundButton::setTrouble(const QString& text)
{
    if (text.isEmpty()) {
        if (m_trouble) m_trouble->hide();
        return;
    }
    if (!m_trouble) {
        m_trouble = new QLabel(this);
        m_trouble->setObjectName(QStringLiteral("Trouble"));
        m_trouble->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_trouble->setAlignment(Qt::AlignCenter);
        m_trouble->setStyleSheet(
            QStringLiteral("background: #B3261E; color: white; font-weight: bold;"));
        m_trouble->setGeometry(0, kHeight - 26, kWidth, 20);
    }
    if (m_trouble->text() != text) {
        m_trouble->setText(text);
        m_trouble->setToolTip(text);
    }
    m_trouble->show();
    m_trouble->raise();
}

QString TSoundButton::trouble() const
{
    return m_trouble && !m_trouble->isHidden() ? m_trouble->text() : QString();
}

void TSoundButton::setHotKey(QChar key, QChar typed)
{
    auto* badge = new TBadge(TBadge::Shape::Circle, QSize(28, 28), QString(key));
    badge->setObjectName(QStringLiteral("Ellipse"));
    setBadge(badge, QPoint(-4, -4));
    m_checkBox->move(30, -2);
    setTypedKey(typed);
}

void TSoundButton::setTypedKey(QChar typed)
{
    if (typed.isNull()) {
        delete m_typed;
        m_typed = nullptr;
        return;
    }
    if (!m_typed) {
        m_typed = new QLabel(this);
        m_typed->setObjectName(QStringLiteral("TypedKey"));
        QFont f = QApplication::font();
        f.setPointSize(13);
        f.setBold(true);
        m_typed->setFont(f);
        m_typed->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_typed->setAlignment(Qt::AlignRight | Qt::AlignTop);
        m_typed->setGeometry(kWidth - 30, 0, 26, 22); // the top-right corner, clear of the caption
        m_typed->show();
    }
    m_typed->setText(QString(typed));
    updateFace();
}

} // namespace ozv
