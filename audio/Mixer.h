// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// The mixer: every playing sound is a voice summed into one stereo float stream. Commands come
// from the GUI thread through a lock-free queue, and what the mixer no longer uses goes back
// through another; the GUI thread holds its end as Mixer::Control, the consumer the Mixer; each
// voice reports its position and its end through atomics of its player. Every gain change, start
// and stop is ramped so that nothing clicks. process() takes no lock, allocates and frees nothing
// and touches no file.

#include "SoundSource.h"
#include "SpscQueue.h"
#include "StreamBuffer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace ozv::audio {

/// Frames over which every gain change, start and stop is ramped (5 ms at 48 kHz).
constexpr int kRampFrames = 240;
/// Frames over which a pause goes down and a resume comes back (20 ms at 48 kHz).
constexpr int kPauseRampFrames = 960;
/// The master's limiter leaves everything below its threshold alone (-1 dBFS) and bends what
/// is above it smoothly towards its ceiling (-0.1 dBFS), which nothing passes.
constexpr float kLimiterThreshold = 0.891250938f;
constexpr float kLimiterCeiling = 0.988553095f;
constexpr int kMaxVoices = 256;

/// What a player and the mixer share. Written by the mixer, read by the player's thread.
struct PlayerShared
{
    /// Frames played of the current playback.
    std::atomic<std::int64_t> position{0};
    /// Generation of the last playback that reached its end (or was ended by device loss).
    std::atomic<std::uint32_t> endedGeneration{0};
    /// Frames of this player's sound held back because its stream was late (silence instead).
    std::atomic<std::uint64_t> lateFrames{0};
    /// Written by the player: its sound plays again from the start when it reaches its end.
    /// Read by the mixer and the stream's reader at the end of each pass.
    std::atomic<bool> loop{false};
    /// Frames of one pass of a looping sound, once the mixer knows it (0 before): `position`
    /// keeps counting across passes, so the place in the sound is position % loopFrames.
    std::atomic<std::int64_t> loopFrames{0};
};

/// Everything one playback needs while the mixer plays it: the player it reports to, the sound
/// with its decoded head, and the ring it streams the rest from. Made on the GUI thread for
/// each start and given to the mixer with the start command; the mixer hands it back through
/// its return queue once no voice uses it any more, and only then is it freed. So nothing the
/// audio callback may still read is ever freed under it, and the callback frees nothing.
struct Playback
{
    std::shared_ptr<PlayerShared> player;
    std::shared_ptr<SoundSource> source;
    std::shared_ptr<StreamBuffer> stream; // none: the head holds the whole sound
    Playback* nextDeferred = nullptr;     // the mixer's list of hand-backs that found no room
};

struct MixerCommand
{
    /// Start: `rampFrames` is the fade-in (at least kRampFrames). Gain: the ramp to the new
    /// gain (at least kRampFrames, and at least what is left of a longer ramp under way).
    /// Fade: down to silence over `rampFrames`, then the playback ends as if its sound had.
    /// Pause: down to silence over kPauseRampFrames, then the voice holds its place without
    /// sounding until Resume brings it back up over as long; a paused voice that is stopped or
    /// faded ends at once (it is silent already).
    enum Type : std::uint8_t { Start, Stop, Gain, Fade, Pause, Resume };
    Type type = Start;
    PlayerShared* player = nullptr; // whose voice
    Playback* playback = nullptr;   // Start: the mixer's until handed back
    std::int64_t startFrame = 0;
    std::int64_t headFrames = 0; // frames of the head usable by this playback
    float gain = 1.0f;
    std::uint32_t generation = 0;
    std::int32_t rampFrames = 0; // Start (fade-in), Gain, Fade
};

class Mixer
{
public:
    /// Commands the GUI thread may have queued before the consumer takes them.
    static constexpr std::size_t kCommandCapacity = 4096;

    /// What the output met since the last look: the highest sample level it sent (0..1) and
    /// whether the mix went over full scale before the limiter (it was bent back).
    struct Meter
    {
        float peak = 0;
        bool over = false;
    };

    /// The GUI thread's end of the mixer: it sends commands, takes back the playbacks the
    /// mixer is done with, sets the master level and reads the meter. The other end (process,
    /// endAll, idle) belongs to the consumer; each thread is given only its own end.
    class Control
    {
    public:
        /// False when the queue is full (the command is not taken).
        bool push(const MixerCommand& command);
        /// The next playback the mixer has finished with, or null: the GUI thread owns it
        /// again (a start's playback is the mixer's from its push until it comes back here).
        /// Taking every returned playback before each push keeps the return queue from filling.
        std::unique_ptr<Playback> takeReturned();
        /// The master level, a linear gain (0 silences, 2 is +6 dB), ramped over
        /// kPauseRampFrames. Taken at the consumer's next period.
        void setMasterGain(float gain);
        Meter takeMeter();
        /// Hand-backs that found the return queue full and waited in the mixer for room (more
        /// starts were sent than the queue holds since returns were last taken).
        std::uint64_t deferredReturns() const;
        /// Frames that a voice could not play because its stream was late (silence instead
        /// of the sound): 0 in a healthy run.
        std::uint64_t lateFrames() const;

    private:
        friend class Mixer;
        explicit Control(Mixer& mixer) : m_mixer(mixer) {}
        Mixer& m_mixer;
    };

    Mixer();
    /// Frees what the mixer still holds. No consumer may run any more.
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    Control& control() { return m_control; }

    /// The consumer: the audio callback, or whoever drives the mixer while no device runs.
    /// Mixes `frames` stereo frames into `out` (overwriting it).
    void process(float* out, int frames);
    /// The most frames mixStartsInto() takes at once (more: nothing is taken nor mixed).
    static constexpr int kMaxEarlyFrames = 8192;
    /// The consumer, between two process() calls, when the output can still replace the last
    /// `frames` it was given (a server's queue not yet played): takes the commands waiting, and
    /// if they started new sounds, mixes those sounds' first `frames` into `tail` (what
    /// process() gave for those frames), through the master level and the limiter, and
    /// returns true; the next process() goes on with them from there. A start that replaces a
    /// sound still playing of the same player is left to process() (the old one stops from
    /// where process() is, and the two must not overlap). False: nothing was mixed.
    bool mixStartsInto(float* tail, int frames);
    /// The consumer, while no device runs: takes all commands and ends every voice as if its
    /// sound had ended, so players report "stopped".
    void endAll();
    /// The consumer, after process(): no voice sounds and no command waits, so the output is
    /// silence until the next command.
    bool idle() const { return m_sounding == 0 && m_queue.empty() && !m_deferred; }
    /// Voices sounding now (consumer thread, or tests).
    int activeVoices() const;

private:
    struct Voice
    {
        bool active = false;
        PlayerShared* player = nullptr; // reported to; none once detached (stopping, replaced)
        Playback* playback = nullptr;
        SoundSource* source = nullptr;
        StreamBuffer* stream = nullptr;
        std::int64_t pos = 0;
        std::int64_t headFrames = 0;
        std::uint32_t generation = 0;
        float gain = 0, target = 0, step = 0;
        int rampLeft = 0;
        bool stopping = false;
        // Pausing: ramping down to its pause; paused: holding its place in silence. The gain
        // to come back to is `resumeGain`.
        bool pausing = false, paused = false;
        float resumeGain = 0;
        bool fresh = false; // started by a command since the last process(), nothing replaced
        std::int64_t passFrames = 0; // one pass of the sound, once known (0 before)
        std::int64_t passEnd = 0;    // where the pass being played ends (with passFrames)
    };

    void takeCommands();
    void apply(const MixerCommand& c);
    void setTarget(Voice& v, float target, int rampFrames = kRampFrames);
    void finish(Voice& v);
    void handBack(Playback* playback);
    /// Moves deferred hand-backs into the return queue while it has room (consumer).
    void flushDeferred();
    Voice* voiceOf(const PlayerShared* player);
    void renderVoice(Voice& v, float* out, int frames);
    /// Reads up to `count` frames of the voice's sound from position `at` into `dst`: how many,
    /// 0 when none is there yet (a late stream), -1 when the sound has ended at `at`.
    int readVoice(Voice& v, std::int64_t at, float* dst, int count);
    /// The master level and the limiter over the mixed frames, and the meter.
    void master(float* out, int frames);
    void notePeak(float peak, bool over);

    SpscQueue<MixerCommand> m_queue;
    // Consumer to GUI thread. Room for every playback that can exist between two takes: those
    // queued as commands and those playing.
    SpscQueue<Playback*> m_returns{kCommandCapacity + kMaxVoices};
    // Hand-backs waiting for room in m_returns, linked through Playback::nextDeferred (the
    // consumer's own: no allocation on the audio thread), oldest first.
    Playback* m_deferred = nullptr;
    Playback* m_deferredLast = nullptr;
    std::atomic<std::uint64_t> m_deferredCount{0};
    std::atomic<std::uint64_t> m_lateFrames{0};
    std::array<Voice, kMaxVoices> m_voices;
    int m_sounding = 0; // voices sounding after the last process() (not held in a pause)
    std::atomic<float> m_masterTarget{1.0f};
    float m_master = 1.0f, m_masterStep = 0, m_masterTo = 1.0f;
    int m_masterLeft = 0;
    std::atomic<float> m_peak{0};
    std::atomic<bool> m_over{false};
    static constexpr int kScratchFrames = 1024;
    std::array<float, kScratchFrames * 2> m_scratch{};
    std::array<float, kMaxEarlyFrames * 2> m_early{};
    Control m_control{*this};
};

} // namespace ozv::audio
