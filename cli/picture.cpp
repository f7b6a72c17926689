#include "cli/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstring>

#include "machine/machine.h"

namespace kvelta::cli {

bool Encode_Png(const uint32_t* pixels, std::string& png) {
  QImage image(kvelta::VideoW, kvelta::VideoH, QImage::Format_RGBX8888);
  if (image.isNull()) return false;
  for (uint32_t y = 0; y < kvelta::VideoH; ++y)
    std::memcpy(image.scanLine(static_cast<int>(y)), pixels + y * kvelta::VideoW,
                kvelta::VideoW * sizeof(uint32_t));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return false;
  png.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
  return true;
}

}  // namespace kvelta::cli
