// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
// A picture monitor whose display is scaled (QT_SCALE_FACTOR=2, as ctest's "widgets-scaled"
// runs these): the pictures are prepared and drawn at the display's own pixels.

#include "ImageForm.h"
#include "NowPlayingBand.h"
#include "PictureButton.h"
#include "PicturePanel.h"
#include "WidgetFixture.h"

#include <QApplication>
#include <QTest>

using namespace ozv;
using namespace ozv::test;

namespace {
using ozv::test::S;
} // namespace

using ScaledDisplay = WidgetTest;

TEST_F(ScaledDisplay, APictureOfOnePixelLinesStaysSharp)
{
    const double dpr = qApp->devicePixelRatio();
    if (dpr < 1.5) GTEST_SKIP() << "run with QT_SCALE_FACTOR=2 (ctest: widgets-scaled)";
    // Lines one display pixel wide, the size of the projector in its own pixels.
    const QSize physical = (QSizeF(twoDisplays()[1].bounds.size()) * dpr).toSize();
    const QString lines = show.prepare(S("1 Obrazy/01 Lines.png"));
    {
        QImage image(physical, QImage::Format_RGB32);
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                image.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        ASSERT_TRUE(image.save(lines, "PNG"));
    }
    open();
    loadThumbnails();
    TPictureButton* button = nullptr;
    for (int i = 0; i < form->PanelImages->ImagesFlowLayout->childCount() && !button; ++i)
        button = qobject_cast<TPictureButton*>(form->PanelImages->ImagesFlowLayout->childAt(i));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    waitForPicture();
    TImageForm* window = form->imageForm();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->pictureSize(), physical);
    const QImage shown = window->targetPicture();
    ASSERT_EQ(shown.size(), physical);
    // Every line kept: not averaged to grey by a half-size picture doubled.
    for (int x = 600; x < 610; ++x)
        EXPECT_EQ(qGray(shown.pixel(x, 500)), x % 2 ? 255 : 0) << x;
    EXPECT_EQ(form->nowPlaying().stageText(),
              QStringLiteral("Monitor 1\n%1 × %2").arg(physical.width()).arg(physical.height()));
}
