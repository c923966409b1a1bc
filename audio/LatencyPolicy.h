// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// The operator's latency choice and what it means for the stream: how many frames are mixed
// at a time and how many such periods wait at the server, so that a late wake-up of the audio
// thread finds sound still queued instead of a hole. A start from silence is not held up by
// the queue (the stream is made anew and its queue begins with the sound); a start while other
// sounds play waits for what is queued before it. "Automatic" starts at the middle level (the
// lowest one that held without a break on every server we measured, loaded machines included)
// and steps up one level whenever the server reports an underrun; it never steps down while the
// program runs, so a machine that once broke up is not tried at the edge again in the show.
// "Low" is for a machine the operator has tried.

#include <cstdint>
#include <optional>
#include <string_view>

namespace ozv::audio {

enum class LatencyLevel : std::uint8_t { Low, Medium, Safe };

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
/// each get a period of slack. (A Medium of 16 ms refilled 128 frames at a time let a start
/// while other sounds play wait 10 ms instead of 13, but it was not shown to hold on a loaded
/// machine, and every underrun steps the automatic level up to Safe.)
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
    /// `fixed`: the operator's level, kept whatever happens; none: automatic.
    explicit LatencyPolicy(std::optional<LatencyLevel> fixed = std::nullopt)
        : m_fixed(fixed), m_level(fixed.value_or(LatencyLevel::Medium))
    {}

    bool automatic() const { return !m_fixed; }
    LatencyLevel level() const { return m_level; }
    OutputTiming timing() const { return timingOf(m_level); }

    /// The back-end's underrun counter, read now. True when the level stepped up (the stream
    /// must take the new timing).
    bool observeUnderruns(std::uint64_t total)
    {
        const bool fresh = total > m_seen;
        m_seen = total;
        if (!fresh || m_fixed || m_level == LatencyLevel::Safe) return false;
        m_level = LatencyLevel(int(m_level) + 1);
        return true;
    }
    /// A stream was opened while the back-end's counter stood at `total`: only what comes
    /// after counts against it (the level stays).
    void streamOpened(std::uint64_t total) { m_seen = total; }

private:
    std::optional<LatencyLevel> m_fixed;
    LatencyLevel m_level;
    std::uint64_t m_seen = 0;
};

} // namespace ozv::audio
