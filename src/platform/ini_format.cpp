#include "platform/ini_format.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <array>
#include <optional>

namespace {

QString FromUtf8(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// As QString::toStdString gives the text: a lone surrogate (a "\xDDDD" escape) has no UTF-8 form
// and Qt's encoder writes "?".
std::string ToUtf8(QStringView text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void Append(const QByteArray& bytes, std::string& out) {
  out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool IsAsciiLetterOrDigit(char16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsHexDigit(char16_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int OctalValue(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

constexpr char kUpperHex[] = "0123456789ABCDEF";

void AppendLowerHex(char16_t value, std::string& out) { Append(QByteArray::number(value, 16), out); }

// The name after its escapes: the file's bytes are UTF-8 first, then "%XX" and "%UXXXX" give a
// character each (their digits as QString::toUShort reads them) and "\" separates groups.
QString UnescapeKeyText(std::string_view raw) {
  const QString decoded = FromUtf8(raw);
  const qsizetype size = decoded.size();
  QString result;
  result.reserve(size);
  qsizetype i = 0;
  while (i < size) {
    const QChar c = decoded.at(i);
    if (c == u'\\') {
      result += u'/';
      ++i;
      continue;
    }
    if (c != u'%' || i + 1 == size) {
      result += c;
      ++i;
      continue;
    }
    qsizetype first = i + 1;
    qsizetype digits = 2;
    if (decoded.at(first) == u'U') {
      ++first;
      digits = 4;
    }
    bool number = false;
    const ushort value = first + digits <= size ? QStringView(decoded).sliced(first, digits).toUShort(&number, 16) : 0;
    if (!number) {
      result += u'%';
      ++i;
      continue;
    }
    result += QChar(value);
    i = first + digits;
  }
  return result;
}

void AppendEscapedKeyText(QStringView name, std::string& out) {
  for (const QChar qc : name) {
    const char16_t c = qc.unicode();
    if (c == '/') {
      out.push_back('\\');
    } else if (IsAsciiLetterOrDigit(c) || c == '_' || c == '-' || c == '.') {
      out.push_back(static_cast<char>(c));
    } else if (c <= 0xFF) {
      out.push_back('%');
      out.push_back(kUpperHex[c / 16]);
      out.push_back(kUpperHex[c % 16]);
    } else {
      out += "%U";
      for (int shift = 12; shift >= 0; shift -= 4) {
        out.push_back(kUpperHex[(c >> shift) & 0xF]);
      }
    }
  }
}

// One value of the file after its escapes: either a text or, with unquoted commas, a list.
struct UnescapedValue {
  QString text;
  QStringList list;
  bool isList = false;
};

void ChopTrailingBlanks(QString& text, qsizetype limit) {
  while (text.size() > limit && (text.back() == u' ' || text.back() == u'\t')) {
    text.chop(1);
  }
}

UnescapedValue UnescapeValue(std::string_view raw) {
  UnescapedValue value;
  QString& current = value.text;
  bool inQuotes = false;
  bool currentQuoted = false;
  // One decoder for the whole value, as QSettings has it: a UTF-8 sequence that an escape, a
  // quote or a comma cuts in two is completed by the next piece or given up.
  QStringDecoder fromUtf8(QStringDecoder::Utf8);
  std::size_t i = 0;
  const std::size_t size = raw.size();
  const auto skipBlanks = [&] {
    while (i < size && (raw[i] == ' ' || raw[i] == '\t')) {
      ++i;
    }
  };
  skipBlanks();
  // Blanks before this length are protected from the final chop: they came from escapes.
  qsizetype chopLimit = 0;
  // A backslash that ends the value leaves the blanks before it as they are.
  bool chopAtEnd = true;
  while (i < size) {
    const char c = raw[i];
    if (c == '\\') {
      ++i;
      if (i >= size) {
        chopAtEnd = false;
        break;
      }
      const char escaped = raw[i++];
      static constexpr std::array<std::pair<char, char16_t>, 11> kSimple{{{'a', '\a'}, {'b', '\b'}, {'f', '\f'},
                                                                          {'n', '\n'}, {'r', '\r'}, {'t', '\t'},
                                                                          {'v', '\v'}, {'"', '"'}, {'?', '?'},
                                                                          {'\'', '\''}, {'\\', '\\'}}};
      bool simple = false;
      for (const auto& [code, meaning] : kSimple) {
        if (escaped == code) {
          current += QChar(meaning);
          simple = true;
          break;
        }
      }
      if (!simple) {
        if (escaped == 'x') {
          if (i >= size) {
            chopAtEnd = false;
            break;
          }
          if (HexValue(raw[i]) >= 0) {
            char16_t number = 0;
            while (i < size && HexValue(raw[i]) >= 0) {
              number = static_cast<char16_t>((number << 4) + HexValue(raw[i]));
              ++i;
            }
            current += QChar(number);
          }
        } else if (OctalValue(escaped) >= 0) {
          auto number = static_cast<char16_t>(OctalValue(escaped));
          while (i < size && OctalValue(raw[i]) >= 0) {
            number = static_cast<char16_t>((number << 3) + OctalValue(raw[i]));
            ++i;
          }
          current += QChar(number);
        } else if (escaped == '\n' || escaped == '\r') {
          // A line continued after a backslash; \r\n and \n\r count as one line end.
          if (i < size && (raw[i] == '\n' || raw[i] == '\r') && raw[i] != escaped) {
            ++i;
          }
        }
        // Any other escaped character is dropped with its backslash.
      }
      chopLimit = current.size();
      continue;
    }
    if (c == '"') {
      ++i;
      currentQuoted = true;
      inQuotes = !inQuotes;
      if (!inQuotes) {
        skipBlanks();
        chopLimit = current.size();
      }
      continue;
    }
    if (c == ',' && !inQuotes) {
      if (!currentQuoted) {
        ChopTrailingBlanks(current, chopLimit);
      }
      value.isList = true;
      value.list.append(current);
      current.clear();
      currentQuoted = false;
      ++i;
      skipBlanks();
      chopLimit = 0;
      continue;
    }
    std::size_t j = i + 1;
    while (j < size && raw[j] != '\\' && raw[j] != '"' && raw[j] != ',') {
      ++j;
    }
    const QString piece = fromUtf8(QByteArrayView(raw.data() + i, static_cast<qsizetype>(j - i)));
    current += piece;
    i = j;
  }
  if (chopAtEnd && !currentQuoted) {
    ChopTrailingBlanks(current, chopLimit);
  }
  if (value.isList) {
    value.list.append(current);
    current.clear();
  }
  return value;
}

// Qt's typed forms: "@Rect(x y w h)", "@Size(w h)" and "@Point(x y)" with as many numbers as
// QSettings' own split counts (a blank or ")" after each); anything else is a text to it.
bool IsTypedGeometry(const QString& text) {
  static constexpr std::array<std::pair<const char*, qsizetype>, 3> kForms{
      {{"@Rect(", 4}, {"@Size(", 2}, {"@Point(", 2}}};
  for (const auto& [form, count] : kForms) {
    const QLatin1StringView prefix(form);
    if (text.startsWith(prefix)) {
      const QStringView arguments = QStringView(text).sliced(prefix.size());
      return arguments.count(u' ') + arguments.count(u')') == count;
    }
  }
  return false;
}

// What a single text stands for, as QSettings reads it: "@@" escapes a leading "@";
// "@ByteArray(...)" is binary; Qt's typed forms are kept aside; "@Invalid()" is no value.
std::optional<IniValue> DecodeSingle(const QString& text) {
  IniValue value;
  if (text.startsWith(u'@')) {
    if (text.endsWith(u')')) {
      if (text.startsWith(QLatin1StringView("@ByteArray("))) {
        value.kind = IniValue::Kind::Bytes;
        const QByteArray bytes = QStringView(text).sliced(11).chopped(1).toLatin1();
        value.bytes.assign(bytes.begin(), bytes.end());
        return value;
      }
      if (text.startsWith(QLatin1StringView("@String("))) {
        value.kind = IniValue::Kind::Text;
        value.text = ToUtf8(QStringView(text).sliced(8).chopped(1));
        return value;
      }
      // QSettings reads a streamed form with QDataStream, which takes the lengths in it on
      // trust; they stay Other here.
      if (text.startsWith(QLatin1StringView("@Variant(")) || text.startsWith(QLatin1StringView("@DateTime(")) ||
          IsTypedGeometry(text)) {
        return value;
      }
      if (text == QLatin1StringView("@Invalid()")) {
        return std::nullopt;
      }
    }
    if (text.startsWith(QLatin1StringView("@@"))) {
      value.kind = IniValue::Kind::Text;
      value.text = ToUtf8(QStringView(text).sliced(1));
      return value;
    }
  }
  value.kind = IniValue::Kind::Text;
  value.text = ToUtf8(text);
  return value;
}

// The escapes of one value text; a raw (non-codec) text is one whose characters are bytes.
void AppendEscapedValue(QStringView text, bool bytesOnly, std::string& out) {
  const std::size_t start = out.size();
  bool needsQuotes = false;
  bool escapeNextIfHexDigit = false;
  QStringEncoder toUtf8(QStringEncoder::Utf8);
  for (const QChar qc : text) {
    const char16_t c = qc.unicode();
    if (c == ';' || c == ',' || c == '=') {
      needsQuotes = true;
    }
    // After \0 or \xNN a hex digit would be read as part of the number.
    if (escapeNextIfHexDigit && IsHexDigit(c)) {
      out += "\\x";
      AppendLowerHex(c, out);
      continue;
    }
    escapeNextIfHexDigit = false;
    switch (c) {
      case '\0': out += "\\0"; escapeNextIfHexDigit = true; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      case '"':
      case '\\':
        out.push_back('\\');
        out.push_back(static_cast<char>(c));
        break;
      default:
        if (c <= 0x1F || (c >= 0x7F && bytesOnly)) {
          out += "\\x";
          AppendLowerHex(c, out);
          escapeNextIfHexDigit = true;
        } else if (c < 0x80) {
          out.push_back(static_cast<char>(c));
        } else {
          // The encoder keeps the first half of a surrogate pair until the second comes.
          const QByteArray encoded = toUtf8(QStringView(&qc, 1));
          Append(encoded, out);
        }
    }
  }
  if (needsQuotes || (out.size() > start && (out[start] == ' ' || out.back() == ' '))) {
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(start), '"');
    out.push_back('"');
  }
}

}  // namespace

std::string IniUnescapeKey(std::string_view raw) { return ToUtf8(UnescapeKeyText(raw)); }

void IniAppendEscapedKey(std::string_view name, std::string& out) { AppendEscapedKeyText(FromUtf8(name), out); }

std::optional<std::string> IniUnescapeSection(std::string_view raw) {
  const QLatin1StringView header(raw.data(), static_cast<qsizetype>(raw.size()));
  if (header.compare(QLatin1StringView("general"), Qt::CaseInsensitive) == 0) {
    return std::nullopt;
  }
  if (header.compare(QLatin1StringView("%general"), Qt::CaseInsensitive) == 0) {
    return std::string(raw.substr(1));
  }
  return IniUnescapeKey(raw);
}

void IniAppendEscapedSection(std::string_view name, std::string& out) {
  if (name == "General") {
    out += "%General";
    return;
  }
  IniAppendEscapedKey(name, out);
}

IniValue IniDecodeValue(std::string_view raw) {
  UnescapedValue unescaped = UnescapeValue(raw);
  if (!unescaped.isList) {
    std::optional<IniValue> value = DecodeSingle(unescaped.text);
    return value ? std::move(*value) : IniValue{};
  }
  IniValue value;
  value.kind = IniValue::Kind::List;
  for (QString& element : unescaped.list) {
    if (element.startsWith(u'@')) {
      if (!element.startsWith(QLatin1StringView("@@"))) {
        // A list with a typed element is a list of variants, nothing this program reads.
        return IniValue{};
      }
      element.remove(0, 1);
    }
    value.list.push_back(ToUtf8(element));
  }
  return value;
}

void IniAppendEncodedText(std::string_view utf8, std::string& out) {
  QString text = FromUtf8(utf8);
  if (text.startsWith(u'@')) {
    text.prepend(u'@');
  }
  AppendEscapedValue(text, false, out);
}

void IniAppendEncodedBytes(std::span<const std::uint8_t> bytes, std::string& out) {
  QString text = QStringLiteral("@ByteArray(");
  text += QLatin1StringView(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  text += u')';
  AppendEscapedValue(text, true, out);
}
