#include "app/qt/text/text_codec.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

namespace qtui {

QString FromCp1251(std::string_view bytes) {
  QStringDecoder decoder("windows-1251");
  if (!decoder.isValid()) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string ToCp1251(const QString& text) {
  // Where a character has no place in the code page the encoder writes ICU's
  // substitute, 0x1A, a control character that would go into settings.ini as
  // it stands; asked for zeros there instead, we put the "?" Windows puts.
  QStringEncoder encoder("windows-1251", QStringConverter::Flag::ConvertInvalidToNull);
  if (!encoder.isValid()) return text.toLatin1().toStdString();
  QByteArray out = encoder.encode(text);
  // The code page gives every character one byte, one beyond the BMP too, so
  // the bytes line up with the characters.
  const QList<uint> characters = text.toUcs4();
  if (characters.size() == out.size()) {
    for (qsizetype i = 0; i < out.size(); ++i)
      if (out[i] == '\0' && characters[i] != 0) out[i] = '?';
  }
  return std::string(out.constData(), static_cast<size_t>(out.size()));
}

}  // namespace qtui
