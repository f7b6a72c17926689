/*
 * Turns a sequence of 640 x 480 pictures, each with a duration, into a looping GIF or a lossless
 * animated WebP, and replays a WebP recording into either encoder. Callers Add the pictures in
 * order and then Finish once. The GIF side compares each picture with the one before, palettes the
 * changed rectangle and lets giflib stream bytes to the sink. The WebP side gives libwebp start
 * times and hands over the whole file in Finish. In both, a failure is latched, so later calls
 * fail too. The transcoder merges equal neighbours before passing them on.
 */
#include "capture/encoders.h"

#include <gif_lib.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

namespace kvelta::capture {

// Only the name's side is lowered before comparing, so the extensions passed in must be lower
// case. `format` is left untouched when the result is false.
bool Format_Of_Name(std::string_view name, Animation_Format& format) {
  const auto ends_with = [&](std::string_view ext) {
    if (name.size() < ext.size()) return false;
    std::string_view tail = name.substr(name.size() - ext.size());
    return std::equal(tail.begin(), tail.end(), ext.begin(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; });
  };
  if (ends_with(".gif")) {
    format = Animation_Format::Gif;
    return true;
  }
  if (ends_with(".webp")) {
    format = Animation_Format::Webp;
    return true;
  }
  return false;
}

namespace {

// Drops the fourth byte, which callers may fill with anything. It also keeps colour + 1 between 1
// and 0x01000000, so a stored key is never mistaken for an empty slot.
constexpr uint32_t Rgb_Mask = 0x00FFFFFFu;
constexpr uint32_t Max_Gif_Delay = 65535;  // hundredths of a second in a 16-bit field

// The colours of a rectangle, up to 256, each with its palette index in order of first appearance.
class Colour_Table {
 public:
  // False when the rectangle has more than 256 colours.
  bool Build(const uint32_t* pixels, int x0, int y0, int w, int h, std::vector<uint8_t>& index) {
    // One table serves every frame, so the keys must be emptied here. The old values and colours
    // may stay, because they are read only through a live key or below count_.
    keys_.fill(0);
    count_ = 0;
    index.resize(static_cast<size_t>(w) * h);
    size_t n = 0;
    for (int y = y0; y < y0 + h; ++y) {
      const uint32_t* row = pixels + static_cast<size_t>(y) * Picture_Width;
      for (int x = x0; x < x0 + w; ++x) {
        const int i = Find(row[x] & Rgb_Mask);
        // The index is only partly filled at this point; Put_Frame then overwrites it with the
        // quantiser's result.
        if (i < 0) return false;
        index[n++] = static_cast<uint8_t>(i);
      }
    }
    return true;
  }
  int Count() const { return count_; }
  uint32_t Colour(int i) const { return colours_[i]; }

 private:
  // Open addressing; a slot holds colour + 1 so that 0 means empty.
  int Find(uint32_t colour) {
    // The shift leaves 0 to 1023, exactly the slot range. At most 256 of the 1024 slots are ever
    // taken, so probing always ends at a match or an empty slot.
    uint32_t h = (colour * 2654435761u) >> 22;  // 10 bits
    for (;; h = (h + 1) & (Slots - 1)) {
      if (keys_[h] == colour + 1) return values_[h];
      if (keys_[h] == 0) {
        // Reached only for a colour not yet in the table, so exactly 256 colours still succeed and
        // the 257th fails. Below this check count_ is at most 255 and fits the byte.
        if (count_ == 256) return -1;
        keys_[h] = colour + 1;
        values_[h] = static_cast<uint8_t>(count_);
        colours_[count_] = colour;
        return count_++;
      }
    }
  }
  static constexpr uint32_t Slots = 1024;
  std::array<uint32_t, Slots> keys_{};
  std::array<uint8_t, Slots> values_{};
  std::array<uint32_t, 256> colours_{};
  int count_ = 0;
};

// The output is opened by the first Add or Finish, not by the constructor, so creating an encoder
// sends nothing to the sink.
class Gif_Encoder final : public Animation_Encoder {
 public:
  explicit Gif_Encoder(Byte_Sink sink) : sink_(std::move(sink)) {}
  ~Gif_Encoder() override {
    if (gif_) {
      // Closing makes giflib write the end of the file through Write, which refuses once this flag
      // is set. The flag must therefore come before the close.
      failed_ = true;  // nothing more reaches the sink
      EGifCloseFile(gif_, nullptr);
    }
  }

  bool Add(const uint32_t* pixels, uint64_t delay_ms, std::string& error) override {
    if (failed_) return Fail("the GIF could not be written", error);
    if (!gif_ && !Start(error)) return false;
    // The frame ends at the hundredth nearest the exact time so far.
    total_ms_ += delay_ms;
    // Three delays of 16 ms give sums of 16, 32 and 48, which end at 2, 3 and 5 hundredths, so the
    // frames last 2, 1 and 2. Rounding each delay alone would give 2 + 2 + 2 = 6.
    const uint64_t end_cs = (total_ms_ + 5) / 10;
    uint64_t cs = end_cs - emitted_cs_;
    emitted_cs_ = end_cs;

    int x0 = 0, y0 = 0, w = Picture_Width, h = Picture_Height;
    // Before the first picture prev_ is empty, and the whole picture is stored.
    if (!prev_.empty()) Changed_Rect(pixels, x0, y0, w, h);
    if (!Put_Frame(pixels, x0, y0, w, h,
                   static_cast<uint32_t>(std::min<uint64_t>(cs, Max_Gif_Delay)), error))
      return false;
    // A stay of 700 s is 70000 hundredths: the frame above takes 65535, and one extra frame takes
    // the remaining 4465. For shorter stays cs drops to 0 at once and the loop does not run.
    for (cs -= std::min<uint64_t>(cs, Max_Gif_Delay); cs > 0;
         cs -= std::min<uint64_t>(cs, Max_Gif_Delay)) {
      // The picture stays: a pixel that keeps its colour carries the rest of the delay.
      if (!Put_Frame(pixels, 0, 0, 1, 1,
                     static_cast<uint32_t>(std::min<uint64_t>(cs, Max_Gif_Delay)), error))
        return false;
    }
    // A copy, so the caller may reuse its buffer after Add returns.
    prev_.assign(pixels, pixels + Picture_Pixels);
    return true;
  }

  bool Finish(std::string& error) override {
    if (failed_) return Fail("the GIF could not be written", error);
    if (!gif_ && !Start(error)) return false;
    int code = 0;
    GifFileType* gif = gif_;
    // Closing frees the giflib object, so the member is cleared first to keep the destructor from
    // closing it again.
    gif_ = nullptr;
    if (EGifCloseFile(gif, &code) != GIF_OK) return Fail(Gif_Error(code), error);
    return true;
  }

 private:
  // giflib's output callback; UserData is the `this` given to EGifOpen. Returning 0 instead of the
  // size tells giflib the write failed, and once the sink has refused bytes it is not called
  // again.
  static int Write(GifFileType* gif, const GifByteType* data, int size) {
    auto* self = static_cast<Gif_Encoder*>(gif->UserData);
    if (self->failed_ || !self->sink_(data, static_cast<size_t>(size))) {
      self->failed_ = true;
      return 0;
    }
    return size;
  }

  static std::string Gif_Error(int code) {
    const char* text = GifErrorString(code);
    return std::string("cannot write the GIF: ") + (text ? text : "unknown error");
  }

  bool Fail(const std::string& message, std::string& error) {
    failed_ = true;
    error = message;
    return false;
  }

  // If a step after the open fails, gif_ stays set and the destructor releases it.
  bool Start(std::string& error) {
    int code = 0;
    gif_ = EGifOpen(this, &Gif_Encoder::Write, &code);
    if (!gif_) return Fail(Gif_Error(code), error);
    // Graphics control and application extensions belong to GIF89a. The version must be chosen
    // before the screen descriptor, because that call writes the file's header.
    EGifSetGifVersion(gif_, true);
    // No global colour map is given, since every frame brings its own.
    if (EGifPutScreenDesc(gif_, Picture_Width, Picture_Height, 8, 0, nullptr) != GIF_OK)
      return Fail(Gif_Error(gif_->Error), error);
    // Loop for ever, as people expect of a posted animation.
    static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // Sub-block number 1, then the repeat count as a 16-bit little-endian number, where 0 means
    // without end.
    static const GifByteType loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, sizeof app, app) != GIF_OK ||
        EGifPutExtensionBlock(gif_, sizeof loop, loop) != GIF_OK ||
        EGifPutExtensionTrailer(gif_) != GIF_OK)
      return Fail(Gif_Error(gif_->Error), error);
    return true;
  }

  // The smallest rectangle holding every pixel that differs from the picture before; one pixel
  // when none does (a merged frame never comes twice, but the rectangle must not be empty).
  void Changed_Rect(const uint32_t* pixels, int& x0, int& y0, int& w, int& h) const {
    // The bounds start inside out, so the first differing row replaces them all, and a right still
    // at -1 means that nothing differed.
    int left = Picture_Width, right = -1, top = Picture_Height, bottom = -1;
    for (int y = 0; y < static_cast<int>(Picture_Height); ++y) {
      const uint32_t* a = pixels + static_cast<size_t>(y) * Picture_Width;
      const uint32_t* b = prev_.data() + static_cast<size_t>(y) * Picture_Width;
      int first = -1, last = -1;
      for (int x = 0; x < static_cast<int>(Picture_Width); ++x)
        if ((a[x] ^ b[x]) & Rgb_Mask) {
          if (first < 0) first = x;
          last = x;
        }
      if (first < 0) continue;
      left = std::min(left, first);
      right = std::max(right, last);
      top = std::min(top, y);
      // Rows are visited downwards, so the latest differing row is the lowest one.
      bottom = y;
    }
    if (right < 0) {
      x0 = y0 = 0;
      w = h = 1;
      return;
    }
    x0 = left;
    y0 = top;
    w = right - left + 1;
    h = bottom - top + 1;
  }

  // Writes one complete frame: a palette, a graphics control extension with the delay, then the
  // image. `cs` must not exceed Max_Gif_Delay, as the extension has only 16 bits for it.
  bool Put_Frame(const uint32_t* pixels, int x0, int y0, int w, int h, uint32_t cs,
                 std::string& error) {
    GifColorType palette[256] = {};
    int count = 0;
    if (colours_.Build(pixels, x0, y0, w, h, index_)) {
      count = colours_.Count();
      for (int i = 0; i < count; ++i) {
        const uint32_t c = colours_.Colour(i);
        // Red is the lowest byte of the pixel value, then green, then blue.
        palette[i] = {static_cast<GifByteType>(c), static_cast<GifByteType>(c >> 8),
                      static_cast<GifByteType>(c >> 16)};
      }
    } else {
      // The quantiser wants separate colour planes, packed row by row without the picture's
      // stride.
      const size_t n = static_cast<size_t>(w) * h;
      r_.resize(n);
      g_.resize(n);
      b_.resize(n);
      index_.resize(n);
      size_t k = 0;
      for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x, ++k) {
          const uint32_t c = pixels[static_cast<size_t>(y) * Picture_Width + x];
          r_[k] = static_cast<GifByteType>(c);
          g_[k] = static_cast<GifByteType>(c >> 8);
          b_[k] = static_cast<GifByteType>(c >> 16);
        }
      // Goes in as the largest palette allowed and comes back as the number of colours used.
      count = 256;
      if (GifQuantizeBuffer(w, h, &count, r_.data(), g_.data(), b_.data(), index_.data(),
                            palette) != GIF_OK)
        return Fail("cannot reduce a picture to 256 colours for the GIF", error);
    }
    // GIF colour maps hold a power of two entries, and GifMakeMapObject refuses other sizes. Five
    // colours give a map of 8, whose spare entries are the zeroes palette was initialised with.
    int size = 2;
    while (size < count) size *= 2;
    ColorMapObject* map = GifMakeMapObject(size, palette);
    if (!map) return Fail("not enough memory for the GIF", error);

    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;  // the next frame draws over this one
    gcb.UserInputFlag = false;
    gcb.DelayTime = static_cast<int>(cs);
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    const size_t ext_size = EGifGCBToExtension(&gcb, ext);
    // The control extension applies to the image that follows it, so the order matters. The chain
    // stops at the first failure, and the map is freed either way because giflib keeps its own
    // copy.
    const bool ok =
        EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(ext_size), ext) == GIF_OK &&
        EGifPutImageDesc(gif_, x0, y0, w, h, false, map) == GIF_OK &&
        EGifPutLine(gif_, index_.data(), w * h) == GIF_OK;
    GifFreeMapObject(map);
    if (!ok) return Fail(Gif_Error(gif_->Error), error);
    return true;
  }

  Byte_Sink sink_;
  // Null before Start and again after Finish.
  GifFileType* gif_ = nullptr;
  bool failed_ = false;
  std::vector<uint32_t> prev_;
  // The exact sum of all delays; emitted_cs_ is the part of it already given to frames, in
  // hundredths.
  uint64_t total_ms_ = 0;
  uint64_t emitted_cs_ = 0;
  Colour_Table colours_;
  // Working buffers kept between frames to avoid allocating them anew for each one.
  std::vector<GifByteType> index_, r_, g_, b_;
};

// libwebp takes the time at which each picture starts, not how long it stays, so a delay only
// takes effect through the next picture's time or the closing one in Finish.
class Webp_Encoder final : public Animation_Encoder {
 public:
  explicit Webp_Encoder(Byte_Sink sink) : sink_(std::move(sink)) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    options.anim_params.loop_count = 0;  // for ever
    options.allow_mixed = 0;             // lossless only
    options.minimize_size = 0;
    // May be null; the constructor cannot report that, so Add and Finish check for it.
    enc_ = WebPAnimEncoderNew(Picture_Width, Picture_Height, &options);
    WebPConfigInit(&config_);
    // The fastest lossless level: a recording keeps up with a program that paints often, and
    // lossless stays exact at every level.
    WebPConfigLosslessPreset(&config_, 0);
    config_.thread_level = 0;
    config_.exact = 1;
  }
  ~Webp_Encoder() override {
    if (enc_) WebPAnimEncoderDelete(enc_);
  }

  bool Add(const uint32_t* pixels, uint64_t delay_ms, std::string& error) override {
    if (!enc_) return Fail("not enough memory for the WebP animation", error);
    if (failed_) return Fail("the WebP animation could not be written", error);
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return Fail("the WebP library does not fit", error);
    // Must be set before the import, so that the pixels are stored as ARGB, which lossless coding
    // needs, and not converted to YUV.
    picture.use_argb = 1;
    picture.width = Picture_Width;
    picture.height = Picture_Height;
    bool ok = WebPPictureImportRGBX(&picture, reinterpret_cast<const uint8_t*>(pixels),
                                    Picture_Width * 4) != 0;
    // Skipped when the import failed, while the picture is freed in both cases.
    ok = ok && WebPAnimEncoderAdd(enc_, &picture, static_cast<int>(time_ms_), &config_) != 0;
    WebPPictureFree(&picture);
    if (!ok) return Fail(Webp_Error(), error);
    // With delays of 100 and 50 ms the pictures start at 0 and 100, and Finish closes at 150. The
    // cap keeps the casts to int in range.
    time_ms_ = std::min<uint64_t>(time_ms_ + delay_ms, INT_MAX);
    return true;
  }

  bool Finish(std::string& error) override {
    if (!enc_) return Fail("not enough memory for the WebP animation", error);
    if (failed_) return Fail("the WebP animation could not be written", error);
    WebPData data;
    WebPDataInit(&data);
    // A null picture marks the end of the animation and gives the last picture its duration; it
    // has to come before assembling.
    if (!WebPAnimEncoderAdd(enc_, nullptr, static_cast<int>(time_ms_), nullptr) ||
        !WebPAnimEncoderAssemble(enc_, &data))
      return Fail(Webp_Error(), error);
    // The assembled bytes belong to this function, so they are released before the sink's result
    // is looked at.
    const bool written = sink_(data.bytes, data.size);
    WebPDataClear(&data);
    if (!written) return Fail("the WebP animation could not be written", error);
    return true;
  }

 private:
  std::string Webp_Error() const {
    const char* text = WebPAnimEncoderGetError(enc_);
    // The text can be empty as well as null, for example when the import failed before the encoder
    // saw the picture.
    return std::string("cannot encode the WebP animation: ") +
           (text && *text ? text : "unknown error");
  }
  bool Fail(const std::string& message, std::string& error) {
    failed_ = true;
    error = message;
    return false;
  }

  Byte_Sink sink_;
  WebPAnimEncoder* enc_ = nullptr;
  WebPConfig config_;
  uint64_t time_ms_ = 0;  // when the next picture starts
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<Animation_Encoder> Make_Gif_Encoder(Byte_Sink sink) {
  return std::make_unique<Gif_Encoder>(std::move(sink));
}

std::unique_ptr<Animation_Encoder> Make_Webp_Encoder(Byte_Sink sink) {
  return std::make_unique<Webp_Encoder>(std::move(sink));
}

std::unique_ptr<Animation_Encoder> Make_Encoder(Animation_Format format, Byte_Sink sink) {
  if (format == Animation_Format::Gif) return Make_Gif_Encoder(std::move(sink));
  return Make_Webp_Encoder(std::move(sink));
}

// Each picture is held back until a different one arrives, because only then is its full delay
// known. Pictures of A for 40 ms, A for 60 ms and B become Add(A, 100) followed by B.
bool Transcode_Webp(std::string_view webp, uint64_t total_ms, Animation_Encoder& encoder,
                    std::string& error) {
  // Only points at the caller's bytes, which must stay in place until the decoder is deleted.
  WebPData data{reinterpret_cast<const uint8_t*>(webp.data()), webp.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) {
    error = "the WebP library does not fit";
    return false;
  }
  options.color_mode = MODE_RGBA;  // bytes R, G, B, A: the pixels' own order
  options.use_threads = 0;
  WebPAnimDecoder* dec = WebPAnimDecoderNew(&data, &options);
  WebPAnimInfo info;
  if (!dec || !WebPAnimDecoderGetInfo(dec, &info) || info.canvas_width != Picture_Width ||
      info.canvas_height != Picture_Height) {
    if (dec) WebPAnimDecoderDelete(dec);
    error = "the recording is not a 640 x 480 WebP animation";
    return false;
  }
  std::vector<uint32_t> held(Picture_Pixels);
  bool holding = false;
  uint64_t held_ms = 0;
  int last_time = 0;
  bool ok = true;
  while (ok && WebPAnimDecoderHasMoreFrames(dec)) {
    uint8_t* canvas = nullptr;
    int time = 0;  // when this picture ends
    if (!WebPAnimDecoderGetNext(dec, &canvas, &time)) {
      error = "the recording could not be decoded";
      ok = false;
      break;
    }
    // The decoder reports end times, so a delay is the distance from the previous end, never below
    // 0.
    const uint64_t delay = static_cast<uint64_t>(std::max(time - last_time, 0));
    last_time = time;
    if (holding && std::memcmp(canvas, held.data(), Picture_Pixels * 4) == 0) {
      held_ms += delay;
      continue;
    }
    if (holding && !encoder.Add(held.data(), held_ms, error)) ok = false;
    // The canvas belongs to the decoder and is reused for the next picture, so it has to be
    // copied.
    std::memcpy(held.data(), canvas, Picture_Pixels * 4);
    held_ms = delay;
    holding = true;
  }
  // Every way out of the loop passes here, so the decoder is freed on failure too.
  WebPAnimDecoderDelete(dec);
  if (!ok) return false;
  if (holding) {
    // A still image ending at 0 in a 5000 ms recording gets all 5000 ms. If the last picture ends
    // at 900 of 1000 ms, it gets 100 more; a smaller total_ms shortens nothing.
    if (total_ms > static_cast<uint64_t>(last_time)) held_ms += total_ms - last_time;
    if (!encoder.Add(held.data(), held_ms, error)) return false;
  }
  return encoder.Finish(error);
}

}  // namespace kvelta::capture
