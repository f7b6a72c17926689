#include "program_text/code_id.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace kvelta {

namespace {

// Code -> Code Id: every byte's replacement, looked up once per table. The identifiers live in
// one padded buffer, so that the hot loop copies a fixed-size block per byte (the bytes past an
// identifier are overwritten by the next one or cut off at the end) and never touches the table.
class Byte_Ids {
 public:
  static constexpr size_t Block = 32;

  explicit Byte_Ids(const Command_Table& table) {
    for (int b = 0; b < 256; ++b) {
      std::string id = table.Id_Of_Char(static_cast<char>(b));
      start_[b] = static_cast<uint32_t>(text_.size());
      len_[b] = static_cast<uint32_t>(id.size());
      text_ += id;
      if (id.size() > Block) fixed_block_ = false;
    }
    text_.append(Block, '\0');
  }

  // Appends the replacement of every byte of code.
  void Append(std::string& out, std::string_view code) const {
    size_t n = 0;
    for (unsigned char c : code) n += len_[c];
    const size_t old = out.size();
    out.resize(old + n + Block);
    char* p = out.data() + old;
    if (fixed_block_) {
      for (unsigned char c : code) {
        std::memcpy(p, text_.data() + start_[c], Block);
        p += len_[c];
      }
    } else {
      for (unsigned char c : code) {
        std::memcpy(p, text_.data() + start_[c], len_[c]);
        p += len_[c];
      }
    }
    out.resize(old + n);
  }

 private:
  std::string text_;
  std::array<uint32_t, 256> start_{};
  std::array<uint32_t, 256> len_{};
  bool fixed_block_ = true;
};

// Where the comment of a line begins, or the line's size; comment is -1 for a table without one.
size_t Comment_Start(std::string_view line, int comment) {
  if (comment < 0) return line.size();
  const void* p = std::memchr(line.data(), comment, line.size());
  return p ? static_cast<size_t>(static_cast<const char*>(p) - line.data()) : line.size();
}

// Code Id -> Code: a trie of the table's identifiers over the identifier characters. A node is
// reached exactly when the pending characters are the beginning of some identifier; a node with
// a command stands for a whole identifier (the first one registered wins, as in Char_Of_Id).
class Id_Trie {
 public:
  static constexpr int Fanout = 37;  // "0".."9", "A".."Z", "_"

  explicit Id_Trie(const Command_Table& table) {
    slot_.fill(-1);
    for (int c = 0; c < 256; ++c) {
      if (c >= '0' && c <= '9') slot_[c] = static_cast<int8_t>(c - '0');
      if (c >= 'A' && c <= 'Z') slot_[c] = static_cast<int8_t>(10 + c - 'A');
    }
    slot_['_'] = 36;
    nodes_.emplace_back();
    for (uint32_t i = 0; i < table.Symbol_Count; ++i) Add(table, table.Entry(i).Id);
  }

  // The child of a node for an identifier character, or -1 when no identifier goes on that way.
  int32_t Child(int32_t node, unsigned char c) const { return nodes_[node].next[slot_[c]]; }
  // The command of a whole identifier, or nullptr.
  const std::string* Command(int32_t node) const {
    int32_t k = nodes_[node].command;
    return k < 0 ? nullptr : &commands_[k];
  }

 private:
  struct Node {
    Node() { next.fill(-1); }
    std::array<int32_t, Fanout> next;
    int32_t command = -1;
  };

  void Add(const Command_Table& table, const std::string& id) {
    if (id.empty()) return;
    // An identifier with a byte that is no identifier character can never be read back: such
    // bytes never join the pending characters.
    for (unsigned char c : id)
      if (!Is_Id_Char(c)) return;
    int32_t n = 0;
    for (unsigned char c : id) {
      int32_t& next = nodes_[n].next[slot_[c]];
      if (next < 0) {
        next = static_cast<int32_t>(nodes_.size());
        nodes_.emplace_back();  // invalidates `next`, which is not used again
      }
      n = nodes_[n].next[slot_[c]];
    }
    if (nodes_[n].command >= 0) return;
    std::string symbol = table.Char_Of_Id(id);
    if (symbol.empty()) return;
    nodes_[n].command = static_cast<int32_t>(commands_.size());
    commands_.push_back(std::move(symbol));
  }

  std::array<int8_t, 256> slot_{};
  std::vector<Node> nodes_;
  std::vector<std::string> commands_;
};

// The identifier characters read so far, which are always the beginning of some identifier.
class Id_Reader {
 public:
  // A place in the result: a line and an offset in that line's text.
  struct Place {
    size_t line = 0;
    size_t offset = 0;
  };

  explicit Id_Reader(const Id_Trie& trie) : trie_(trie) {}

  // One identifier character of line `line`; whatever it completes or gives up goes to out, the
  // result of that line so far.
  void Feed(unsigned char c, size_t line, std::string& out) {
    int32_t next = trie_.Child(node_, c);
    if (next >= 0) {
      if (const std::string* cmd = trie_.Command(next)) {
        out += *cmd;
        pending_.clear();
        node_ = 0;
      } else {
        // The pending characters belong where the first of them was read, should the text end
        // before they form an identifier.
        if (pending_.empty()) start_ = {line, out.size()};
        pending_.push_back(static_cast<char>(c));
        node_ = next;
      }
      return;
    }
    pending_.push_back(static_cast<char>(c));
    Recover(line, out);
  }

  // The characters still pending, and the place where they belong.
  const std::string& Pending() const { return pending_; }
  Place Start() const { return start_; }

 private:
  // The pending characters are no beginning of any identifier: the first one can never belong to
  // one, so it is written unchanged and the rest are read again.
  void Recover(size_t line, std::string& out) {
    while (!pending_.empty()) {
      int32_t n = 0;
      size_t i = 0;
      const std::string* cmd = nullptr;
      for (; i < pending_.size(); ++i) {
        n = trie_.Child(n, static_cast<unsigned char>(pending_[i]));
        if (n < 0) break;
        cmd = trie_.Command(n);
        if (cmd) break;
      }
      if (n < 0) {
        out += pending_[0];
        pending_.erase(0, 1);
      } else if (cmd) {
        out += *cmd;
        pending_.erase(0, i + 1);
      } else {
        // The rest stays pending; it follows what was just written, wherever the first pending
        // character was read, so that the identifier characters keep their order.
        start_ = {line, out.size()};
        node_ = n;
        return;
      }
    }
    node_ = 0;
  }

  const Id_Trie& trie_;
  std::string pending_;
  Place start_;
  int32_t node_ = 0;
};

}  // namespace

bool Is_Empty_Source(const std::vector<std::string>& lines) {
  return lines.empty() || (lines.size() == 1 && lines[0].empty());
}

std::vector<std::string> Code_To_Code_Id(const std::vector<std::string>& lines,
                                         const Command_Table& table) {
  const Byte_Ids byte_ids(table);
  const int comment = table.Byte_Of_Id(ids::COMMENT_ONE);
  std::vector<std::string> result;
  result.reserve(lines.size());
  for (const std::string& line : lines) {
    const size_t code_end = Comment_Start(line, comment);
    std::string out;
    byte_ids.Append(out, std::string_view(line).substr(0, code_end));
    out.append(line, code_end, std::string::npos);
    result.push_back(std::move(out));
  }
  return result;
}

std::vector<std::string> Code_Id_To_Code(const std::vector<std::string>& lines,
                                         const Command_Table& table) {
  const Id_Trie trie(table);
  const int comment = table.Byte_Of_Id(ids::COMMENT_ONE);
  Id_Reader reader(trie);
  std::vector<std::string> result;
  result.reserve(lines.size());
  for (const std::string& line : lines) {
    const size_t code_end = Comment_Start(line, comment);
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < code_end; ++i) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      if (Is_Id_Char(c))
        reader.Feed(c, result.size(), out);
      else
        out.push_back(static_cast<char>(c));
    }
    out.append(line, code_end, std::string::npos);
    result.push_back(std::move(out));
  }
  // An unfinished identifier at the end is kept, not dropped, and goes back where it was read,
  // before whatever that line's result got after it (a blank, a comment).
  if (!reader.Pending().empty()) {
    const Id_Reader::Place at = reader.Start();
    result[at.line].insert(at.offset, reader.Pending());
  }
  return result;
}

std::vector<std::string> Split_Lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    size_t end = eol;
    if (end > pos && text[end - 1] == '\r') --end;
    lines.emplace_back(text.substr(pos, end - pos));
    pos = eol + 1;
  }
  return lines;
}

std::string Join_Lines(const std::vector<std::string>& lines) {
  size_t total = 0;
  for (const std::string& l : lines) total += l.size() + 1;
  std::string text;
  text.reserve(total);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\n';
    text += lines[i];
  }
  return text;
}

}  // namespace kvelta
