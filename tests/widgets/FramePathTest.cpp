// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
// The picture window's two ways of drawing a cross-fade, the graphics card's and the raster
// thread's, each against the painter's reference frame. The GPU cases need an OpenGL context
// (a display with Mesa's software renderer will do) and are skipped without one.

#include "CrossFadeGl.h"
#include "CrossFadeSamples.h"
#include "Displays.h"
#include "ImageForm.h"
#include "IniStore.h"
#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPaintEvent>
#include <gtest/gtest.h>
#include <optional>

using namespace ozv;
using namespace ozv::test;

namespace {

struct OneDisplay : DisplaySource
{
    explicit OneDisplay(QSize s = QSize(64, 40)) : size(s) {}
    std::vector<DisplayInfo> displays() const override
    {
        const QRect r(QPoint(0, 0), size);
        return {DisplayInfo{r, r}};
    }
    QSize size;
};

// The paints a window gets, and whether the event loop turned after each: a call queued as a
// paint begins runs before the next paint only if it did.
class PaintLog : public QObject
{
public:
    std::vector<QRect> paints;
    std::vector<bool> turnedAfter; // by paint
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            paints.push_back(static_cast<QPaintEvent*>(e)->rect());
            turnedAfter.push_back(false);
            QMetaObject::invokeMethod(
                this,
                [this, n = paints.size()] {
                    if (paints.size() == n) turnedAfter[n - 1] = true;
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

// Which path the window takes, for one test.
class PicturePath
{
public:
    explicit PicturePath(const char* path) : m_old(qgetenv("OZV_PICTURES"))
    {
        qputenv("OZV_PICTURES", path);
    }
    ~PicturePath() { qputenv("OZV_PICTURES", m_old); }

private:
    QByteArray m_old;
};

bool haveOpenGl()
{
    QOpenGLContext context;
    return context.create();
}

// A fade from one letterboxed, partly translucent picture to another, checked while it runs
// and at its end.
void checkFramesOf(TImageForm& window, int tolerance)
{
    TempFolder folder;
    const QString a = folder.path(QStringLiteral("a.png")),
                  b = folder.path(QStringLiteral("b.png"));
    ASSERT_TRUE(crossFadeSample(false, window.pictureSize()).save(a));
    ASSERT_TRUE(crossFadeSample(true, window.pictureSize()).save(b));
    // Each picture is decoded in the background; the fade to b starts as soon as it is there,
    // from a on its way in: a fade between two pictures.
    for (const QString& picture : {a, b}) {
        window.LoadBitmap(picture);
        QElapsedTimer decoding;
        decoding.start();
        while (window.pending() && decoding.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_FALSE(window.pending()) << picture.toStdString();
    }
    int checkedMidway = 0;
    QElapsedTimer clock;
    clock.start();
    while (window.animating() && clock.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        window.presentPendingFrame();
        const double p = window.progress();
        if (p <= 0.05 || p >= 0.95) continue;
        ++checkedMidway;
        ASSERT_LE(largestDifference(window.presentedFrame(), window.currentFrame()), tolerance)
            << "at p = " << p;
    }
    EXPECT_GT(checkedMidway, 0);
    window.presentPendingFrame();
    EXPECT_LE(largestDifference(window.presentedFrame(), window.currentFrame()), tolerance);
    EXPECT_GT(window.framesPresented(), 2);
}

} // namespace

TEST(FramePaths, TheRasterThreadPresentsTheReferenceFrame)
{
    PicturePath path("raster");
    IniStore settings;
    OneDisplay display;
    TImageForm window(settings, display, -1, QPoint(-1000, -1000), nullptr);
    ASSERT_FALSE(window.onGpu());
    checkFramesOf(window, 3);
}

TEST(FramePaths, ALargeFrameReachesTheWindowInBandsWithTheEventLoopTurningBetween)
{
    // A 4K frame's copy takes milliseconds of the GUI thread, which the keys that start sounds
    // would wait for: the raster path hands it over a band at a time.
    PicturePath path("raster");
    IniStore settings;
    OneDisplay display(QSize(2560, 1440));
    TImageForm window(settings, display, -1, QPoint(-1000, -1000), nullptr);
    ASSERT_FALSE(window.onGpu());
    TempFolder folder;
    const QString a = folder.path(QStringLiteral("a.png"));
    ASSERT_TRUE(crossFadeSample(false, window.pictureSize()).save(a));
    PaintLog log;
    window.installEventFilter(&log);
    window.LoadBitmap(a); // a fade from black
    // The bands of one frame: four paints, top to bottom, covering the window between them.
    const int h = window.height();
    auto bandsAt = [&](std::size_t i) {
        for (int k = 0; k < 4; ++k)
            if (i + std::size_t(k) >= log.paints.size() ||
                log.paints[i + std::size_t(k)] !=
                    QRect(0, h * k / 4, window.width(), h * (k + 1) / 4 - h * k / 4))
                return false;
        return true;
    };
    std::optional<std::size_t> first;
    QElapsedTimer clock;
    clock.start();
    while (!first && clock.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        for (std::size_t i = 0; i < log.paints.size() && !first; ++i)
            if (bandsAt(i)) first = i;
    }
    ASSERT_TRUE(first.has_value()) << log.paints.size() << " paints, none banded";
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_TRUE(log.turnedAfter[*first + k]) << "band " << k;
    EXPECT_GT(window.framesPresented(), 0);
    window.removeEventFilter(&log);
    // A paint of the whole window still presents the newest frame whole.
    window.presentPendingFrame();
    EXPECT_LE(largestDifference(window.presentedFrame(), window.currentFrame()), 3);
}

TEST(FramePaths, TheGraphicsCardPresentsTheReferenceFrame)
{
    if (!haveOpenGl()) GTEST_SKIP() << "no OpenGL context on this platform";
    PicturePath path("gpu");
    IniStore settings;
    OneDisplay display;
    TImageForm window(settings, display, -1, QPoint(-1000, -1000), nullptr);
    if (!window.onGpu()) GTEST_SKIP() << "this platform shows no OpenGL widgets";
    checkFramesOf(window, 3);
}

TEST(FramePaths, TheShaderFollowsTheRuleForEveryProgress)
{
    if (!haveOpenGl()) GTEST_SKIP() << "no OpenGL context on this platform";
    QOpenGLContext context;
    ASSERT_TRUE(context.create());
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    ASSERT_TRUE(context.makeCurrent(&surface));
    const QImage start = crossFadeSample(false), target = crossFadeSample(true);
    const QSize size = start.size();
    QOpenGLFramebufferObject fbo(size);
    ASSERT_TRUE(fbo.bind());
    context.functions()->glViewport(0, 0, size.width(), size.height());
    TCrossFadeGl gl;
    ASSERT_TRUE(gl.valid());
    const std::pair<QImage, QImage> pairs[] = {
        {start, target}, {QImage(), target}, {start, QImage()}};
    for (const auto& [from, to] : pairs)
        for (double p : {-0.1, 0.0, 0.3, 0.5, 0.77, 1.0, 1.2}) {
            gl.render(from, to, p);
            EXPECT_LE(largestDifference(fbo.toImage(), referenceCrossFade(from, to, p, size)), 3)
                << "p = " << p << (from.isNull() ? ", from black" : "")
                << (to.isNull() ? ", to black" : "");
        }
    fbo.release();
    context.doneCurrent();
}
