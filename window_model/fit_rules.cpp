/*
 * Computes positions from sizes alone, keeping no state. Fitted adds shares of the spare room to a
 * fixed box. Place_Picture chooses a scale and offset, which Picture_Pixel_At undoes for a point.
 */
#include "window_model/fit_rules.h"

#include <algorithm>
#include <cmath>

namespace vorlek {

Box Fitted(Box fixed, Anchors anchors, int fixed_page_width, int fixed_page_height, int page_width,
           int page_height) {
  const int dw = std::max(0, page_width - fixed_page_width);
  const int dh = std::max(0, page_height - fixed_page_height);
  auto share = [](int room, double part) { return static_cast<int>(std::floor(room * part)); };
  return {fixed.x + share(dw, anchors.move_x), fixed.y + share(dh, anchors.move_y),
          fixed.width + share(dw, anchors.grow_width),
          fixed.height + share(dh, anchors.grow_height)};
}

Picture_Place Place_Picture(int area_width, int area_height, bool centred) {
  Picture_Place place;
  // The tighter side decides: 1500 by 1000 gives min(2, 2) = 2, and centring then leaves offsets
  // 110 and 20.
  place.scale = std::max(1, std::min(area_width / Picture_Width, area_height / Picture_Height));
  if (centred) {
    place.x = std::max(0, (area_width - Picture_Width * place.scale) / 2);
    place.y = std::max(0, (area_height - Picture_Height * place.scale) / 2);
  }
  return place;
}

Picture_Point Picture_Pixel_At(double x, double y, const Picture_Place& place) {
  const double s = place.scale;
  // A bare cast would round -0.5 to 0, inside the picture; floor gives -1.
  return {static_cast<int>(std::floor((x - place.x) / s)),
          static_cast<int>(std::floor((y - place.y) / s))};
}

}  // namespace vorlek
