// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// The stream to a PipeWire server through its own client library (not its PulseAudio layer,
// which adds a second buffer and about 15 ms): the graph calls us on its real-time data thread
// for one quantum of the chosen latency at a time. While the show is silent the node is
// paused, so the graph does not run for it; a start resumes it. The sinks are the devices,
// followed through the registry's events.

#include "OutputBackend.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ozv::audio {

class PipeWireOutput final : public OutputBackend
{
public:
    explicit PipeWireOutput(RenderClient& client);
    ~PipeWireOutput() override;

    /// A PipeWire server answers and has at least one audio sink (it is the sound server, not
    /// only a video broker beside PulseAudio). Any thread; takes a few ms.
    static bool serverRuns();

    std::string serverName() const override { return "PipeWire"; }
    bool open(const std::string& device, OutputTiming timing) override;
    void close() override;
    bool lost() const override { return m_lost.load(); }
    void wake() override;
    bool retime(OutputTiming timing) override;
    std::vector<std::string> devices() const override;
    double latencyMs() const override;
    bool raisesOwnThread() const override { return true; }

private:
    struct Impl;
    bool connect();
    void disconnect();
    void process();

    std::unique_ptr<Impl> d;
    OutputTiming m_timing; // the loop's lock
    std::atomic<int> m_periodFrames{0};
    bool m_connected = false;
    std::atomic<std::int64_t> m_lastProcessNs{0};
    SinkDirectory m_sinks;
    std::atomic<bool> m_coreLost{false}, m_lost{false};
};

} // namespace ozv::audio
