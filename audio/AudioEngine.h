// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// The sound engine: one output stream for the whole program (through the sound server's own
// client library, see OutputBackend.h), the mixer, the loader that gets every opened file
// ready (SoundLoader.h), the readers that keep every streaming voice fed (StreamFeeder.h), and
// a watch thread that opens the output, follows the server's device events, steps the latency
// up when the server reports underruns (automatic choice), survives the loss of the output
// device and opens one again as soon as one is there. Without a device the engine can be driven
// offline (render()), which is how tests hear what would be played.

#include "LatencyPolicy.h"
#include "Mixer.h"
#include "OutputBackend.h"
#include "SoundLoader.h"
#include "SoundSource.h"
#include "StreamBuffer.h"
#include "StreamFeeder.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ozv::audio {

class AudioEngine
{
public:
    enum class Mode { Device, Offline };

    /// Device mode opens the system's default output through `backend` (a name for
    /// chooseOutputBackend(); empty: OZV_AUDIO_BACKEND from the environment, else automatic)
    /// at `latency` (none: automatic). Offline mode opens nothing: render() drives the mixer.
    /// `memoryBudget`: bytes of sound files held in memory (negative: SoundLoader's default).
    explicit AudioEngine(Mode mode, const std::string& backend = {},
                         std::optional<LatencyLevel> latency = std::nullopt,
                         std::int64_t memoryBudget = -1);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    Mode mode() const { return m_mode; }
    /// Whether an output device is open now (any thread).
    bool deviceOpen() const { return m_deviceOpen.load(); }
    /// The output the engine opens: a name the sound library reports, or empty for the
    /// system's default. A change closes the open device (what plays ends, as when a device
    /// is lost) and opens the new one; while it cannot be opened the engine keeps trying.
    void setOutputDevice(const std::string& name);
    std::string outputDevice() const;
    /// The output devices the sound server reports, followed as they come and go; empty
    /// before the first look and in offline mode (any thread).
    std::vector<std::string> outputDevices() const;

    /// What the output runs on now, for the status light (any thread).
    struct OutputStatus
    {
        std::string server;   // "PipeWire", "PulseAudio", "JACK", "ALSA", ...; empty: none
        double latencyMs = 0; // as the server reports it, or the period
        LatencyLevel level = LatencyLevel::Low;
        bool automatic = true; // the level is the automatic choice's
        bool realtime = false; // the audio thread runs with real-time priority
    };
    OutputStatus outputStatus() const;
    /// The operator's latency choice (none: automatic). Taken by the open stream where the
    /// server allows it without a break, else at the next silence.
    void setLatency(std::optional<LatencyLevel> level);
    /// Times the server played silence because our data came late (any thread).
    std::uint64_t underruns() const { return m_underruns.load(); }

    // GUI thread -------------------------------------------------------------------------
    /// Reads the header of `path` and queues its head for decoding. Null when the file cannot
    /// be played (`reason` says why).
    std::shared_ptr<SoundSource> openSource(const QString& path, QString* reason = nullptr);
    /// The same for a header read before (any thread may read it: see probeSoundFile).
    std::shared_ptr<SoundSource> openSource(const QString& path, const ProbedFile& probed);
    /// Bytes of sound files held in memory (the loader's budget).
    std::int64_t bytesInMemory() const { return m_loader.bytesHeld(); }
    /// Ends the background readers now, leaving those in a read that hangs behind (quit).
    void abandonReads();
    /// Starts (or restarts) playback of `source` for `player` at `startFrame`, coming up to
    /// `gain` over `fadeInFrames` (at least kRampFrames). The ring it streams from (none when
    /// the head holds the whole sound) is left in `*streamHolder`; a ring already there is let
    /// go.
    void start(const std::shared_ptr<PlayerShared>& player,
               const std::shared_ptr<SoundSource>& source, std::int64_t startFrame, float gain,
               std::uint32_t generation, std::shared_ptr<StreamBuffer>* streamHolder,
               int fadeInFrames = 0);
    void stop(PlayerShared* player);
    /// Ramps the player's voice down to silence over `frames`, then ends it.
    void fadeOut(PlayerShared* player, int frames);
    /// Ramps the player's voice to `gain` over `rampFrames` (at least kRampFrames).
    void setGain(PlayerShared* player, float gain, int rampFrames = 0);
    /// Pauses the player's voice (down over 20 ms, then held at its place) or resumes it.
    void pause(PlayerShared* player, bool paused);
    /// The master level: a linear gain over the whole mix, ramped (any thread).
    void setMasterGain(float gain);
    /// The output's peak and overs since the last call, for the meter.
    Mixer::Meter takeMeter();
    /// Frees what the mixer has handed back and sends the commands that found its queue full.
    /// Called by every command; the board's timer calls it too.
    void service();
    /// Playbacks given to the mixer and not yet handed back and freed (tests).
    int playbacksHeld() const { return m_playbacksOut; }
    /// Frames played as silence because a stream was late (any thread; see Mixer).
    std::uint64_t lateFrames() const { return m_mixerControl.lateFrames(); }

    // Offline mode, one thread -----------------------------------------------------------
    /// Mixes `frames` frames into `out` as the device callback would.
    void render(float* out, int frames);
    /// Waits until every queued head is decoded and every stream is filled or finished.
    bool waitUntilIdle(int timeoutMs = 5000);

    /// Behaves as if the output device had been unplugged (for tests of the recovery).
    void simulateDeviceLoss();

    /// Frames mixed per period at the middle latency (benchmarks and tests).
    static constexpr int kPeriodFrames = 256;
    static constexpr std::int64_t kStreamFrames = 32768;

private:
    void watchLoop();
    bool openDevice();
    void closeDevice();
    void watchTurn();
    void pokeWatch();
    void wakeOutput();
    void send(const MixerCommand& command);

    /// The mixer as the output's real-time thread sees it.
    class Render final : public RenderClient
    {
    public:
        explicit Render(Mixer& mixer) : m_mixer(mixer) {}
        void render(float* out, int frames) override { m_mixer.process(out, frames); }
        bool silent() const override { return m_mixer.idle(); }
        bool mixStartsInto(float* tail, int frames) override
        {
            return m_mixer.mixStartsInto(tail, frames);
        }

    private:
        Mixer& m_mixer;
    };

    const Mode m_mode;
    // The consumer's end goes to the output's thread (through m_render) and to the watch while
    // no device runs; the GUI thread uses only m_mixerControl.
    Mixer m_mixer;
    Mixer::Control& m_mixerControl = m_mixer.control();
    Render m_render{m_mixer};

    SoundLoader m_loader;
    StreamFeeder m_feeder;
    std::atomic<bool> m_quit{false}; // read by the watch under its own lock

    // GUI thread: commands that found the mixer's queue full, sent first the next time, so
    // none is lost; and the count of playbacks out with the mixer.
    std::deque<MixerCommand> m_unsent;
    int m_playbacksOut = 0;

    mutable std::mutex m_deviceLock; // guards the block below
    std::string m_wantedDevice;
    bool m_deviceChanged = false;
    bool m_watchPoked = false;
    std::optional<std::optional<LatencyLevel>> m_wantedLatency; // a new choice to take
    std::vector<std::string> m_deviceNames;
    OutputStatus m_status;
    std::condition_variable m_watchWake;

    // The watch thread's: the back-end and its stream. The GUI thread only wakes the stream,
    // and only when the lock is free (else the watch thread wakes it when it lets go).
    std::mutex m_outputLock;
    std::unique_ptr<OutputBackend> m_output;
    std::string m_backendName;
    LatencyPolicy m_policy;
    long m_raisedThread = 0;
    bool m_realtime = false;
    std::chrono::steady_clock::time_point m_lastAttempt;
    std::atomic<bool> m_wakePending{false};
    std::atomic<std::uint64_t> m_underruns{0};
    std::uint64_t m_underrunsBefore = 0; // of back-ends closed before the current one

    std::atomic<bool> m_deviceOpen{false};
    std::atomic<bool> m_simulatedLoss{false};

    std::thread m_watch;
};

} // namespace ozv::audio
