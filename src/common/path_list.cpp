/*
 * Packs paths into 32,768-character blocks: push_back copies characters and then records the
 * path's end, operator[] rebuilds a path from its span, and clear frees all blocks.
 */
#include "common/path_list.h"

#include <algorithm>

void PathList::push_back(std::u16string_view path) {
  // Should an allocation fail, the characters copied so far lie past the last end,
  // where the next path overwrites them: the list stays as it was.
  std::uint64_t at = ends_.empty() ? 0 : ends_.back();
  std::size_t copied = 0;
  while (copied < path.size()) {
    std::size_t block = static_cast<std::size_t>(at / kBlockCharacters);
    std::size_t offset = static_cast<std::size_t>(at % kBlockCharacters);
    // A block is added only when the copy position reaches the end of the last block.
    if (block == blocks_.size()) blocks_.push_back(std::make_unique<char16_t[]>(kBlockCharacters));
    // Example: at 32,760, a 20-character path copies 8 characters here, then 12 into a new block.
    std::size_t piece = std::min(path.size() - copied, kBlockCharacters - offset);
    std::copy_n(path.data() + copied, piece, blocks_[block].get() + offset);
    copied += piece;
    at += piece;
  }
  ends_.push_back(at);
}

std::u16string PathList::operator[](std::size_t index) const {
  // A path spans from the end before it, or 0 for the first, to its own end; index must be below
  // size().
  std::uint64_t at = index == 0 ? 0 : ends_[index - 1];
  std::uint64_t end = ends_[index];
  std::u16string path;
  path.reserve(static_cast<std::size_t>(end - at));
  while (at < end) {
    std::size_t block = static_cast<std::size_t>(at / kBlockCharacters);
    std::size_t offset = static_cast<std::size_t>(at % kBlockCharacters);
    std::size_t piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(end - at, kBlockCharacters - offset));
    path.append(blocks_[block].get() + offset, piece);
    at += piece;
  }
  return path;
}

void PathList::clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  ends_.clear();
  ends_.shrink_to_fit();
}
