// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// The stream to a running JACK server (a professional operator's choice): two output ports
// joined to the system's playback ports, filled on JACK's real-time process thread one server
// period at a time. The period is the server's own (the latency choice does not change it: that
// would change it for every program on the server). The server's xruns are counted. JACK is
// never started by us: without a running server this back-end is not chosen.

#include "OutputBackend.h"

#include <memory>
#include <string>
#include <vector>

namespace ozv::audio {

class JackOutput final : public OutputBackend
{
public:
    explicit JackOutput(RenderClient& client);
    ~JackOutput() override;

    /// A JACK server runs and takes clients. Any thread.
    static bool serverRuns();

    std::string serverName() const override { return "JACK"; }
    bool open(const std::string& device, OutputTiming timing) override;
    void close() override;
    bool lost() const override { return m_lost.load(); }
    void wake() override {}
    bool retime(OutputTiming) override { return true; }
    TimingUse timingUse() const override { return TimingUse::ServerPeriod; }
    std::vector<std::string> devices() const override { return {}; }
    double latencyMs() const override { return m_latencyMs.load(); }
    bool raisesOwnThread() const override { return true; }

private:
    struct Impl;
    int process(std::uint32_t frames);

    std::unique_ptr<Impl> d;
    std::atomic<bool> m_lost{false};
    std::atomic<double> m_latencyMs{0};
};

} // namespace ozv::audio
