// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// The stream through SDL's audio: ALSA when no sound server runs, and whatever driver
// SDL_AUDIODRIVER names (the disk writer that tests capture with, among others). SDL asks for
// one period on its own thread and buffers a period of its own; the period is the latency
// choice's. The stream keeps running while the show is silent: SDL's drivers write silence
// themselves when paused, so stopping it would save nothing.

#include "OutputBackend.h"

#include <mutex>
#include <string>
#include <vector>

namespace ozv::audio {

class SdlOutput final : public OutputBackend
{
public:
    explicit SdlOutput(RenderClient& client);
    ~SdlOutput() override;

    std::string serverName() const override;
    bool open(const std::string& device, OutputTiming timing) override;
    void close() override;
    bool lost() const override;
    void wake() override {}
    bool retime(OutputTiming) override { return false; }
    std::vector<std::string> devices() const override;
    double latencyMs() const override { return m_latencyMs.load(); }
    bool raisesOwnThread() const override { return false; }

private:
    static void callback(void* self, unsigned char* stream, int len);

    bool m_ready = false;
    std::uint32_t m_device = 0;
    std::atomic<double> m_latencyMs{0};
};

} // namespace ozv::audio
