#include "app/qt/text/text_codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace qtui {

QString FromCp1251(std::string_view bytes) {
  QStringDecoder decoder("windows-1251");
  if (!decoder.isValid()) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string ToCp1251(const QString& text) {
  QStringEncoder encoder("windows-1251", QStringConverter::Flag::Default);
  if (!encoder.isValid()) return text.toLatin1().toStdString();
  QByteArray out = encoder.encode(text);
  return std::string(out.constData(), static_cast<size_t>(out.size()));
}

}  // namespace qtui
