// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "LoudnessMatch.h"

#include "Levels.h"
#include "LoudnessMeter.h"
#include "MediaPlayer.h"
#include "SoundBoard.h"
#include "ThreadRole.h"

#include <QFileInfo>
#include <cmath>
#include <cstdio>

namespace ozv {

TLoudnessMatch::TLoudnessMatch(TSoundBoard& sounds, std::shared_ptr<LoudnessCache> cache,
                               QObject* parent)
    : QObject(parent), m_sounds(sounds), m_cache(std::move(cache)), m_mailbox(this),
      // One file at a time, in the background; one that hangs is left and the next goes on.
      m_pool(BlockingPool::Options{.parallel = 1,
                                   .stuckAfter = std::chrono::seconds(10),
                                   .maxThreads = 4,
                                   .background = true,
                                   .name = "ozv-loudness"}),
      m_cancel(std::make_shared<std::atomic<bool>>(false))
{
    connect(&m_sounds, &TSoundBoard::rebuilt, this, [this] {
        // The old board's files are of no use any more.
        m_cancel->store(true);
        m_cancel = std::make_shared<std::atomic<bool>>(false);
        m_pool.clear();
        m_queued.clear();
        m_batch = 0;
    });
}

TLoudnessMatch::~TLoudnessMatch()
{
    m_cancel->store(true);
    m_pool.shutdown(std::chrono::milliseconds(200));
}

void TLoudnessMatch::analyse()
{
    OZV_GUI_THREAD_ONLY();
    int added = 0;
    for (TSoundButton* button : m_sounds.buttons()) {
        const QString path = button->TagString;
        if (m_figures.contains(path)) {
            apply(button);
            continue;
        }
        if (m_queued.contains(path)) continue; // asked again before its figures came
        m_queued.insert(path);
        ++added;
        m_pool.submit([this, path, bytes = button->MediaPlayer()->memory(), cache = m_cache,
                       cancel = m_cancel, mail = m_mailbox.sender()] {
            if (cancel->load()) return;
            const QFileInfo info(path);
            const qint64 size = info.size(), modified = info.lastModified().toMSecsSinceEpoch();
            std::optional<LoudnessEntry> entry = cache->find(path, size, modified);
            if (!entry) {
                if (const auto f = audio::measureLoudness(path, bytes, cancel.get())) {
                    entry = LoudnessEntry{size, modified, f->integratedLufs, f->truePeakDb};
                    cache->insert(path, *entry);
                } else if (cancel->load()) {
                    return;
                }
            }
            // The mailbox is this object's: a call posted after it is gone is dropped.
            mail.post([this, path, entry, cancel] { take(path, entry, cancel == m_cancel); });
        });
    }
    if (added > 0) {
        // Said on stderr, for the show's log (and the benchmarks).
        std::fprintf(stderr, "ozvenka: Hlasitost: měří se %d zvuků\n", pending());
        if (m_batch == 0) m_since.start();
        m_batch += added;
    }
    // The cache is written once the files queued before are through.
    m_pool.submit([cache = m_cache] { cache->save(); }, 1);
}

void TLoudnessMatch::take(const QString& path, std::optional<LoudnessEntry> entry, bool current)
{
    if (current) {
        m_queued.remove(path);
        if (m_queued.isEmpty() && m_batch > 0) {
            std::fprintf(stderr, "ozvenka: Hlasitost změřena u %d zvuků za %.1f s\n", m_batch,
                         double(m_since.elapsed()) / 1000.0);
            m_batch = 0;
        }
    }
    if (entry) m_figures.insert(path, *entry);
    for (TSoundButton* button : m_sounds.buttons())
        if (button->TagString == path) apply(button);
    emit measured(path);
}

void TLoudnessMatch::apply(TSoundButton* button) const
{
    const auto it = m_figures.constFind(button->TagString);
    if (it == m_figures.cend()) return;
    button->setLoudnessText(loudnessText(it->integratedLufs, it->truePeakDb));
    const double gainDb =
        m_enabled ? matchedGainDb(it->integratedLufs, it->truePeakDb, m_target) : 0.0;
    button->MediaPlayer()->setTrim(float(std::pow(10.0, gainDb / 20.0)));
}

void TLoudnessMatch::setEnabled(bool on)
{
    m_enabled = on;
    for (TSoundButton* button : m_sounds.buttons())
        apply(button);
}

void TLoudnessMatch::setTarget(double lufs)
{
    m_target = std::isfinite(lufs) ? std::clamp(lufs, -60.0, 0.0) : -23.0;
    if (m_enabled) setEnabled(true);
}

std::optional<LoudnessEntry> TLoudnessMatch::figuresOf(const QString& path) const
{
    const auto it = m_figures.constFind(path);
    return it == m_figures.cend() ? std::nullopt : std::optional(*it);
}

} // namespace ozv
