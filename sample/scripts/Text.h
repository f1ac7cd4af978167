#pragma once

#include <string>
#include <string_view>

namespace sample {

// A text the bridge returned, as a string; the block is freed. None reads as "".
std::string takeText(char* text);
// Without the white space around it.
std::string trimmed(std::string_view text);
// ASCII letters compared without regard to case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace sample
