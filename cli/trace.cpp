#include "cli/trace.h"

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "cli/files.h"

namespace kvelta::cli {

namespace {

// The longest line (a 20-digit step, 10-digit numbers, a signed zone, 8 digits and separators)
// and the cached texts copied whole, which may reach past it.
constexpr size_t Max_Line = 192;

}  // namespace

Trace_Writer::Trace_Writer(int fd, std::vector<Source_Place> places, Stop_Request& stop)
    : fd_(fd),
      places_(std::move(places)),
      stop_(stop),
      buffer_(new char[Buffer_Size]),
      at_(buffer_.get()),
      flush_at_(buffer_.get() + Buffer_Size - Max_Line) {
  const size_t header = std::strlen(Header);
  std::memcpy(at_, Header, header);
  at_ += header;
}

inline char* Trace_Writer::Put_Step(char* p, uint64_t step) {
  if (step == step_ + 1 && step_size_ > 0) {
    // Steps come one after another: the number is counted on in its text.
    char* d = step_text_ + step_size_ - 1;
    while (d >= step_text_ && *d == '9') *d-- = '0';
    if (d < step_text_) {
      std::memmove(step_text_ + 1, step_text_, step_size_++);
      step_text_[0] = '1';
    } else {
      ++*d;
    }
  } else {
    step_size_ =
        static_cast<uint8_t>(std::to_chars(step_text_, step_text_ + 20, step).ptr - step_text_);
  }
  step_ = step;
  std::memcpy(p, step_text_, sizeof step_text_);
  p[step_size_] = '\t';
  return p + step_size_ + 1;
}

inline char* Trace_Writer::Put_Place(char* p, uint32_t position) {
  Place_Text& cached = place_texts_[position % Place_Texts];
  if (cached.size == 0 || cached.position != position) {
    char* t = cached.text;
    t = std::to_chars(t, t + 10, position).ptr;
    *t++ = '\t';
    if (position < places_.size()) {  // always, for the program the places were made from
      t = std::to_chars(t, t + 10, places_[position].line).ptr;
      *t++ = ':';
      t = std::to_chars(t, t + 10, places_[position].column).ptr;
    }
    *t++ = '\t';
    cached.position = position;
    cached.size = static_cast<uint8_t>(t - cached.text);
  }
  std::memcpy(p, cached.text, sizeof cached.text);
  return p + cached.size;
}

inline char* Trace_Writer::Put_Field(char* p, Field_Text& field, uint32_t key, int64_t value) {
  if (field.size == 0 || field.key != key) {
    char* t = std::to_chars(field.text, field.text + 11, value).ptr;
    *t++ = '\t';
    field.key = key;
    field.size = static_cast<uint8_t>(t - field.text);
  }
  std::memcpy(p, field.text, sizeof field.text);
  return p + field.size;
}

void Trace_Writer::Before_Step(const Step_View& v) {
  if (at_ > flush_at_) Write_Buffer();
  char* p = at_;
  p = Put_Step(p, v.step);
  p = Put_Place(p, v.position);
  p[0] = static_cast<char>(v.character);
  p[1] = '\t';
  p += 2;
  p = Put_Field(p, pointer_RAM_, v.pointer_RAM);
  p = Put_Field(p, cell_, v.cell);
  p = Put_Field(p, zone_, static_cast<uint32_t>(v.Zona_Pointer), v.Zona_Pointer);
  // The digits as typed, the first in the highest byte used: turned to memory order and copied
  // whole.
  const uint32_t count = v.pending_count < 8 ? v.pending_count : 8;
  if (count > 0) {
    uint64_t digits = v.pending_chars << (8 * (8 - count));
    if constexpr (std::endian::native == std::endian::little) digits = __builtin_bswap64(digits);
    std::memcpy(p, &digits, sizeof digits);
    p += count;
  }
  *p++ = '\n';
  at_ = p;
}

void Trace_Writer::Write_Buffer() {
  const size_t size = static_cast<size_t>(at_ - buffer_.get());
  at_ = buffer_.get();
  if (error_ != 0) return;  // lines after a failed write are dropped
  if (!Write_All(fd_, buffer_.get(), size)) {
    error_ = errno != 0 ? errno : EIO;
    stop_.Raise(Stop_Reason::Output_Failed);
  }
}

bool Trace_Writer::Flush(std::string& error) {
  Write_Buffer();
  if (error_ == 0) return true;
  error = std::strerror(error_);
  return false;
}

}  // namespace kvelta::cli
