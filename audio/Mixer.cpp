// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ozv::audio {

Mixer::Mixer() : m_queue(kCommandCapacity) {}

Mixer::~Mixer()
{
    MixerCommand c;
    while (m_queue.pop(c))
        delete c.playback;
    for (Voice& v : m_voices)
        if (v.active) delete v.playback;
    while (m_control.takeReturned())
        ;
    while (Playback* p = m_deferred) {
        m_deferred = p->nextDeferred;
        delete p;
    }
}

bool Mixer::Control::push(const MixerCommand& command)
{
    return m_mixer.m_queue.push(command);
}

std::unique_ptr<Playback> Mixer::Control::takeReturned()
{
    Playback* p = nullptr;
    return std::unique_ptr<Playback>(m_mixer.m_returns.pop(p) ? p : nullptr);
}

void Mixer::Control::setMasterGain(float gain)
{
    m_mixer.m_masterTarget.store(gain, std::memory_order_relaxed);
}

std::uint64_t Mixer::Control::deferredReturns() const
{
    return m_mixer.m_deferredCount.load(std::memory_order_relaxed);
}

std::uint64_t Mixer::Control::lateFrames() const
{
    return m_mixer.m_lateFrames.load(std::memory_order_relaxed);
}

void Mixer::handBack(Playback* playback)
{
    if (!playback) return;
    // In order: what waits goes first. A full queue (more starts were sent since the GUI thread
    // last took returns than the queue holds) keeps the playback here until there is room.
    flushDeferred();
    if (!m_deferred && m_returns.push(playback)) return;
    playback->nextDeferred = nullptr;
    if (m_deferredLast)
        m_deferredLast->nextDeferred = playback;
    else
        m_deferred = playback;
    m_deferredLast = playback;
    m_deferredCount.fetch_add(1, std::memory_order_relaxed);
}

void Mixer::flushDeferred()
{
    while (m_deferred && m_returns.push(m_deferred)) {
        m_deferred = m_deferred->nextDeferred;
        if (!m_deferred) m_deferredLast = nullptr;
    }
}

Mixer::Voice* Mixer::voiceOf(const PlayerShared* player)
{
    for (Voice& v : m_voices)
        if (v.active && v.player == player) return &v;
    return nullptr;
}

void Mixer::setTarget(Voice& v, float target, int rampFrames)
{
    v.target = target;
    v.rampLeft = std::max(1, rampFrames);
    v.step = (target - v.gain) / float(v.rampLeft);
}

void Mixer::finish(Voice& v)
{
    if (v.player) {
        v.player->position.store(v.pos, std::memory_order_relaxed);
        v.player->endedGeneration.store(v.generation, std::memory_order_release);
    }
    handBack(v.playback);
    v = Voice{};
}

void Mixer::apply(const MixerCommand& c)
{
    switch (c.type) {
    case MixerCommand::Start: {
        // A playback that is still sounding fades out as a detached tail while the new one starts.
        Voice* old = voiceOf(c.player);
        if (old) {
            old->player = nullptr;
            old->stopping = true;
            setTarget(*old, 0);
        }
        Voice* slot = nullptr;
        for (Voice& v : m_voices)
            if (!v.active) {
                slot = &v;
                break;
            }
        if (!slot) {
            c.player->endedGeneration.store(c.generation, std::memory_order_release);
            handBack(c.playback);
            return;
        }
        Voice& v = *slot;
        v = Voice{};
        v.active = true;
        v.player = c.player;
        v.playback = c.playback;
        v.source = c.playback->source.get();
        v.stream = c.playback->stream.get();
        v.pos = c.startFrame;
        v.headFrames = c.headFrames;
        v.generation = c.generation;
        v.gain = 0;
        v.fresh = !old;
        setTarget(v, c.gain, std::max(c.rampFrames, kRampFrames));
        // Without a stream the head holds the whole sound (the engine streams every other).
        if (!v.stream && v.headFrames > 0) v.passFrames = v.passEnd = v.headFrames;
        c.player->position.store(v.pos, std::memory_order_relaxed);
        c.player->loopFrames.store(v.passFrames, std::memory_order_relaxed);
        break;
    }
    case MixerCommand::Stop:
        if (Voice* v = voiceOf(c.player)) {
            v->player = nullptr;
            v->stopping = true;
            setTarget(*v, 0);
        }
        break;
    case MixerCommand::Gain:
        if (Voice* v = voiceOf(c.player)) {
            if (v->stopping) break; // fading out: the fade goes on to its end
            if (v->pausing || v->paused) {
                v->resumeGain = c.gain; // taken up again on resuming
                break;
            }
            // A fade-in under way keeps its pace to the new level.
            setTarget(*v, c.gain, std::max({c.rampFrames, v->rampLeft, kRampFrames}));
        }
        break;
    case MixerCommand::Pause:
        // A voice fading out to its end is left to end.
        if (Voice* v = voiceOf(c.player); v && !v->stopping && !v->pausing && !v->paused) {
            v->resumeGain = v->target;
            v->pausing = true;
            setTarget(*v, 0, kPauseRampFrames);
        }
        break;
    case MixerCommand::Resume:
        if (Voice* v = voiceOf(c.player); v && (v->pausing || v->paused)) {
            v->pausing = v->paused = false;
            setTarget(*v, v->resumeGain, kPauseRampFrames);
        }
        break;
    case MixerCommand::Fade:
        // The voice stays its player's, so the player sees it sound on and then end.
        if (Voice* v = voiceOf(c.player)) {
            v->stopping = true;
            setTarget(*v, 0, std::max(c.rampFrames, kRampFrames));
        }
        break;
    }
}

int Mixer::readVoice(Voice& v, std::int64_t at, float* dst, int count)
{
    const bool loop = v.playback->player->loop.load(std::memory_order_relaxed);
    if (!v.stream) {
        // The head holds the whole sound; a loop goes round it.
        if (v.passFrames <= 0) return -1;
        while (at >= v.passEnd) {
            if (!loop) return -1;
            v.passEnd += v.passFrames;
        }
        const std::int64_t inPass = at - (v.passEnd - v.passFrames);
        const int n = int(std::min<std::int64_t>(count, v.passEnd - at));
        std::memcpy(dst, v.source->head.get() + 2 * inPass, sizeof(float) * 2 * std::size_t(n));
        return n;
    }
    // The head first (the first pass only), then the streamed rest.
    if (at < v.headFrames) {
        const int n = int(std::min<std::int64_t>(count, v.headFrames - at));
        std::memcpy(dst, v.source->head.get() + 2 * at, sizeof(float) * 2 * std::size_t(n));
        return n;
    }
    if (at < v.stream->firstFrame()) return 0;
    // What the ring holds is looked at before its pass length: a ring holding frames of a next
    // pass has its length published already.
    std::int64_t n = std::min<std::int64_t>(count, v.stream->readable());
    if (v.passFrames == 0) {
        v.passFrames = v.stream->passFrames();
        v.passEnd = v.passFrames;
        if (v.passFrames > 0 && v.player)
            v.player->loopFrames.store(v.passFrames, std::memory_order_relaxed);
    }
    if (v.passFrames > 0) {
        // The ring of a looping sound goes on with the next pass; one that no longer loops ends
        // where its pass does, whatever the ring holds beyond.
        while (at >= v.passEnd) {
            if (!loop) return -1;
            v.passEnd += v.passFrames;
        }
        n = std::min(n, v.passEnd - at);
    }
    return int(v.stream->read(dst, n));
}

void Mixer::renderVoice(Voice& v, float* out, int frames)
{
    int done = 0;
    while (done < frames && v.active) {
        if (v.paused) {
            // Held in silence at its place; stopped or faded meanwhile, it ends now.
            if (v.stopping || !v.player) finish(v);
            return;
        }
        int chunk = std::min(frames - done, kScratchFrames);
        // A pause takes no frame past the end of its ramp: the next one is where it resumes.
        if (v.pausing) chunk = std::min(chunk, v.rampLeft);
        float* src = m_scratch.data();
        int got = 0;
        bool ended = false;
        while (got < chunk) {
            const int n = readVoice(v, v.pos + got, src + 2 * got, chunk - got);
            if (n < 0) ended = true;
            if (n <= 0) break;
            got += n;
        }
        if (got == 0) {
            const bool exhausted =
                ended || !v.stream || (v.stream->finished() && v.stream->readable() == 0);
            if (exhausted || v.stopping) {
                finish(v);
                return;
            }
            // The stream is late: hold the position and stay silent this round, counted.
            m_lateFrames.fetch_add(std::uint64_t(frames - done), std::memory_order_relaxed);
            if (v.player)
                v.player->lateFrames.fetch_add(std::uint64_t(frames - done),
                                               std::memory_order_relaxed);
            return;
        }
        float* o = out + 2 * done;
        for (int i = 0; i < got; ++i) {
            if (v.rampLeft > 0) // counted from the target: a long ramp does not drift
                v.gain = v.target - v.step * float(--v.rampLeft);
            o[2 * i] += src[2 * i] * v.gain;
            o[2 * i + 1] += src[2 * i + 1] * v.gain;
        }
        v.pos += got;
        done += got;
        if (v.stopping && v.rampLeft == 0) {
            finish(v);
            return;
        }
        if (v.pausing && v.rampLeft == 0) {
            v.pausing = false;
            v.paused = true;
        }
        if (ended) {
            finish(v);
            return;
        }
    }
}

void Mixer::takeCommands()
{
    MixerCommand c;
    while (m_queue.pop(c))
        apply(c);
}

namespace {
// Above the threshold the level bends over smoothly (the slope is 1 where it starts) towards
// the ceiling: transparent below it, never over the ceiling whatever comes in.
float limited(float level)
{
    constexpr float t = kLimiterThreshold, room = kLimiterCeiling - kLimiterThreshold;
    return t + room * std::tanh((level - t) / room);
}

// One sample through the limiter; the loudest level given out and whether anything came in
// over full scale are gathered for the meter.
float limitSample(float x, float& peak, bool& over)
{
    float level = std::fabs(x);
    if (level > kLimiterThreshold) {
        over = over || level > 1.0f;
        level = limited(level);
        x = std::copysign(level, x);
    }
    peak = std::max(peak, level);
    return x;
}
} // namespace

void Mixer::process(float* out, int frames)
{
    flushDeferred();
    takeCommands();
    std::memset(out, 0, sizeof(float) * 2 * std::size_t(frames));
    int sounding = 0;
    for (Voice& v : m_voices) {
        if (!v.active) continue;
        v.fresh = false;
        renderVoice(v, out, frames);
        if (v.active && v.player) v.player->position.store(v.pos, std::memory_order_relaxed);
        sounding += v.active && !v.paused;
    }
    m_sounding = sounding;
    master(out, frames);
}

bool Mixer::mixStartsInto(float* tail, int frames)
{
    if (frames <= 0 || frames > kMaxEarlyFrames) return false;
    flushDeferred();
    takeCommands();
    if (std::none_of(m_voices.begin(), m_voices.end(),
                     [](const Voice& v) { return v.active && v.fresh; }))
        return false;
    float* early = m_early.data();
    std::memset(early, 0, sizeof(float) * 2 * std::size_t(frames));
    int sounding = 0;
    for (Voice& v : m_voices) {
        if (!v.active) continue;
        if (v.fresh) {
            v.fresh = false;
            renderVoice(v, early, frames);
            if (v.active && v.player) v.player->position.store(v.pos, std::memory_order_relaxed);
        }
        sounding += v.active && !v.paused;
    }
    m_sounding = sounding;
    // What was given for these frames has been through the master already: the new sounds are
    // added at the master's level of now and the sum bent back under the ceiling as there.
    float peak = 0;
    bool over = false;
    for (int i = 0; i < 2 * frames; ++i) {
        const float add = early[i] != early[i] ? 0.0f : early[i] * m_master;
        tail[i] = limitSample(tail[i] + add, peak, over);
    }
    notePeak(peak, over);
    return true;
}

void Mixer::master(float* out, int frames)
{
    const float wanted = m_masterTarget.load(std::memory_order_relaxed);
    if (wanted != m_masterTo) {
        m_masterTo = wanted;
        m_masterLeft = kPauseRampFrames;
        m_masterStep = (wanted - m_master) / float(kPauseRampFrames);
    }
    float peak = 0;
    bool over = false;
    for (int f = 0; f < frames; ++f) {
        if (m_masterLeft > 0) {
            m_master += m_masterStep;
            if (--m_masterLeft == 0) m_master = m_masterTo;
        }
        for (int ch = 0; ch < 2; ++ch) {
            float x = out[2 * f + ch];
            // NaN cannot come from cleaned sources, but would be silenced here too.
            x = x != x ? 0.0f : x * m_master;
            out[2 * f + ch] = limitSample(x, peak, over);
        }
    }
    notePeak(peak, over);
}

void Mixer::notePeak(float peak, bool over)
{
    float before = m_peak.load(std::memory_order_relaxed);
    while (peak > before && !m_peak.compare_exchange_weak(before, peak, std::memory_order_relaxed))
        ;
    if (over) m_over.store(true, std::memory_order_relaxed);
}

Mixer::Meter Mixer::Control::takeMeter()
{
    return {m_mixer.m_peak.exchange(0, std::memory_order_relaxed),
            m_mixer.m_over.exchange(false, std::memory_order_relaxed)};
}

void Mixer::endAll()
{
    flushDeferred();
    takeCommands();
    for (Voice& v : m_voices)
        if (v.active) finish(v);
    m_sounding = 0;
}

int Mixer::activeVoices() const
{
    return int(
        std::count_if(m_voices.begin(), m_voices.end(), [](const Voice& v) { return v.active; }));
}

} // namespace ozv::audio
