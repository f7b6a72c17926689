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
  Zona_Size[Zona_User] = Zona_User_Size;
  Zona_Size[Zona_Cycles] = Zona_Cycles_Size;
  Zona_Size[Zona_Video] = Zona_Video_Size;
  Zona_Size[Zona_System] = Zona_System_Size;
  Zona_Start[0] = 0;
  for (uint32_t i = 1; i <= Zona_Code; ++i) Zona_Start[i] = Zona_Start[i - 1] + Zona_Size[i - 1];
  Ar.Assign_Zeroed(Zona_Start[Zona_Code], nullptr, 0);
  Zona_Size[Zona_Code] = 0;
  Zona_Pointer = 0;
}

void Machine::Move_Pointer_RAM(int32_t step) {
  uint32_t z = static_cast<uint32_t>(Zona_Pointer);
  uint32_t size = Zona_Size[z];
  if (size == 0) return;
  pointer_RAM = Moved_Pointer(pointer_RAM, step, Zona_Start[z], size);
}

void Machine::Refresh_System_Vars() {
  uint32_t* s = Ar.data() + Zona_Start[Zona_System];
  Store_Cell(s[0], pointer_RAM);
  Store_Cell(s[1], pointer_Code);
  Store_Cell(s[2], static_cast<uint32_t>(MouseX.load(std::memory_order_relaxed)));
  Store_Cell(s[3], static_cast<uint32_t>(MouseY.load(std::memory_order_relaxed)));
  Store_Cell(s[4], Copier_Variant_From);
  Store_Cell(s[5], Copier_Variant_To);
  Store_Cell(s[6], Copier_Dlina);
  Store_Cell(s[7], Copier_From);
  Store_Cell(s[8], Copier_To);
}

void Machine::Clear_Video() {
  // Runs while the worker waits for it, so nothing reads the cells concurrently.
  std::memset(Ar.data() + Zona_Start[Zona_Video], 0, Video_Cells * sizeof(uint32_t));
}

}  // namespace kvelta
