// The window's inputs read as the tool's flags: the same words give the
// same options, so a window's figures are those of the command it shows.
#pragma once

#include <string>
#include <vector>

namespace varnok {

// `parse` (ParseEvArgs, ParseDaysArgs ...) over `words`, the first the
// command's word; throws what it throws.
template <class Parse>
auto ParseWords(std::vector<std::string> words, const Parse& parse) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  return parse(static_cast<int>(argv.size()), argv.data());
}

// The words as a shell line ("varnoksim-cli ev --seed 1 ..."), each quoted
// when it needs it.
std::string CommandLine(const std::vector<std::string>& words);

}  // namespace varnok
