// The one place where the program's Windows-1251 texts meet Qt's Unicode:
// the core's table (app/cp1251.h) on QString.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace qtui {

QString FromCp1251(std::string_view bytes);
// Characters with no Windows-1251 form become '?'.
std::string ToCp1251(const QString& text);

}  // namespace qtui
