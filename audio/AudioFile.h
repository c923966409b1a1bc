// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// Reading sound files (WAV, MP3 and whatever else libsndfile reads) as stereo float frames
// at the mixer's rate. Not for the audio callback: these do file I/O and allocate.

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ozv::audio {

constexpr int kMixRate = 48000;
constexpr int kMixChannels = 2;
constexpr std::int64_t kMediaTimeUnitsPerSecond = 10'000'000; // 100 ns

struct AudioInfo
{
    std::int64_t sourceFrames = 0;
    int sourceRate = 0;
    int channels = 0;
    /// The header's length may be wrong (MPEG without a Xing/Info header, or files joined
    /// together): the exact one is counted in the background (countSourceFrames).
    bool lengthIsEstimate = false;
    /// Length at the mixer's rate.
    std::int64_t mixFrames() const;
    /// Length in 100-ns units.
    std::int64_t duration() const;
};

/// What a reader of a show file tells the others while it reads (any thread may look): a
/// file on a stick or a share can stop answering or fail, and the operator is told so.
struct ReadWatch
{
    /// When the call into the file that is under way began (steady clock, ns), 0 outside one.
    std::atomic<std::int64_t> blockedSince{0};
    /// errno of the last open or read that failed; 0 once one succeeds again.
    std::atomic<int> error{0};
    /// Nanoseconds on the clock blockedSince is read against.
    static std::int64_t now();
};

/// A whole sound file read into memory: playback then touches the disk no more.
using FileBytes = std::vector<unsigned char>;
/// Reads the whole regular file at `path` (at most `maxBytes`; a larger one is not read);
/// null on failure, with the errno in `watch` and the reason in `reason`.
std::shared_ptr<const FileBytes> readWholeFile(const QString& path, std::int64_t maxBytes,
                                               ReadWatch* watch, QString* reason = nullptr);

/// Reads the header of a sound file. Fails (nullopt, with a reason) for a file that is
/// missing, not audio, damaged in its header, or has no channels. Any thread.
std::optional<AudioInfo> probeAudioFile(const QString& path, QString* reason = nullptr);
/// The file's size in bytes as probeAudioFile saw it.
struct ProbedFile
{
    AudioInfo info;
    std::int64_t bytes = 0;
};
std::optional<ProbedFile> probeSoundFile(const QString& path, QString* reason = nullptr);

/// The exact length in source frames of a file whose header may not say it (MPEG: counted
/// through the whole file, which takes a while for a long one); nullopt for formats whose
/// header is exact, or when the file cannot be read. Any thread.
std::optional<std::int64_t> countSourceFrames(const QString& path,
                                              std::shared_ptr<const FileBytes> bytes = {});

/// Decodes a file from its start as interleaved stereo float at kMixRate. One thread at a time.
class Decoder
{
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    /// Opens `path`, or decodes `bytes` when given (the file's content, read before); a
    /// `watch` is told of every call into the file (not needed for bytes in memory).
    bool open(const QString& path, std::shared_ptr<const FileBytes> bytes = {},
              ReadWatch* watch = nullptr);
    /// read() returned 0 because the file failed (its errno in the watch), not at its end.
    bool failed() const;
    const AudioInfo& info() const { return m_info; }
    /// Up to `frames` frames into `out` (2 floats per frame); 0 once the file is exhausted.
    std::int64_t read(float* out, std::int64_t frames);
    /// Right after open: moves on to output frame `frames` (seeking where the file allows),
    /// so that read() goes on from there as if everything before had been read; returns the
    /// frame reached (less at the end of the file).
    std::int64_t skip(std::int64_t frames);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    AudioInfo m_info;
};

} // namespace ozv::audio
