// The component's texts are Windows-1251 bytes; tests compare them with UTF-8
// literals through this one conversion.
#pragma once

#include <string>

namespace testing_support {

std::string Utf8FromCp1251(const std::string& in);

}  // namespace testing_support
