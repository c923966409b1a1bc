// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "SdlOutput.h"

#include "AudioFile.h"

#include <SDL.h>

namespace ozv::audio {

SdlOutput::SdlOutput(RenderClient& client) : OutputBackend(client)
{
    // The program handles SIGINT and SIGTERM itself; SDL must not swallow them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    m_ready = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

SdlOutput::~SdlOutput()
{
    close();
    if (m_ready) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::string SdlOutput::serverName() const
{
    const char* driver = m_ready ? SDL_GetCurrentAudioDriver() : nullptr;
    if (!driver) return "SDL";
    const std::string name = driver;
    return name == "alsa" ? "ALSA" : name;
}

bool SdlOutput::open(const std::string& device, OutputTiming timing)
{
    close();
    if (!m_ready) m_ready = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!m_ready) return false;
    SDL_AudioSpec want{};
    want.freq = kMixRate;
    want.format = AUDIO_F32SYS;
    want.channels = kMixChannels;
    want.samples = std::uint16_t(timing.periodFrames);
    want.callback = &SdlOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device really runs at.
    const SDL_AudioDeviceID dev =
        SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 0, &want, &have, 0);
    if (dev == 0) return false;
    m_device = dev;
    m_latencyMs = 1000.0 * have.samples / (have.freq > 0 ? have.freq : kMixRate);
    setRunning(true);
    SDL_PauseAudioDevice(dev, 0);
    return true;
}

void SdlOutput::close()
{
    if (m_device) {
        SDL_CloseAudioDevice(m_device); // waits for a running callback to return
        m_device = 0;
    }
    setRunning(false);
}

bool SdlOutput::lost() const
{
    return m_device && SDL_GetAudioDeviceStatus(m_device) == SDL_AUDIO_STOPPED;
}

std::vector<std::string> SdlOutput::devices() const
{
    std::vector<std::string> names;
    if (!m_ready) return names;
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i)
        if (const char* n = SDL_GetAudioDeviceName(i, 0)) names.emplace_back(n);
    return names;
}

void SdlOutput::callback(void* self, unsigned char* stream, int len)
{
    static_cast<SdlOutput*>(self)->renderPeriod(reinterpret_cast<float*>(stream),
                                                len / int(sizeof(float) * kMixChannels));
}

} // namespace ozv::audio
