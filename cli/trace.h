// kvelta run --trace: one tab-separated line per step, before the step runs, written through a
// large buffer so that tracing costs little more than formatting the numbers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine/run_session.h"
#include "machine/stop_request.h"
#include "program_text/source_map.h"

namespace kvelta::cli {

class Trace_Writer final : public Step_Tracer {
 public:
  static constexpr size_t Buffer_Size = size_t{1} << 20;
  static constexpr const char* Header =
      "step\tposition\tline:column\tcharacter\tpointer_RAM\tcell\tZona_Pointer\tpending\n";

  // Lines go to `fd` whenever the buffer fills. A write error raises `stop` (Output_Failed), so
  // the run ends soon, and every later line is dropped. The places are those of the program
  // being run.
  Trace_Writer(int fd, std::vector<Source_Place> places, Stop_Request& stop);

  void Before_Step(const Step_View& view) override;

  // Writes what the buffer holds; false (with the reason) when this or an earlier write failed.
  bool Flush(std::string& error);

 private:
  // The text of a field, kept while its value stays: most steps leave most fields as they were.
  struct Field_Text {
    uint32_t key = 0;
    uint8_t size = 0;  // 0: nothing kept yet
    char text[15];     // the number and a tab
  };
  // "position<TAB>line:column<TAB>" of recently run positions: cycles run the same ones again.
  struct Place_Text {
    uint32_t position = 0;
    uint8_t size = 0;
    char text[43];
  };
  static constexpr size_t Place_Texts = 1024;

  void Write_Buffer();
  char* Put_Step(char* p, uint64_t step);
  char* Put_Place(char* p, uint32_t position);
  char* Put_Field(char* p, Field_Text& field, uint32_t key, int64_t value);
  char* Put_Field(char* p, Field_Text& field, uint32_t value) {
    return Put_Field(p, field, value, value);
  }

  int fd_;
  std::vector<Source_Place> places_;
  Stop_Request& stop_;
  std::unique_ptr<char[]> buffer_;  // Buffer_Size bytes
  char* at_;
  char* flush_at_;  // a line starting beyond this might not fit
  int error_ = 0;   // errno of the failed write
  // The last step number and its digits.
  uint64_t step_ = 0;
  uint8_t step_size_ = 0;
  char step_text_[24];
  std::unique_ptr<Place_Text[]> place_texts_{new Place_Text[Place_Texts]};
  Field_Text pointer_RAM_, cell_, zone_;
};

}  // namespace kvelta::cli
