// The list of full paths the scan fills (TrackList): append, size, element at an index.
//
// A big library holds a million paths and nothing else of note, so the list keeps
// their characters back to back in large blocks with one end offset per path,
// instead of a string object and a heap block of its own for every path: a path
// costs its own characters and eight bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class PathList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::u16string;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::u16string;

    const_iterator(const PathList* list, std::size_t index) : list_(list), index_(index) {}
    std::u16string operator*() const { return (*list_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }
    bool operator!=(const const_iterator& other) const { return index_ != other.index_; }

   private:
    const PathList* list_;
    std::size_t index_;
  };

  // Appends a copy of the path at the end.
  void push_back(std::u16string_view path);
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // The path at a 0-based index below size().
  std::u16string operator[](std::size_t index) const;
  // Empties the list and gives its memory back.
  void clear();

  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

 private:
  // 64 KiB a block: big enough that the blocks' own bookkeeping vanishes, small
  // enough that the last, partly used block of a short list costs nothing of note.
  static constexpr std::size_t kBlockCharacters = 32768;

  std::vector<std::unique_ptr<char16_t[]>> blocks_;
  // Where each path ends, counted in characters from the start of the first block;
  // a path starts where the one before it ends and may run on into the next block.
  std::vector<std::uint64_t> ends_;
};
