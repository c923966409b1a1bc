// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "OutputBackend.h"

#include "JackOutput.h"
#include "PipeWireOutput.h"
#include "PulseOutput.h"
#include "SdlOutput.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace ozv::audio {

void SinkDirectory::replace(std::vector<Sink> sinks)
{
    std::lock_guard lock(m_lock);
    m_sinks = std::move(sinks);
}

void SinkDirectory::add(Sink sink)
{
    std::lock_guard lock(m_lock);
    m_sinks.push_back(std::move(sink));
}

bool SinkDirectory::remove(std::uint32_t id)
{
    std::lock_guard lock(m_lock);
    return std::erase_if(m_sinks, [id](const Sink& s) { return s.id == id; }) > 0;
}

bool SinkDirectory::empty() const
{
    std::lock_guard lock(m_lock);
    return m_sinks.empty();
}

std::vector<std::string> SinkDirectory::descriptions() const
{
    std::lock_guard lock(m_lock);
    std::vector<std::string> out;
    for (const Sink& s : m_sinks)
        out.push_back(s.description);
    return out;
}

std::optional<std::string> SinkDirectory::nameOf(const std::string& description) const
{
    std::lock_guard lock(m_lock);
    for (const Sink& s : m_sinks)
        if (s.description == description) return s.name;
    return std::nullopt;
}

bool OutputBackend::renderPeriod(float* out, int frames)
{
    if (m_renderThread.load(std::memory_order_relaxed) == 0)
        m_renderThread.store(long(gettid()), std::memory_order_relaxed); // once per thread
    m_client.render(out, frames);
    if (m_client.silent())
        m_silentFrames += frames;
    else
        m_silentFrames = 0;
    return m_silentFrames >= m_stopAfterFrames;
}

RenderClient& OutputBackend::dummyClient()
{
    struct Silence final : RenderClient
    {
        void render(float* out, int frames) override
        {
            std::memset(out, 0, sizeof(float) * 2 * std::size_t(frames));
        }
        bool silent() const override { return true; }
    };
    static Silence silence;
    return silence;
}

std::unique_ptr<OutputBackend> chooseOutputBackend(RenderClient& client, const std::string& name)
{
    if (name == "pipewire") return std::make_unique<PipeWireOutput>(client);
    if (name == "pulseaudio" || name == "pulse") return std::make_unique<PulseOutput>(client);
    if (name == "jack") return std::make_unique<JackOutput>(client);
    if (name.rfind("sdl:", 0) == 0) {
        // SDL reads its driver from the environment when it initialises.
        setenv("SDL_AUDIODRIVER", name.substr(4).c_str(), 1);
        return std::make_unique<SdlOutput>(client);
    }
    if (name == "sdl") return std::make_unique<SdlOutput>(client);
    // An SDL driver the operator or a test names is taken as it is.
    const char* sdlDriver = std::getenv("SDL_AUDIODRIVER");
    if (sdlDriver && *sdlDriver) return std::make_unique<SdlOutput>(client);

    if (JackOutput::serverRuns()) return std::make_unique<JackOutput>(client);
    if (const std::optional<std::string> pulse = PulseOutput::probeServerName()) {
        if (pulse->find("PipeWire") != std::string::npos && PipeWireOutput::serverRuns())
            return std::make_unique<PipeWireOutput>(client);
        return std::make_unique<PulseOutput>(client);
    }
    if (PipeWireOutput::serverRuns()) return std::make_unique<PipeWireOutput>(client);
    return std::make_unique<SdlOutput>(client);
}

} // namespace ozv::audio
