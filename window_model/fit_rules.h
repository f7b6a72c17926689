// Where the window's controls go when they follow the window's size, and where the picture goes
// when it is drawn at a whole factor. Sizes in the window's pixels; the picture's place in device
// pixels, so that each of its pixels covers a whole square of the screen's pixels.
#pragma once

namespace vorlek {

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Box&, const Box&) = default;
};

// How much of a page's extra room a control takes: moves of its left and top edges, and growth
// of its width and height, each as a share of the extra width or height (0, 1/2, 1).
struct Anchors {
  double move_x = 0, move_y = 0, grow_width = 0, grow_height = 0;
};

// A control laid out at `fixed` on a page of `fixed_page` size, on a page of `page` size. A page
// smaller than the fixed one keeps the fixed layout: nothing shrinks below it.
Box Fitted(Box fixed, Anchors anchors, int fixed_page_width, int fixed_page_height, int page_width,
           int page_height);

constexpr int Picture_Width = 640, Picture_Height = 480;

// The picture drawn at `scale` times its size with its top left at (x, y), in an area's device
// pixels.
struct Picture_Place {
  int scale = 1;
  int x = 0, y = 0;
  friend bool operator==(const Picture_Place&, const Picture_Place&) = default;
};

// The largest whole factor at which the picture fits an area of that many device pixels, at
// least 1 (a smaller area cuts it); centred in the area, or at its top left.
Picture_Place Place_Picture(int area_width, int area_height, bool centred);

struct Picture_Point {
  int x = 0, y = 0;
  friend bool operator==(const Picture_Point&, const Picture_Point&) = default;
};

// The picture's pixel under a point at (x, y) device pixels of the area, which may be fractional:
// each picture pixel answers for its whole square, and points off the picture give positions
// beyond 0..639 and 0..479 (negative to the left and above).
Picture_Point Picture_Pixel_At(double x, double y, const Picture_Place& place);

}  // namespace vorlek
