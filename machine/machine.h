// The Kvelta machine's state: the memory Ar with its five zones, the pointers, the pending number,
// the zone waits and the cycle flags. One object holds it all, so the window, the command-line tool
// and every test can own machines of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace kvelta {

enum Zona : int32_t {
  Zona_User = 0,
  Zona_Cycles = 1,
  Zona_Video = 2,
  Zona_System = 3,
  Zona_Code = 4,
};

constexpr uint32_t Zona_Count = 5;
constexpr uint32_t Zona_Slots = 64;   // the zone tables are 64 slots wide; 5..63 stay 0
constexpr uint32_t Cycle_Slots = 62;  // the cycle zone holds 62 groups of five cells
constexpr uint32_t Cycle_Count = 5;   // cycles 0..4 have commands
constexpr uint32_t VideoW = 640;
constexpr uint32_t VideoH = 480;
constexpr uint32_t Video_Cells = VideoW * VideoH;

constexpr uint32_t Zona_User_Size = 5898240;  // two 2.88 MB floppies
constexpr uint32_t Zona_Cycles_Size = 310;
constexpr uint32_t Zona_Video_Size = Video_Cells;
constexpr uint32_t Zona_System_Size = 100;
constexpr uint32_t Fixed_Cells =
    Zona_User_Size + Zona_Cycles_Size + Zona_Video_Size + Zona_System_Size;  // 6205850

// The zone layout every machine starts with: zones 0 to 3 never change size, and the code zone
// begins behind them with the length of the loaded program.
struct Zona_Layout {
  uint32_t Size[Zona_Count];
  uint32_t Start[Zona_Count];
};
inline constexpr Zona_Layout Fixed_Layout = [] {
  Zona_Layout l{{Zona_User_Size, Zona_Cycles_Size, Zona_Video_Size, Zona_System_Size, 0}, {}};
  for (uint32_t z = 1; z < Zona_Count; ++z) l.Start[z] = l.Start[z - 1] + l.Size[z - 1];
  return l;
}();
static_assert(Fixed_Layout.Start[Zona_Code] == Fixed_Cells);

// System variables: cell k of the system zone.
enum System_Var : uint32_t {
  Sys_pointer_RAM = 0,
  Sys_pointer_Code = 1,
  Sys_MouseX = 2,
  Sys_MouseY = 3,
  Sys_Copier_Variant_From = 4,
  Sys_Copier_Variant_To = 5,
  Sys_Copier_Dlina = 6,
  Sys_Copier_From = 7,
  Sys_Copier_To = 8,
  Sys_Pause_Dlit = 9,
};

// The memory: a growable array of cells whose block is reused across runs. Its reset costs what
// the last run touched, not the whole block: pages nobody wrote since the last reset are handed
// back to the kernel (they return zeroed at their next touch) and only pages holding something
// are written over, so a run that wrote everything finds them in place at once.
class Cell_Array {
 public:
  // Where the block comes from: an anonymous mapping whose pages can be handed back, or the heap,
  // whose resets write every cell (the fallback when no mapping can be had).
  enum class Backing { Pages, Heap };

  explicit Cell_Array(Backing backing = Backing::Pages) : want_pages_(backing == Backing::Pages) {}
  Cell_Array(const Cell_Array&) = delete;
  Cell_Array& operator=(const Cell_Array&) = delete;
  ~Cell_Array();

  uint32_t* data() { return cells_; }
  const uint32_t* data() const { return cells_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  Backing backing() const { return mapped_ ? Backing::Pages : Backing::Heap; }
  uint32_t& operator[](size_t i) { return cells_[i]; }
  uint32_t operator[](size_t i) const { return cells_[i]; }

  // Asks the kernel for huge pages for this block and the ones after it, where it gives them: a
  // process that makes one run (the kvelta tool) then faults in 2 MiB at a time instead of 4 KiB.
  // A window that runs again and again keeps small pages, whose reset costs what a run touched.
  void Prefer_Huge_Pages();

  // Sets the length to n + extra_count: the first n cells zero, then the extra cells.
  void Assign_Zeroed(size_t n, const uint32_t* extra, size_t extra_count);

  // Sets the length to n, every cell zero, with room for `room` more cells in the same block;
  // returns where they go. The caller writes them there and counts them in with Extend. If the
  // block cannot be had, throws std::bad_alloc and leaves the array as it was.
  uint32_t* Reset_Zeroed(size_t n, size_t room);
  void Extend(size_t count) { size_ += count; }  // count <= the room asked for

 private:
  void Take_Block(size_t cells);
  void Free_Block();
  void Zero_Pages(size_t n);
  bool Nearly_All_Written(const unsigned char* held, size_t pages, size_t per_page) const;
  void Release_From(size_t cell);

  uint32_t* cells_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t mapped_bytes_ = 0;  // the mapping's length; 0 when the block is on the heap
  bool mapped_ = false;
  bool want_pages_ = true;
  bool want_huge_ = false;
  std::vector<unsigned char> resident_;  // the kernel's residency answer, kept between resets
};

// Whole 32-bit accesses to a cell that another thread may read at the same time.
inline uint32_t Load_Cell(const uint32_t& cell) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(cell)).load(std::memory_order_relaxed);
}
// A cell read by value (the const Ar[i]) has already been read plainly: pass Ar.data()[i].
uint32_t Load_Cell(const uint32_t&& copy) = delete;
inline void Store_Cell(uint32_t& cell, uint32_t value) {
  std::atomic_ref<uint32_t>(cell).store(value, std::memory_order_relaxed);
}

// The video zone in blocks of 1024 cells (1.6 rows): "y" zeroes only the blocks written since the
// zone was last cleared, so a program that clears, draws a little and paints pays for what it drew.
constexpr uint32_t Video_Block_Shift = 10;
constexpr uint32_t Video_Blocks =
    (Video_Cells + (1u << Video_Block_Shift) - 1) >> Video_Block_Shift;

struct Machine {
  Machine();  // the zone set-up of window creation: Ar of 6205850 zero cells, empty code zone

  Cell_Array Ar;
  uint32_t Zona_Size[Zona_Slots] = {};
  uint32_t Zona_Start[Zona_Slots] = {};

  uint32_t pointer_RAM = 0;
  uint32_t pointer_old = 0;
  uint32_t pointer_old2 = 0;
  int32_t Zona_Pointer = 0;
  uint32_t pointer_Code = 0;
  uint32_t Code_Len = 0;

  // Written by the window thread at any time, read by the worker.
  std::atomic<int32_t> MouseX{0};
  std::atomic<int32_t> MouseY{0};

  // The array copy is not carried out; these are always 0 and only mirror into the system zone.
  static constexpr uint32_t Copier_Variant_From = 0;
  static constexpr uint32_t Copier_Variant_To = 0;
  static constexpr uint32_t Copier_Dlina = 0;
  static constexpr uint32_t Copier_From = 0;
  static constexpr uint32_t Copier_To = 0;

  // Number entry.
  std::string Num_Text;
  uint32_t Num_Count = 0;
  uint32_t Num_Max = 0;

  // Zone commands waiting for their parameter.
  bool Wait_Zona_Go = false;
  bool Wait_Zona_Addr = false;
  bool Wait_Zona_Size = false;

  uint8_t Cycle_Init_Flag[Cycle_Slots] = {};

  // The program being executed; the low 8 bits of each element are its character.
  std::vector<uint32_t> Code_Ar;

  // Every cell of the video zone 0. Zeroes the blocks marked written, or all of them after
  // Mark_Video_Unknown; the step loops mark their writes.
  void Clear_Video();
  // A block may have been written by someone other than the step loops (before a run, or while
  // it waits): the next clear zeroes the whole zone. Runs call it at every start and resumption.
  void Mark_Video_Unknown();
  // 1 for each block written since the last clear (or that may have been).
  uint8_t Video_Written[Video_Blocks];

  uint32_t Cell_Count() const { return static_cast<uint32_t>(Ar.size()); }
};

// The new pointer after a move by `step` within a zone of `size` cells starting at `start`.
// Exact in 64 bits, so any pointer (also one outside the zone) lands inside it.
inline uint32_t Moved_Pointer(uint32_t pointer, int64_t step, uint32_t start, uint32_t size) {
  int64_t d = static_cast<int64_t>(pointer) + step - static_cast<int64_t>(start);
  int64_t r = d % static_cast<int64_t>(size);
  if (r < 0) r += size;
  return start + static_cast<uint32_t>(r);
}

}  // namespace kvelta
