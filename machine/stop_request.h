// The stop request Flag_Stop with the reasons it was raised for, in one atomic word: the flag is
// raised exactly while some reason is. The step loop tests it with one load before every step,
// whatever raised it; whoever owns the run takes the reasons when the loop has left, and learns
// why. Lock-free, so that a signal handler may raise it (kvelta's Ctrl+C).
#pragma once

#include <atomic>
#include <cstdint>

namespace kvelta {

enum class Stop_Reason : uint32_t {
  Stop = 1u << 0,               // the run is to end: Run pressed again, Stop, the window closed
  Pause = 1u << 1,              // pause before the next step
  Run_To = 1u << 2,             // go on, pausing before a position given meanwhile
  Breakpoints = 1u << 3,        // the breakpoints changed: go on with the new ones
  Picture = 1u << 4,            // the window wants the picture owed since a "Y"
  Cycle_Without_End = 1u << 5,  // a BEGIN of step 0 whose END is missing: the run ends
  Interrupt = 1u << 6,          // Ctrl+C in kvelta: the run ends
  Output_Failed = 1u << 7,      // kvelta could not write a trace line or a frame: the run ends
};

// A set of reasons.
class Stop_Reasons {
 public:
  constexpr Stop_Reasons() = default;
  constexpr Stop_Reasons(Stop_Reason r) : bits_(static_cast<uint32_t>(r)) {}  // a set of one
  static constexpr Stop_Reasons From_Bits(uint32_t bits) { return Stop_Reasons(bits); }

  constexpr uint32_t Bits() const { return bits_; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr bool Has(Stop_Reason r) const { return (bits_ & static_cast<uint32_t>(r)) != 0; }
  constexpr bool Any(Stop_Reasons s) const { return (bits_ & s.bits_) != 0; }
  constexpr Stop_Reasons operator|(Stop_Reasons s) const { return From_Bits(bits_ | s.bits_); }
  constexpr Stop_Reasons operator&(Stop_Reasons s) const { return From_Bits(bits_ & s.bits_); }
  constexpr Stop_Reasons Without(Stop_Reasons s) const { return From_Bits(bits_ & ~s.bits_); }
  constexpr bool operator==(const Stop_Reasons&) const = default;

 private:
  explicit constexpr Stop_Reasons(uint32_t bits) : bits_(bits) {}
  uint32_t bits_ = 0;
};

constexpr Stop_Reasons operator|(Stop_Reason a, Stop_Reason b) {
  return Stop_Reasons(a) | b;
}

// The reasons that end the run. They stay raised until the run is over, so that every later
// check (the next step, a "V" wait, a pause) sees them too.
inline constexpr Stop_Reasons Run_Ending = Stop_Reason::Stop | Stop_Reason::Cycle_Without_End |
                                           Stop_Reason::Interrupt | Stop_Reason::Output_Failed;
inline constexpr Stop_Reasons All_Reasons = Stop_Reasons::From_Bits(0xFFu);

class Stop_Request {
 public:
  // Any thread, or a signal handler. Raising a reason already raised changes nothing.
  void Raise(Stop_Reasons why) { word_.fetch_or(why.Bits()); }
  // Takes back reasons nobody has taken yet (a request replaced by a later one); the flag falls
  // with the last reason.
  void Withdraw(Stop_Reasons which) { word_.fetch_and(~which.Bits()); }
  // The one way the reasons are consumed, by the owner of the run once the loop has left for the
  // flag: returns those of `which` that are raised and removes them, except the ones that end the
  // run, which stay until Clear. The flag falls only when no reason remains; a reason raised
  // meanwhile is never lost, as the word changes in one step.
  Stop_Reasons Take(Stop_Reasons which = All_Reasons) {
    const uint32_t taken = which.Without(Run_Ending).Bits();
    return Stop_Reasons::From_Bits(word_.fetch_and(~taken) & which.Bits());
  }
  // What is raised now, taking nothing.
  Stop_Reasons Pending() const { return Stop_Reasons::From_Bits(word_.load()); }
  bool Raised() const { return word_.load() != 0; }
  // The run is over, or a new one is asked for: no reason stands any more.
  void Clear() { word_.store(0); }

  // What the step loop tests before every step: non-zero while the request is raised.
  const std::atomic<uint32_t>& Flag() const { return word_; }

 private:
  static_assert(std::atomic<uint32_t>::is_always_lock_free, "raised from a signal handler");
  std::atomic<uint32_t> word_{0};
};

}  // namespace kvelta
