// Controls that follow the page's size, and the picture at whole factors.
#include "window_model/fit_rules.h"

#include <gtest/gtest.h>

namespace {

using vorlek::Anchors;
using vorlek::Box;
using vorlek::Picture_Place;
using vorlek::Picture_Point;

// Each anchor is the share of the extra room, beyond the 731 by 570 page, that goes to the left,
// top, width and height in turn. The two directions are worked out separately and missing room
// counts as none: at 800x400 the width gains 69 (688 to 757) while the height stays 450. Fractions
// are dropped, so half of 301 moves the box by 150, from 10 to 160.
TEST(Fit_Rules, ControlsTakeTheirShareOfTheExtraRoom) {
  const Box editor{10, 10, 688, 450};
  struct Case {
    const char* what;
    Anchors anchors;
    int page_width, page_height;
    Box expected;
  } cases[] = {
      {"the fixed page keeps the fixed place", {0, 0, 1, 1}, 731, 570, editor},
      {"a smaller page too", {1, 1, 1, 1}, 500, 300, editor},
      {"grows both ways", {0, 0, 1, 1}, 1031, 770, {10, 10, 988, 650}},
      {"moves down only", {0, 1, 0, 0}, 1031, 770, {10, 210, 688, 450}},
      {"moves half the width", {0.5, 1, 0, 0}, 1032, 570, {160, 10, 688, 450}},
      {"an odd room is taken down", {0.5, 0, 0, 0}, 732, 570, {10, 10, 688, 450}},
      {"wider only", {0, 0, 1, 1}, 800, 400, {10, 10, 757, 450}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vorlek::Fitted(editor, c.anchors, 731, 570, c.page_width, c.page_height), c.expected)
        << c.what;
}

// The factor is the smaller of width / 640 and height / 480 in whole numbers, but at least 1, so
// 1280x959 stays at 1. Centring halves the room left over, rounded down: 1921x1081 at 2x leaves
// 641 and 121, giving 320 and 60. A page smaller than the picture gets offset 0, not a negative
// one.
TEST(Fit_Rules, PictureAtTheLargestWholeFactorThatFits) {
  struct Case {
    int width, height;
    bool centred;
    Picture_Place expected;
  } cases[] = {
      {640, 480, false, {1, 0, 0}},     {1279, 960, false, {1, 0, 0}},
      {1280, 959, false, {1, 0, 0}},    {1280, 960, false, {2, 0, 0}},
      {2000, 1000, false, {2, 0, 0}},   {1920, 1440, false, {3, 0, 0}},
      {100, 100, false, {1, 0, 0}},     {100, 100, true, {1, 0, 0}},
      {1920, 1080, true, {2, 320, 60}}, {1921, 1081, true, {2, 320, 60}},
      {641, 480, true, {1, 0, 0}},      {2560, 1440, true, {3, 320, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vorlek::Place_Picture(c.width, c.height, c.centred), c.expected)
        << c.width << "x" << c.height << (c.centred ? " centred" : "");
}

TEST(Fit_Rules, EveryScreenPixelOfAPicturePixelGivesThatPixel) {
  // At 3x, centred at (320, 60): picture pixel (100, 50) covers device pixels 620..622 and
  // 210..212, wherever in them the pointer is.
  const Picture_Place place{3, 320, 60};
  for (double dx : {0.0, 1.0, 2.0, 2.99})
    for (double dy : {0.0, 1.5, 2.99})
      EXPECT_EQ(vorlek::Picture_Pixel_At(620 + dx, 210 + dy, place), (Picture_Point{100, 50}))
          << dx << "," << dy;
  // One device pixel beyond the block both ways: (623 - 320) / 3 = 101 and (213 - 60) / 3 = 51.
  EXPECT_EQ(vorlek::Picture_Pixel_At(623, 213, place), (Picture_Point{101, 51}));
  // The corners, and off the picture: positions beyond it, never clamped.
  EXPECT_EQ(vorlek::Picture_Pixel_At(320, 60, place), (Picture_Point{0, 0}));
  EXPECT_EQ(vorlek::Picture_Pixel_At(320 + 1919.5, 60 + 1439.5, place), (Picture_Point{639, 479}));
  // Division has to round down, not toward zero: (319.5 - 320) / 3 is about -0.17 and must give
  // -1, because 0 would place a point left of the picture in its first column.
  EXPECT_EQ(vorlek::Picture_Pixel_At(319.5, 59, place), (Picture_Point{-1, -1}));
  EXPECT_EQ(vorlek::Picture_Pixel_At(317, 0, place), (Picture_Point{-1, -20}));
  EXPECT_EQ(vorlek::Picture_Pixel_At(320 + 1920, 60, place), (Picture_Point{640, 0}));
  // At 1x the device pixel is the picture's.
  EXPECT_EQ(vorlek::Picture_Pixel_At(100.7, 50.2, {1, 0, 0}), (Picture_Point{100, 50}));
  EXPECT_EQ(vorlek::Picture_Pixel_At(-0.5, 0, {1, 0, 0}), (Picture_Point{-1, 0}));
}

}  // namespace
