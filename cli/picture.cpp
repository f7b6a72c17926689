#include "cli/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include "machine/machine.h"

namespace kvelta::cli {

bool Encode_Png(const uint32_t* pixels, std::string& png) {
  // Read in place: the image only borrows the pixels, which outlive it.
  const QImage image(reinterpret_cast<const uchar*>(pixels), kvelta::VideoW, kvelta::VideoH,
                     kvelta::VideoW * sizeof(uint32_t), QImage::Format_RGBX8888);
  if (image.isNull()) return false;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return false;
  png.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
  return true;
}

}  // namespace kvelta::cli
