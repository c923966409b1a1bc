// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// The media player of one sound button: open a file, play from the current position, stop,
// position and duration in 100-ns units, state, volume 0.0 to 1.0. GUI thread only.

#include "AudioFile.h"

#include <QObject>
#include <QString>
#include <algorithm>
#include <memory>
#include <stdexcept>

namespace ozv::audio {

class AudioEngine;
struct PlayerShared;
struct SoundSource;
struct ProbedFile;
class StreamBuffer;

/// Thrown by TMediaPlayer::setFileName for a file that cannot be played.
class MediaOpenError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TMediaPlayer : public QObject
{
    Q_OBJECT
public:
    enum class TMediaState { Unavailable, Playing, Stopped };

    TMediaPlayer(AudioEngine& engine, QObject* parent = nullptr);
    ~TMediaPlayer() override;

    /// Opens `path` (header only; its head is decoded in the background). Throws
    /// MediaOpenError when the file is missing, not audio, damaged or has no channels.
    void setFileName(const QString& path);
    /// Opens `path` as `probed` found it (no file-system call).
    void setFile(const QString& path, const ProbedFile& probed);
    QString fileName() const { return m_fileName; }
    /// The file's bytes once the loader holds them in memory, else null (any later reader of
    /// the file takes them from here instead of the disk).
    std::shared_ptr<const FileBytes> memory() const;

    void Play();
    void Stop();
    /// Fades the playing sound down to silence over `ms` milliseconds; it then ends as if it
    /// had played to its end (State() turns Stopped). Stop() during the fade cuts it.
    void FadeOut(int ms);
    /// Fading out after FadeOut(), until it ends or is stopped or started again.
    bool fadingOut() const { return m_fadingOut && State() == TMediaState::Playing; }
    /// While fadingOut(): how long the fade still runs, in 100-ns units.
    qint64 fadeRemaining() const;
    /// Position and duration in 100-ns units.
    qint64 CurrentTime() const;
    void setCurrentTime(qint64 time);
    qint64 Duration() const;
    TMediaState State() const;
    /// The head of the sound is decoded (or could not be) and the file is in memory (or will
    /// stream from disk): a start now is instant, and a file gone now silences nothing.
    bool ready() const;
    /// What keeps the playing sound from being heard: empty while all is well, else
    /// "Soubor neodpovídá" (a read of its file has hung for a second) or "Chyba čtení: ..."
    /// (the file fails). The sound then waits in silence and goes on when the file answers.
    QString trouble() const;
    float Volume() const { return m_volume; }
    /// The volume, reached over `rampMs` milliseconds (at once: over 5 ms, click-free).
    void setVolume(float volume, int rampMs = 0);

    /// Holds the playing sound at its place (down over 20 ms, its clock stands still), and
    /// takes it up again from there. A sound fading out to its end is not paused.
    void Pause();
    void Resume();
    bool paused() const { return m_paused && State() == TMediaState::Playing; }
    /// Plays the sound again from its start when it reaches its end, without a gap. Turned off
    /// while it plays, the sound ends at the end of the pass under way.
    void setLoop(bool loop);
    bool loop() const;
    /// Each start comes up over `ms` milliseconds instead of at once.
    void setFadeIn(int ms) { m_fadeInMs = std::max(0, ms); }
    int fadeIn() const { return m_fadeInMs; }
    /// A gain applied on top of the volume (matched loudness); 1 leaves the sound as it is.
    void setTrim(float gain);
    float trim() const { return m_trim; }

private:
    /// The place in the sound of `frames` played (a looping sound's count goes on across its
    /// passes).
    std::int64_t placeOf(std::int64_t frames) const;
    void sendGain(int rampMs = 0);
    qint64 playedTime() const;
    std::int64_t m_fadeEndFrame = 0; // the mixer's position at which FadeOut's fade ends
    void use(const QString& path, std::shared_ptr<SoundSource> source);

    AudioEngine& m_engine;
    QString m_fileName;
    std::shared_ptr<SoundSource> m_source;
    std::shared_ptr<PlayerShared> m_shared;
    std::shared_ptr<StreamBuffer> m_stream;
    std::uint32_t m_generation = 0;
    bool m_playing = false;
    bool m_fadingOut = false;
    bool m_paused = false;
    qint64 m_startFrame = 0;
    float m_volume = 1.0f;
    float m_trim = 1.0f;
    int m_fadeInMs = 0;
};

} // namespace ozv::audio
