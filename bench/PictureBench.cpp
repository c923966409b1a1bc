// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
// Pictures: thumbnails of 200 photographs, a cross-fade frame, showing a prefetched picture, and
// the memory of a list of 1,000 picture buttons.

#include "AudioEngine.h"
#include "BenchSupport.h"
#include "CrossFade.h"
#include "Displays.h"
#include "ImageForm.h"
#include "IniStore.h"
#include "MainForm.h"
#include "MediaFixtures.h"
#include "PictureBoard.h"
#include "PictureButton.h"
#include "PicturePanel.h"
#include "Thumbnail.h"
#include "ThumbnailLoader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTimer>
#include <benchmark/benchmark.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

using namespace ozv;

namespace {

QString photo()
{
    static const QString path = [] {
        const QString p = bench::scratch(QStringLiteral("photos")) + QStringLiteral("/photo.jpg");
        // Like a photograph: smooth light, shapes with texture and a little sensor noise; the
        // file comes out at the size of a 12-megapixel camera JPEG (a few MiB at quality 90).
        QImage image(4000, 3000, QImage::Format_RGB32);
        quint32 seed = 12345;
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = int(seed >> 28) - 8;
                const double texture =
                    40 * std::sin(x / 7.0 + 3 * std::sin(y / 31.0)) * std::cos(y / 11.0);
                const bool ground = y > 1800 + 400 * std::sin(x / 500.0);
                const int r = int(ground ? 70 + texture : 120 + x * 100 / 4000) + noise;
                const int g = int(ground ? 110 + texture * 0.8 : 160 + y * 60 / 3000) + noise;
                const int b = int(ground ? 50 + texture * 0.5 : 230 - y * 40 / 3000) + noise;
                line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
            }
        }
        image.save(p, "JPG", 90);
        return p;
    }();
    return path;
}

QStringList photos(int count)
{
    QStringList out;
    const QString dir = bench::scratch(QStringLiteral("photos200"));
    for (int i = 0; i < count; ++i) {
        const QString p = dir + QStringLiteral("/%1.jpg").arg(i);
        if (!QFile::exists(p)) QFile::copy(photo(), p);
        out << p;
    }
    return out;
}

struct OneDisplay : DisplaySource
{
    QRect bounds;
    std::vector<DisplayInfo> displays() const override { return {DisplayInfo{bounds, bounds}}; }
};

} // namespace

// 200 thumbnails: one full decode and smooth scale at a time (the straightforward way) against
// the thumbnail loader of the picture list (reduced-size decoding on its pool, applied to the
// buttons).
// The picture board's part: each thumbnail into its button, as the board does.
static void loadInto(TThumbnailLoader& loader, const std::vector<TPictureButton*>& buttons)
{
    QObject::connect(&loader, &TThumbnailLoader::decoded, &loader,
                     [&buttons](quint64 id, const QImage& thumbnail) {
                         if (!thumbnail.isNull()) buttons[id]->Image()->setImage(thumbnail);
                     });
    for (std::size_t i = 0; i < buttons.size(); ++i)
        loader.load(i, buttons[i]->TagString, buttons[i]->Image()->size());
}

static void BM_Thumbnails200Photos(benchmark::State& state)
{
    const QStringList files = photos(200);
    double baselineMs = 0, oursMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (const QString& f : files) {
            QImage full(f);
            const QSize size = thumbnailSize(full.size(), QSize(96, 52));
            benchmark::DoNotOptimize(
                full.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
        baselineMs += double(t.nsecsElapsed()) / 1e6;
        t.restart();
        {
            std::atomic<int> counter{0};
            QWidget holder;
            TThumbnailLoader loader(counter);
            std::vector<TPictureButton*> buttons;
            for (const QString& f : files)
                buttons.push_back(new TPictureButton(f, QStringLiteral("x"), &holder));
            loadInto(loader, buttons);
            while (counter.load() > 0) {
                loader.waitForDone();
                QApplication::processEvents();
            }
        }
        oursMs += double(t.nsecsElapsed()) / 1e6;
    }
    const double n = double(state.iterations());
    state.counters["baseline_ms"] = baselineMs / n;
    state.counters["ours_ms"] = oursMs / n;
    state.counters["speedup"] = baselineMs / oursMs; // target >= 8
    state.counters["photo_MiB"] = double(QFileInfo(files[0]).size()) / (1 << 20);
}
BENCHMARK(BM_Thumbnails200Photos)->Iterations(1)->Unit(benchmark::kMillisecond);

// A folder change while 200 thumbnails of photographs are still pending, and a close then: the
// new folder's first thumbnail and the closed window, against one thumbnail decode alone (the
// most a decode already under way can make them wait). Targets: first thumbnail within 100 ms,
// the window closed within 300 ms of the request.
static void BM_FolderChangeWithThumbnailsPending(benchmark::State& state)
{
    const QStringList files = photos(200);
    const QString busy = QFileInfo(files[0]).path();
    const QString next = bench::scratch(QStringLiteral("next-folder"));
    fixtures::writePicture(next + QStringLiteral("/1 small.png"), QSize(320, 200), Qt::darkCyan,
                           QStringLiteral("next"));
    struct TwoDisplays : DisplaySource
    {
        std::vector<DisplayInfo> displays() const override
        {
            return {DisplayInfo{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800)},
                    DisplayInfo{QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1080)}};
        }
    } twoDisplays;
    audio::AudioEngine engine(audio::AudioEngine::Mode::Offline);
    double firstMs = 0, closeMs = 0, oneDecodeMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(decodeThumbnail(files[0], kThumbnailBox));
        oneDecodeMs += double(t.nsecsElapsed()) / 1e6;

        TMainForm form(engine, twoDisplays,
                       bench::scratch(QStringLiteral("fc")) + QStringLiteral("/Settings.ini"),
                       busy);
        form.show();
        QApplication::processEvents();
        t.restart();
        form.UpdateSoundButtons(next);
        form.UpdateImageList(next);
        auto firstThumbnail = [&] {
            for (int i = 0; i < form.PanelImages->ImagesFlowLayout->childCount(); ++i)
                if (auto* b = qobject_cast<TPictureButton*>(
                        form.PanelImages->ImagesFlowLayout->childAt(i)))
                    if (b->isEnabled()) return true;
            return false;
        };
        while (!firstThumbnail() && t.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        firstMs += double(t.nsecsElapsed()) / 1e6;

        form.UpdateImageList(busy);
        t.restart();
        form.close();
        while (form.isVisible() && t.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        closeMs += double(t.nsecsElapsed()) / 1e6;
        form.pictures().loader().waitForDone();
    }
    const double n = double(state.iterations());
    state.counters["first_thumbnail_ms"] = firstMs / n; // target < 100
    state.counters["close_ms"] = closeMs / n;           // target < 300
    state.counters["baseline_one_decode_ms"] = oneDecodeMs / n;
}
BENCHMARK(BM_FolderChangeWithThumbnailsPending)->Iterations(3)->Unit(benchmark::kMillisecond);

// The memory traffic of a frame without its arithmetic: both pictures read and the frame streamed
// out, as the compose does. What the compose takes beyond this is its arithmetic.
#if defined(__x86_64__)
__attribute__((target("avx2"))) static void readTwoStreamOne(const QImage& a, const QImage& b,
                                                             QImage& out)
{
    const auto* s = reinterpret_cast<const __m256i*>(a.constBits());
    const auto* t = reinterpret_cast<const __m256i*>(b.constBits());
    auto* o = reinterpret_cast<__m256i*>(out.bits());
    // `out` is the compose's own frame: its lines are aligned for streamed stores.
    const qsizetype n = std::min({a.sizeInBytes(), b.sizeInBytes(), out.sizeInBytes()}) / 32;
    for (qsizetype i = 0; i < n; ++i)
        _mm256_stream_si256(o + i,
                            _mm256_or_si256(_mm256_loadu_si256(s + i), _mm256_loadu_si256(t + i)));
    _mm_sfence();
}
#endif

// Composing one cross-fade frame at the window's size: in one pass over both pictures (ours),
// against the painter's three passes (black, start, target; the old way), all against filling
// the frame once, and against the bare traffic of reading two frames and streaming one out.
// Target: ours at most 3x the fill.
static void BM_CrossFadeFrame(benchmark::State& state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    QImage start(size, QImage::Format_ARGB32_Premultiplied), target(start), frame(start), out;
    start.fill(QColor(200, 40, 40));
    target.fill(QColor(20, 60, 200));
    struct Way
    {
        const char* name;
        std::function<void()> frame;
        std::vector<double> ms;
    };
    std::vector<Way> ways;
    ways.push_back({"fill", [&] { frame.fill(Qt::black); }, {}});
    ways.push_back({"painter",
                    [&] {
                        QPainter p(&frame);
                        p.fillRect(frame.rect(), Qt::black);
                        drawCrossFade(p, frame.rect(), start, target, 0.37);
                    },
                    {}});
    ways.push_back({"ours", [&] { composeCrossFade(start, target, 0.37, size, out); }, {}});
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        ways.push_back({"traffic", [&] { readTwoStreamOne(start, target, out); }, {}});
#endif
    // A fade draws frame after frame from the same two pictures into frames it reuses: each way
    // is timed as such a run, a few frames in a row, after one frame that meets the caches (and,
    // the first time, the page faults of fresh memory) as the way before it left them. The ways
    // take turns in a rotating order, so that none always follows the same one, and each is
    // judged by its median run.
    constexpr int kFrames = 4;
    std::size_t turn = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < ways.size(); ++i) {
            Way& way = ways[(turn + i) % ways.size()];
            way.frame();
            const auto t0 = std::chrono::steady_clock::now();
            for (int f = 0; f < kFrames; ++f)
                way.frame();
            way.ms.push_back(double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now() - t0)
                                        .count()) /
                             1e6 / kFrames);
        }
        ++turn;
        benchmark::DoNotOptimize(out.constBits());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double fillMs = median(ways[0].ms); // the first way is the fill
    state.counters["fill_ms"] = fillMs;
    for (std::size_t i = 1; i < ways.size(); ++i) {
        const double ms = median(ways[i].ms);
        state.counters[std::string(ways[i].name) + "_ms"] = ms;
        state.counters[std::string(ways[i].name) + "_per_fill"] = ms / fillMs; // ours: <= 3
    }
    state.counters["vector_width"] = int(crossFadeVectorWidth()); // 0 scalar, 1 SSE2, 2 AVX2
}
BENCHMARK(BM_CrossFadeFrame)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

// Frames the picture window puts on screen during one 1 s cross-fade between two pictures at
// the display's size (the raster path: composed on its thread, presented on the GUI thread).
// Targets: at least 55 frames at 1920x1080 and 45 at 3840x2160. With QT_QPA_PLATFORM=xcb and a
// DISPLAY, on a real X server. The baseline is the most the animation clock asks for.
static void BM_CrossFadeFramesPresented(benchmark::State& state)
{
    qputenv("OZV_PICTURES", "raster");
    const QSize size(int(state.range(0)), int(state.range(1)));
    const QString dir = bench::scratch(QStringLiteral("fade%1").arg(size.width()));
    const QString a = dir + QStringLiteral("/a.png"), b = dir + QStringLiteral("/b.png");
    fixtures::writePicture(a, size, Qt::darkRed, QStringLiteral("A"));
    fixtures::writePicture(b, size, Qt::darkBlue, QStringLiteral("B"));
    IniStore settings;
    OneDisplay display;
    display.bounds = QRect(QPoint(0, 0), size);
    TImageForm window(settings, display, -1, QPoint(-10000, -10000), nullptr);
    window.show();
    double frames = 0, asked = 0, cpuMs = 0;
    for (auto _ : state) {
        // The event loop waits as the program's does (no polling that would eat the GUI
        // thread), looking every 10 ms whether the fade is over.
        auto waitForFade = [&window] {
            QEventLoop loop;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                if (!window.pending() && !window.animating()) loop.quit();
            });
            poll.start(10);
            loop.exec();
        };
        window.LoadBitmap(a);
        waitForFade();
        window.presentPendingFrame();
        const int before = window.framesPresented();
        const auto cpu0 = std::clock();
        window.LoadBitmap(b);
        QElapsedTimer t;
        t.start();
        waitForFade();
        QApplication::processEvents();
        cpuMs += double(std::clock() - cpu0) * 1000.0 / CLOCKS_PER_SEC;
        frames += window.framesPresented() - before;
        asked += double(t.elapsed()) * 60.0 / 1000.0; // the animation clock's 60 per second
    }
    window.hide();
    qunsetenv("OZV_PICTURES");
    const double n = double(state.iterations());
    state.counters["frames"] = frames / n;
    state.counters["clock_frames"] = asked / n;
    state.counters["cpu_ms_per_fade"] = cpuMs / n; // every thread of the process
}
BENCHMARK(BM_CrossFadeFramesPresented)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// From LoadBitmap to the first frame of the fade for a 12-megapixel JPEG: prefetched (the
// neighbour of the shown picture) against decoded when chosen.
static void BM_ShowPicture12MP(benchmark::State& state)
{
    const bool prefetched = state.range(0) == 1;
    const QString path = photo();
    IniStore settings;
    OneDisplay display;
    display.bounds = QRect(0, 0, 1920, 1080);
    TImageForm window(settings, display, -1, QPoint(-10000, -10000), nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        window.LoadBitmap(QString()); // something else on screen
        if (prefetched) {
            window.cache().prefetch({path}, window.pictureSize());
            bool ready = false; // until it is prepared
            window.cache().whenReady(path, window.pictureSize(),
                                     [&ready](const QImage&, const QString&) { ready = true; });
            while (!ready)
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            window.cache().prefetch({path}, window.pictureSize());
        } else {
            window.cache().prefetch({}, window.pictureSize());
        }
        state.ResumeTiming();
        window.LoadBitmap(path); // on screen once its first frame was drawn
        while (window.pending())
            QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    window.hide();
    state.SetLabel(prefetched ? "prefetched" : "decoded when chosen");
}
BENCHMARK(BM_ShowPicture12MP)->Arg(1)->Arg(0)->Iterations(10)->Unit(benchmark::kMillisecond);

// Resident memory of a list of 1,000 picture buttons of 12-megapixel photographs.
static void BM_PictureListMemory(benchmark::State& state)
{
    const QString dir = bench::scratch(QStringLiteral("photos1000"));
    QStringList files;
    for (int i = 0; i < 1000; ++i) {
        const QString p = dir + QStringLiteral("/%1.jpg").arg(i);
        if (!QFile::exists(p)) QFile::copy(photo(), p);
        files << p;
    }
    for (auto _ : state) {
        const long before = bench::residentKiB();
        std::atomic<int> counter{0};
        auto* holder = new QWidget;
        {
            TThumbnailLoader loader(counter);
            std::vector<TPictureButton*> buttons;
            for (const QString& f : files)
                buttons.push_back(new TPictureButton(f, QStringLiteral("x"), holder));
            loadInto(loader, buttons);
            while (counter.load() > 0) {
                loader.waitForDone();
                QApplication::processEvents();
            }
        }
        const long after = bench::residentKiB();
        state.counters["rss_KiB_per_button"] = double(after - before) / 1000;
        state.counters["full_picture_KiB"] = 4000.0 * 3000 * 4 / 1024;
        state.counters["thumbnail_KiB"] = 69.0 * 52 * 4 / 1024;
        delete holder;
    }
}
BENCHMARK(BM_PictureListMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
