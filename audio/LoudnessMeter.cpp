// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "LoudnessMeter.h"

#include <cmath>
#include <ebur128.h>
#include <memory>
#include <vector>

namespace ozv::audio {

std::optional<LoudnessFigures> measureLoudness(const QString& path,
                                               std::shared_ptr<const FileBytes> bytes,
                                               const std::atomic<bool>* cancel)
{
    Decoder decoder;
    if (!decoder.open(path, std::move(bytes))) return std::nullopt;
    // The meter runs at the mixer's rate and channel count with both integrated and true-peak
    // modes; the custom deleter is needed because ebur128_destroy takes the address of the
    // pointer.
    const std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> state(
        ebur128_init(kMixChannels, kMixRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK),
        [](ebur128_state* s) { ebur128_destroy(&s); });
    if (!state) return std::nullopt;
    constexpr std::int64_t kChunk = 8192;
    // Interleaved buffer for one read: kChunk frames of kMixChannels floats each.
    std::vector<float> chunk(std::size_t(kChunk * kMixChannels));
    for (;;) {
        // Cancellation is looked at once per chunk, so it takes hold after at most one more read.
        if (cancel && cancel->load(std::memory_order_relaxed)) return std::nullopt;
        const std::int64_t n = decoder.read(chunk.data(), kChunk);
        // Zero or less ends the loop; the failed() check below tells a decode error from the real
        // end.
        if (n <= 0) break;
        if (ebur128_add_frames_float(state.get(), chunk.data(), std::size_t(n)) != EBUR128_SUCCESS)
            return std::nullopt;
    }
    if (decoder.failed()) return std::nullopt;
    LoudnessFigures figures;
    if (ebur128_loudness_global(state.get(), &figures.integratedLufs) != EBUR128_SUCCESS)
        return std::nullopt;
    double peak = 0;
    for (unsigned ch = 0; ch < kMixChannels; ++ch) {
        double p = 0;
        // A channel whose true peak cannot be read is skipped; if none can be, peak stays 0 and
        // the figure becomes -infinity.
        if (ebur128_true_peak(state.get(), ch, &p) == EBUR128_SUCCESS) peak = std::max(peak, p);
    }
    // Linear peak to decibels: a peak of 0.5 gives 20 × log10(0.5) ≈ -6.02 dBTP.
    figures.truePeakDb = peak > 0 ? 20.0 * std::log10(peak) : -INFINITY;
    return figures;
}

} // namespace ozv::audio
