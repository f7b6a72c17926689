/*
 * Stores log records in equal chunks, growing at the back and dropping from either end. The last
 * chunk is filled from cur_ up to lim_, while head_ counts records already dropped from the first.
 * Emptied chunks wait in spare_, where Grow looks before allocating.
 */
#include "machine/write_log.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace kvelta {

Write_Log::~Write_Log() {
  clear();
  for (Log_Entry* c : spare_) std::free(c);
}

Log_Entry* Write_Log::Allocate() {
  void* p = std::aligned_alloc(Chunk_Bytes, Chunk_Bytes);
  if (!p) throw std::bad_alloc();
  madvise(p, Chunk_Bytes, MADV_HUGEPAGE);  // only advice: a kernel without it faults small pages
  return static_cast<Log_Entry*>(p);
}

void Write_Log::Release(Log_Entry* chunk) {
  if (spare_.size() < Spare_Limit)
    spare_.push_back(chunk);
  else
    std::free(chunk);
}

void Write_Log::Grow() {
  Log_Entry* c;
  if (!spare_.empty()) {
    c = spare_.back();
    spare_.pop_back();
  } else {
    c = Allocate();
  }
  try {
    chunks_.push_back(c);
  } catch (...) {
    Release(c);
    throw;
  }
  cur_ = c;
  lim_ = c + Chunk;
}

void Write_Log::pop_back() {
  --cur_;
  // With one chunk left, the log is empty at head_, not at the chunk's start.
  if (chunks_.size() == 1 && cur_ == chunks_.back() + head_) {
    clear();
  } else if (cur_ == chunks_.back()) {
    Release(chunks_.back());
    chunks_.pop_back();
    // Every earlier chunk is full, so no room remains here until Grow.
    cur_ = lim_ = chunks_.back() + Chunk;
  }
}

void Write_Log::drop_front(size_t n) {
  if (n >= size()) {
    clear();
    return;
  }
  head_ += n;
  while (head_ >= Chunk) {  // there is a later chunk, since records remain
    Release(chunks_.front());
    chunks_.pop_front();
    head_ -= Chunk;
  }
}

void Write_Log::clear() {
  for (Log_Entry* c : chunks_) Release(c);
  chunks_.clear();
  head_ = 0;
  cur_ = lim_ = nullptr;
}

}  // namespace kvelta
