/*
 * Decodes a GIF or WebP animation held in memory into whole-canvas frames with their delays. The
 * GIF path draws each sub-image onto one canvas that lives through the loop and stores a copy per
 * frame, while the WebP path receives canvases already composed by libwebp and turns end times
 * into delays. Both append to `frames` without clearing it, so frames decoded before a failure
 * stay there.
 */
#include "tests/support/animation_decode.h"

#include <gif_lib.h>
#include <webp/demux.h>

#include <cstring>

namespace kvelta::test {

namespace {

struct Reader {
  const std::string& bytes;
  size_t at = 0;
};

// giflib's input callback. The count is cut to what remains: with 10 bytes left, a request for 16
// returns 10 and the next returns 0, which giflib takes as the end of the data.
int Read(GifFileType* gif, GifByteType* out, int size) {
  auto* r = static_cast<Reader*>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(size), r->bytes.size() - r->at);
  std::memcpy(out, r->bytes.data() + r->at, n);
  r->at += n;
  return static_cast<int>(n);
}

}  // namespace

bool Decode_Gif(const std::string& bytes, std::vector<Shown_Frame>& frames, std::string& error) {
  Reader reader{bytes};
  int code = 0;
  GifFileType* gif = DGifOpen(&reader, Read, &code);
  if (!gif) {
    error = GifErrorString(code);
    return false;
  }
  if (DGifSlurp(gif) != GIF_OK || gif->SWidth != 640 || gif->SHeight != 480) {
    error = gif->Error ? GifErrorString(gif->Error) : "not 640 x 480";
    DGifCloseFile(gif, &code);
    return false;
  }
  std::vector<uint32_t> canvas(640 * 480, 0);
  bool ok = true;
  for (int i = 0; i < gif->ImageCount && ok; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    GraphicsControlBlock gcb{};
    DGifSavedExtensionToGCB(gif, i, &gcb);
    // Plain overwriting shows the right picture only if earlier frames stay in place and no index
    // is transparent. A frame without a graphics control block has unspecified disposal, so it is
    // refused too.
    if (!map || d.Left + d.Width > 640 || d.Top + d.Height > 480 ||
        gcb.DisposalMode != DISPOSE_DO_NOT || gcb.TransparentColor != NO_TRANSPARENT_COLOR) {
      error = "frame " + std::to_string(i) + " is not what the encoder writes";
      ok = false;
      break;
    }
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[y * d.Width + x];
        if (index >= map->ColorCount) {
          error = "a pixel outside the palette";
          ok = false;
          break;
        }
        const GifColorType c = map->Colors[index];
        // Frame coordinates become canvas ones: Left 10, Top 2, x 3, y 1 gives 3 * 640 + 13 =
        // 1933.
        canvas[(d.Top + y) * 640 + d.Left + x] =
            (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
      }
    frames.push_back(Shown_Frame{canvas, static_cast<uint32_t>(gcb.DelayTime)});
  }
  DGifCloseFile(gif, &code);
  return ok;
}

bool Decode_Webp(const std::string& bytes, std::vector<Shown_Frame>& frames, std::string& error) {
  WebPData data{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* dec = WebPAnimDecoderNew(&data, &options);
  WebPAnimInfo info;
  if (!dec || !WebPAnimDecoderGetInfo(dec, &info) || info.canvas_width != 640 ||
      info.canvas_height != 480) {
    if (dec) WebPAnimDecoderDelete(dec);
    error = "not a 640 x 480 WebP animation";
    return false;
  }
  int last = 0;
  while (WebPAnimDecoderHasMoreFrames(dec)) {
    uint8_t* rgba = nullptr;
    int time = 0;
    if (!WebPAnimDecoderGetNext(dec, &rgba, &time)) {
      error = "a frame could not be decoded";
      WebPAnimDecoderDelete(dec);
      return false;
    }
    // The decoder owns `rgba` and reuses it for the next frame, so the pixels are copied out here,
    // without alpha.
    Shown_Frame f;
    f.pixels.resize(640 * 480);
    for (size_t i = 0; i < f.pixels.size(); ++i)
      f.pixels[i] =
          (uint32_t{rgba[4 * i]} << 16) | (uint32_t{rgba[4 * i + 1]} << 8) | rgba[4 * i + 2];
    // libwebp reports when a frame ends, counted from the start: times 40 and 100 give delays 40
    // and 60.
    f.delay = static_cast<uint32_t>(time - last);
    last = time;
    frames.push_back(std::move(f));
  }
  WebPAnimDecoderDelete(dec);
  return true;
}

}  // namespace kvelta::test
