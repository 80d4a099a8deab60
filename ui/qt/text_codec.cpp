#include "ui/qt/text_codec.h"

#include "app/cp1251.h"

namespace qtui {

QString FromCp1251(std::string_view bytes) {
  QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* to = out.data();
  for (unsigned char b : bytes) *to++ = QChar(app::Utf16FromCp1251(b));
  return out;
}

std::string ToCp1251(const QString& text) {
  return app::Cp1251FromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

}  // namespace qtui
