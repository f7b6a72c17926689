// The undo log of a recorded run: the changes it made, oldest first. A run may log a change every
// step for minutes, so appending is a store and a bump within large chunks, dropping the oldest
// changes frees whole chunks, and the chunks dropped are used again rather than fresh memory,
// whose first touch costs the kernel a fault per page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace kvelta {

// A change of one cell: the step that made it (counted from 1, as a trace counts), the program
// position of that step and the value the cell held before.
struct Write_Record {
  uint64_t step;
  uint32_t cell;
  uint32_t old;
  uint32_t position;
};

// The same as the log keeps it, in 16 bytes: its step counted from the checkpoint it follows,
// which is never more than a few batches back. A run that changes a cell every step writes its
// log at gigabytes a second: a third less than a 24-byte record ran the nested cycles a third
// faster.
struct Log_Entry {
  uint32_t cell;
  uint32_t old;
  uint32_t position;
  uint32_t since;  // steps since the checkpoint, at least 1
};
static_assert(sizeof(Log_Entry) == 16, "four entries to a cache line");

class Write_Log {
 public:
  // A chunk fills a huge page where the kernel gives them.
  static constexpr size_t Chunk_Bytes = size_t(2) << 20;
  static constexpr size_t Chunk = Chunk_Bytes / sizeof(Log_Entry);

  Write_Log() = default;
  Write_Log(const Write_Log&) = delete;
  Write_Log& operator=(const Write_Log&) = delete;
  ~Write_Log();

  size_t size() const {
    return chunks_.empty() ? 0 : (chunks_.size() - 1) * Chunk + (cur_ - chunks_.back()) - head_;
  }
  bool empty() const { return size() == 0; }

  [[gnu::always_inline]] void push_back(const Log_Entry& w) {
    if (__builtin_expect(cur_ == lim_, 0)) Grow();
    *cur_++ = w;
  }
  // The latest record, and dropping it; only when not empty.
  const Log_Entry& back() const { return cur_[-1]; }
  void pop_back();
  // The record `i` places after the oldest.
  const Log_Entry& operator[](size_t i) const {
    const size_t k = i + head_;
    return chunks_[k / Chunk][k % Chunk];
  }
  // Drops the `n` oldest records (at most size()).
  void drop_front(size_t n);
  void clear();

  // Calls f(entry, i) from the latest entry back, i its place from the oldest, until it returns
  // false.
  template <typename F>
  void For_Each_Latest_First(F f) const {
    size_t i = size();
    for (size_t c = chunks_.size(); c-- > 0;) {
      const Log_Entry* first = chunks_[c] + (c == 0 ? head_ : 0);
      const Log_Entry* last = c + 1 == chunks_.size() ? cur_ : chunks_[c] + Chunk;
      while (last != first)
        if (!f(*--last, --i)) return;
    }
  }

 private:
  void Grow();
  void Release(Log_Entry* chunk);
  static Log_Entry* Allocate();

  std::deque<Log_Entry*> chunks_;
  size_t head_ = 0;           // records dropped from the front of chunks_[0]
  Log_Entry* cur_ = nullptr;  // the next free record of chunks_.back()
  Log_Entry* lim_ = nullptr;  // its end
  // Chunks dropped, ready to be filled again; a few are kept, the rest go back to the system.
  std::vector<Log_Entry*> spare_;
  static constexpr size_t Spare_Limit = 8;
};

}  // namespace kvelta
