#include "machine/machine.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace kvelta {

Cell_Array::~Cell_Array() {
  std::free(cells_);
}

uint32_t* Cell_Array::Reset_Zeroed(size_t n, size_t room) {
  size_t total = n + room;
  if (total > capacity_) {
    // Some room to spare, so that a slightly longer program next time needs no new block.
    // Fresh zeroed pages are cheaper than zeroing the old block and copying it over. The new
    // block is taken before the old one goes, so a failed allocation leaves the memory as it was.
    size_t want = total + total / 8;
    uint32_t* fresh = static_cast<uint32_t*>(std::calloc(want, sizeof(uint32_t)));
    if (!fresh) throw std::bad_alloc();
    std::free(cells_);
    cells_ = fresh;
    capacity_ = want;
  } else {
    std::memset(cells_, 0, n * sizeof(uint32_t));
  }
  size_ = n;
  return cells_ + n;
}

void Cell_Array::Assign_Zeroed(size_t n, const uint32_t* extra, size_t extra_count) {
  uint32_t* to = Reset_Zeroed(n, extra_count);
  if (extra_count) std::memcpy(to, extra, extra_count * sizeof(uint32_t));
  Extend(extra_count);
}

Machine::Machine() {
  for (uint32_t z = 0; z < Zona_Count; ++z) {
    Zona_Size[z] = Fixed_Layout.Size[z];
    Zona_Start[z] = Fixed_Layout.Start[z];
  }
  Ar.Assign_Zeroed(Zona_Start[Zona_Code], nullptr, 0);
  Zona_Pointer = Zona_User;
}

void Machine::Clear_Video() {
  // Runs while the worker waits for it, so nothing reads the cells concurrently.
  std::memset(Ar.data() + Zona_Start[Zona_Video], 0, Video_Cells * sizeof(uint32_t));
}

}  // namespace kvelta
