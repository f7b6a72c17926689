#include "machine/machine.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kvelta {

namespace {

size_t Page_Bytes() {
  static const size_t bytes = [] {
    const long p = sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<size_t>(p) : size_t{4096};
  }();
  return bytes;
}

void Zero(uint32_t* from, size_t count) {
  std::memset(from, 0, count * sizeof(uint32_t));
}

// Whether a page looks written: anything in one of four cache lines spread over it. Only a guess
// at what the next run will write again; a page that looks unwritten is handed back whatever it
// holds, so the guess never decides what the cells read.
bool Looks_Written(const uint32_t* page, size_t cells) {
  constexpr size_t line = 16;
  for (size_t at = 0; at < cells; at += cells / 4) {
    uint32_t any = 0;
    for (size_t k = 0; k < line; ++k) any |= page[at + k];
    if (any) return true;
  }
  return false;
}

}  // namespace

Cell_Array::~Cell_Array() {
  Free_Block();
}

// The new block is taken before the old one goes, so a failure leaves the memory as it was.
void Cell_Array::Take_Block(size_t cells) {
  const size_t page = Page_Bytes();
  if (cells > (SIZE_MAX - page) / sizeof(uint32_t)) throw std::bad_alloc();
  if (want_pages_) {
    const size_t bytes = (cells * sizeof(uint32_t) + page - 1) / page * page;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      // Small pages even where huge ones are the default, unless asked: a program that touches a
      // few cells then costs a few small pages, not megabytes to zero at every touch. Only a hint.
      madvise(p, bytes, want_huge_ ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
      Free_Block();
      cells_ = static_cast<uint32_t*>(p);
      capacity_ = bytes / sizeof(uint32_t);
      mapped_bytes_ = bytes;
      mapped_ = true;
      return;
    }
  }
  void* p = std::calloc(cells, sizeof(uint32_t));
  if (!p) throw std::bad_alloc();
  Free_Block();
  cells_ = static_cast<uint32_t*>(p);
  capacity_ = cells;
}

void Cell_Array::Prefer_Huge_Pages() {
  want_huge_ = true;
  if (mapped_) madvise(cells_, mapped_bytes_, MADV_HUGEPAGE);
}

void Cell_Array::Free_Block() {
  if (mapped_)
    munmap(cells_, mapped_bytes_);
  else
    std::free(cells_);
  cells_ = nullptr;
  size_ = capacity_ = mapped_bytes_ = 0;
  mapped_ = false;
}

// Whether the last run wrote nearly every page, judged from the held pages and a sample of one
// page in 16: then zeroing the whole range in one pass beats the walk page by page. A run that
// wrote little after it fails the sample, so the walk then hands the unwritten pages back.
bool Cell_Array::Nearly_All_Written(const unsigned char* held, size_t pages,
                                    size_t per_page) const {
  size_t held_count = 0;
  for (size_t p = 0; p < pages; ++p) held_count += held[p] & 1;
  if (held_count < pages - pages / 8) return false;
  size_t sampled = 0, written = 0;
  for (size_t p = 0; p < pages; p += 16, ++sampled)
    written += (held[p] & 1) && Looks_Written(cells_ + p * per_page, per_page);
  return written >= sampled - sampled / 8;
}

// Zeroes the first n cells of a mapped block, page by page, in work proportional to what the last
// run touched. A page the kernel does not hold is zero already, or swapped out; handing it back
// drops the swapped copy too. A held page that looks unwritten is handed back as well, so memory a
// run no longer uses stops costing a reset. A held page that looks written is zeroed in place and
// kept: a run that writes everywhere would otherwise fault every page in again. Runs of pages of
// one kind take one call each; a refused hand-back writes the zeros instead.
void Cell_Array::Zero_Pages(size_t n) {
  const size_t page = Page_Bytes();
  const size_t per_page = page / sizeof(uint32_t);
  const size_t pages = n / per_page;
  resident_.resize(pages);
  if (pages && mincore(cells_, pages * page, resident_.data()) != 0) {
    Zero(cells_, n);
    return;
  }
  const unsigned char* held = resident_.data();
  if (Nearly_All_Written(held, pages, per_page)) {
    Zero(cells_, n);  // one pass, and every page stays for the next run
    return;
  }
  size_t run = 0;
  bool run_written = false;
  auto finish_run = [&](size_t end) {
    uint32_t* from = cells_ + run * per_page;
    const size_t count = (end - run) * per_page;
    if (count == 0) return;
    if (run_written || madvise(from, count * sizeof(uint32_t), MADV_DONTNEED) != 0)
      Zero(from, count);
  };
  auto start_run = [&](size_t p, bool written) {
    if (written == run_written) return;
    finish_run(p);
    run = p;
    run_written = written;
  };
  constexpr size_t ahead = 16;  // the check's first line is fetched this many pages ahead
  for (size_t p = 0; p < pages; ++p) {
    if (!(held[p] & 1)) {
      // Straight to the next held page. A page whose answer is not exactly 1 is taken as not
      // held and handed back: slower, never wrong.
      start_run(p, false);
      const void* next = std::memchr(held + p, 1, pages - p);
      if (!next) break;
      p = static_cast<size_t>(static_cast<const unsigned char*>(next) - held);
    }
    if (p + ahead < pages && (held[p + ahead] & 1))
      __builtin_prefetch(cells_ + (p + ahead) * per_page);
    start_run(p, Looks_Written(cells_ + p * per_page, per_page));
  }
  finish_run(pages);
  Zero(cells_ + pages * per_page, n - pages * per_page);
}

// Pages wholly past `cell` hold at most what a longer program left there; nothing reads them.
void Cell_Array::Release_From(size_t cell) {
  const size_t page = Page_Bytes();
  const size_t from = (cell * sizeof(uint32_t) + page - 1) / page * page;
  if (from < mapped_bytes_)
    madvise(reinterpret_cast<char*>(cells_) + from, mapped_bytes_ - from, MADV_DONTNEED);
}

uint32_t* Cell_Array::Reset_Zeroed(size_t n, size_t room) {
  const size_t total = n + room;
  if (total > capacity_) {
    // Some room to spare, so that a slightly longer program next time needs no new block. Fresh
    // pages come zeroed: cheaper than zeroing the old block and copying it over.
    Take_Block(total + total / 8);
  } else if (mapped_) {
    Zero_Pages(n);
    Release_From(total);
  } else {
    Zero(cells_, n);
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
  Mark_Video_Unknown();
}

void Machine::Mark_Video_Unknown() {
  std::memset(Video_Written, 1, sizeof Video_Written);
}

void Machine::Clear_Video() {
  // Cell by cell, as whole stores: the run clears on its own thread, and the window may read any
  // cell meanwhile.
  uint32_t* v = Ar.data() + Zona_Start[Zona_Video];
  for (uint32_t b = 0; b < Video_Blocks; ++b) {
    if (!Video_Written[b]) continue;
    Video_Written[b] = 0;
    const uint32_t from = b << Video_Block_Shift;
    const uint32_t to = std::min(Video_Cells, (b + 1) << Video_Block_Shift);
    for (uint32_t i = from; i < to; ++i) Store_Cell(v[i], 0);
  }
}

}  // namespace kvelta
