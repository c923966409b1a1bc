// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// The operator's latency choice and what it means for the stream: how many frames are mixed
// at a time and how many such periods wait at the server, so that a late wake-up of the audio
// thread finds sound still queued instead of a hole. A start from silence is not held up by
// the queue (the stream's queue begins with the sound); a start while other sounds play waits
// for what is queued before it. "Automatic" starts at the middle level and steps up whenever
// the server reports an underrun: on a queue server (PulseAudio) first by two more periods
// queued at the middle level, up to twice its queue, then to Safe; on a cycle server straight
// to Safe; under a server whose own period rules (JACK) not at all. It never steps down while
// the program runs, so a machine that once broke up is not tried at the edge again in the
// show. "Low" is for a machine the operator has tried.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ozv::audio {

enum class LatencyLevel : std::uint8_t { Low, Medium, Safe };

/// What a back-end makes of the timing: a queue at the server whose depth can grow without the
/// mixing cycle changing (PulseAudio); a cycle that is its whole latency (PipeWire, SDL); or
/// nothing, the server's own period rules (JACK: an underrun there is the graph's, and no
/// level of ours would change it).
enum class TimingUse : std::uint8_t { Queue, Cycle, ServerPeriod };

/// Frames mixed per period and periods kept queued at the server. A graph server (PipeWire) and
/// SDL take the period as their cycle; a queue server (PulseAudio) keeps `queuedFrames()` and asks
/// for a period at a time, each mixed when it is asked for.
struct OutputTiming
{
    int periodFrames = 256;
    int queuedPeriods = 2;
    int queuedFrames() const { return periodFrames * queuedPeriods; }
    bool operator==(const OutputTiming&) const = default;
};

/// 48 kHz: Low 4 x 128 frames (10.7 ms queued), Medium 4 x 256 (21.3 ms), Safe 8 x 512 (85 ms).
/// PulseAudio gives the sink (queue - 2 periods) / 2 of the queue, so the sink and our thread
/// each get a period of slack.
constexpr OutputTiming timingOf(LatencyLevel level)
{
    switch (level) {
    case LatencyLevel::Low:
        return {128, 4};
    case LatencyLevel::Medium:
        return {256, 4};
    case LatencyLevel::Safe:
        return {512, 8};
    }
    return {256, 2};
}

/// The stored value (`AudioLatency` in [Application]): "low", "medium", "safe"; anything else
/// (absent, damaged) is the automatic choice.
std::optional<LatencyLevel> latencyFromStored(std::string_view stored);
std::string_view storedLatency(LatencyLevel level);

class LatencyPolicy
{
public:
    using Clock = std::chrono::steady_clock;
    /// Underruns this soon after a step are the same trouble (the deeper queue is still
    /// filling), not a reason for another step.
    static constexpr Clock::duration kStepHold = std::chrono::seconds(1);
    /// The deepest queue the automatic middle level grows to before it gives way to Safe.
    static constexpr int kMaxMediumPeriods = 8;

    /// `fixed`: the operator's level, kept whatever happens; none: automatic.
    explicit LatencyPolicy(std::optional<LatencyLevel> fixed = std::nullopt)
        : m_fixed(fixed), m_level(fixed.value_or(LatencyLevel::Medium))
    {}

    bool automatic() const { return !m_fixed; }
    LatencyLevel level() const { return m_level; }
    OutputTiming timing() const
    {
        OutputTiming t = timingOf(m_level);
        if (m_level == LatencyLevel::Medium) t.queuedPeriods += m_extraPeriods;
        return t;
    }

    /// The back-end's underrun counter, read now. True when the timing changed (the stream
    /// must take it). On a queue server the automatic middle level first keeps two more
    /// periods queued at each step (a start while others play waits 10.7 ms longer, not 64),
    /// up to kMaxMediumPeriods; then, and on a server that mixes in cycles
    /// (where a deeper queue is the same cycle), it steps up a level. Under a server whose own
    /// period rules, nothing steps (the underruns are still counted by the engine).
    bool observeUnderruns(std::uint64_t total, Clock::time_point now)
    {
        const bool fresh = total > m_seen;
        m_seen = total;
        if (!fresh || m_fixed || m_level == LatencyLevel::Safe) return false;
        if (m_use == TimingUse::ServerPeriod) return false;
        if (m_lastStep && now - *m_lastStep < kStepHold) return false;
        m_lastStep = now;
        if (m_level == LatencyLevel::Medium && m_use == TimingUse::Queue &&
            timingOf(m_level).queuedPeriods + m_extraPeriods < kMaxMediumPeriods) {
            m_extraPeriods += 2;
            return true;
        }
        m_level = LatencyLevel(int(m_level) + 1);
        m_extraPeriods = 0;
        return true;
    }
    /// A stream was opened while the back-end's counter stood at `total`: only what comes
    /// after counts against it (the level and queue stay). `use`: what the back-end makes of
    /// the timing.
    void streamOpened(std::uint64_t total, TimingUse use)
    {
        m_seen = total;
        m_use = use;
    }

private:
    std::optional<LatencyLevel> m_fixed;
    LatencyLevel m_level;
    int m_extraPeriods = 0;
    TimingUse m_use = TimingUse::Cycle;
    std::optional<Clock::time_point> m_lastStep; // none until the first step
    std::uint64_t m_seen = 0;
};

} // namespace ozv::audio
