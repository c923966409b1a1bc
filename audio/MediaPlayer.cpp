// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "MediaPlayer.h"

#include "AudioEngine.h"
#include "AudioFile.h"
#include "FileAccess.h"
#include "StreamBuffer.h"

#include <algorithm>
#include <cmath>

namespace ozv::audio {

TMediaPlayer::TMediaPlayer(AudioEngine& engine, QObject* parent)
    : QObject(parent), m_engine(engine), m_shared(std::make_shared<PlayerShared>())
{
    setObjectName(QStringLiteral("MediaPlayer"));
}

TMediaPlayer::~TMediaPlayer()
{
    // What the mixer still plays stays alive through its playback until it is handed back.
    if (m_playing) m_engine.stop(m_shared.get());
    // Source and stream are shared and may outlive the player, so they are flagged and cancelled
    // rather than destroyed here.
    if (m_source) m_source->abandoned = true;
    if (m_stream) m_stream->cancel();
}

void TMediaPlayer::setFileName(const QString& path)
{
    QString reason;
    std::shared_ptr<SoundSource> source = m_engine.openSource(path, &reason);
    // A null source leaves the current file in place, because use() is not reached.
    if (!source)
        throw MediaOpenError(
            QStringLiteral("Zvuk \"%1\" nelze přehrát: %2").arg(path, reason).toStdString());
    use(path, std::move(source));
}

void TMediaPlayer::setFile(const QString& path, const ProbedFile& probed)
{
    use(path, m_engine.openSource(path, probed));
}

void TMediaPlayer::use(const QString& path, std::shared_ptr<SoundSource> source)
{
    // Stopping first cancels the old stream before the source it reads is replaced.
    Stop();
    if (m_source) m_source->abandoned = true;
    m_source = std::move(source);
    m_fileName = path;
    m_startFrame = 0;
}

void TMediaPlayer::Play()
{
    if (!m_source) return;
    // Each start gets a new generation, so the mixer marking an older playback as ended does not
    // make State() report this one as stopped.
    ++m_generation;
    m_playing = true;
    m_fadingOut = false;
    m_paused = false;
    m_shared->position.store(m_startFrame, std::memory_order_relaxed);
    m_shared->loopFrames.store(0, std::memory_order_relaxed);
    // The fade-in is converted from milliseconds to frames through int64 so a long fade cannot
    // overflow; 500 ms at 48000 Hz gives 24000 frames.
    m_engine.start(m_shared, m_source, m_startFrame, m_volume * m_trim, m_generation, &m_stream,
                   int(std::int64_t(m_fadeInMs) * kMixRate / 1000));
}

void TMediaPlayer::Stop()
{
    if (!m_playing) return;
    // The place is folded into one pass, so a looping sound stopped in a later pass resumes inside
    // the sound rather than past its end.
    m_startFrame = placeOf(m_shared->position.load(std::memory_order_relaxed));
    m_playing = false;
    m_fadingOut = false;
    m_paused = false;
    m_engine.stop(m_shared.get());
    // A stopped sound holds no file, decoder or ring: a new start streams afresh, and its
    // decoded head keeps that start instant.
    if (m_stream) {
        m_stream->cancel();
        m_stream.reset();
    }
}

void TMediaPlayer::FadeOut(int ms)
{
    if (State() != TMediaState::Playing || m_fadingOut) return;
    m_fadingOut = true;
    const int frames = int(std::int64_t(ms) * kMixRate / 1000);
    // Kept in the mixer's running frame count, which fadeRemaining() subtracts the current
    // position from.
    m_fadeEndFrame = m_shared->position.load(std::memory_order_relaxed) + frames;
    m_engine.fadeOut(m_shared.get(), frames);
}

std::shared_ptr<const FileBytes> TMediaPlayer::memory() const
{
    return m_source ? m_source->memory() : nullptr;
}

bool TMediaPlayer::ready() const
{
    return m_source && m_source->headDone.load(std::memory_order_acquire) &&
           (m_source->headIsWhole || m_source->loadDone.load(std::memory_order_acquire));
}

QString TMediaPlayer::trouble() const
{
    if (!m_stream || State() != TMediaState::Playing) return {};
    constexpr std::int64_t kHangNs = 1'000'000'000;
    const std::int64_t since = m_stream->watch.blockedSince.load();
    // blockedSince is 0 while no read is blocked; a hang is reported only after a full second.
    if (since != 0 && ReadWatch::now() - since >= kHangNs)
        return QStringLiteral("Soubor neodpovídá");
    if (const int error = m_stream->watch.error.load())
        return QStringLiteral("Chyba čtení: %1").arg(systemReason(error));
    return {};
}

TMediaPlayer::TMediaState TMediaPlayer::State() const
{
    if (!m_source) return TMediaState::Unavailable;
    // m_playing together with a matching endedGeneration means the playback ran out or its fade
    // ended; CurrentTime() reads that pair as "at the end".
    if (m_playing && m_shared->endedGeneration.load(std::memory_order_acquire) != m_generation)
        return TMediaState::Playing;
    return TMediaState::Stopped;
}

qint64 TMediaPlayer::Duration() const
{
    if (!m_source) return 0;
    AudioInfo info = m_source->info;
    const std::int64_t counted = m_source->countedFrames.load(std::memory_order_acquire);
    // A negative count means the file has not been counted yet, so the header's length stands.
    if (counted >= 0) info.sourceFrames = counted;
    // Until the file is counted its header may say too little: while it plays it is at least
    // as long as what has been heard, so nothing ends it before its audio does.
    if (counted < 0 && info.lengthIsEstimate && State() == TMediaState::Playing)
        return std::max<qint64>(info.duration(), playedTime() + 1);
    return info.duration();
}

std::int64_t TMediaPlayer::placeOf(std::int64_t frames) const
{
    const std::int64_t pass = m_shared->loopFrames.load(std::memory_order_relaxed);
    // With a 1000-frame pass, 2500 frames played gives place 500; a pass of 0 leaves the count
    // unchanged.
    return pass > 0 && frames >= pass ? frames % pass : frames;
}

qint64 TMediaPlayer::playedTime() const
{
    const std::int64_t frames =
        m_playing ? placeOf(m_shared->position.load(std::memory_order_relaxed)) : m_startFrame;
    // Frames to 100-ns units: 48000 frames at 48000 Hz give 10,000,000.
    return frames * kMediaTimeUnitsPerSecond / kMixRate;
}

qint64 TMediaPlayer::fadeRemaining() const
{
    const std::int64_t left = m_fadeEndFrame - m_shared->position.load(std::memory_order_relaxed);
    return std::max<std::int64_t>(0, left) * kMediaTimeUnitsPerSecond / kMixRate;
}

qint64 TMediaPlayer::CurrentTime() const
{
    if (!m_source) return 0;
    if (State() == TMediaState::Stopped && m_playing)
        return Duration(); // the playback ran to its end
    return std::min<qint64>(playedTime(), Duration());
}

void TMediaPlayer::setCurrentTime(qint64 time)
{
    // A negative time is treated as the start.
    m_startFrame = std::max<qint64>(0, time) * kMixRate / kMediaTimeUnitsPerSecond;
    // A playing sound restarts at the new place; one that ran to its end drops m_playing so
    // CurrentTime() shows the new place instead of the duration.
    if (State() == TMediaState::Playing)
        Play();
    else if (m_playing)
        m_playing = false;
}

void TMediaPlayer::setVolume(float volume, int rampMs)
{
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    sendGain(rampMs);
}

void TMediaPlayer::setTrim(float gain)
{
    // A NaN or infinite gain falls back to 1.
    m_trim = std::isfinite(gain) ? std::clamp(gain, 0.0f, 100.0f) : 1.0f;
    sendGain();
}

void TMediaPlayer::sendGain(int rampMs)
{
    // Only a playing sound is told; otherwise the next Play() passes m_volume * m_trim itself.
    if (State() == TMediaState::Playing)
        m_engine.setGain(m_shared.get(), m_volume * m_trim,
                         int(std::int64_t(std::max(0, rampMs)) * kMixRate / 1000));
}

void TMediaPlayer::Pause()
{
    // A fading sound is not paused, just as the mixer leaves a stopping voice alone.
    if (State() != TMediaState::Playing || m_paused || m_fadingOut) return;
    m_paused = true;
    m_engine.pause(m_shared.get(), true);
}

void TMediaPlayer::Resume()
{
    if (!paused()) return;
    m_paused = false;
    m_engine.pause(m_shared.get(), false);
}

void TMediaPlayer::setLoop(bool loop)
{
    // The mixer reads this flag on every read, so a change takes effect during the pass under way.
    m_shared->loop.store(loop, std::memory_order_relaxed);
}

bool TMediaPlayer::loop() const
{
    return m_shared->loop.load(std::memory_order_relaxed);
}

} // namespace ozv::audio
