#include "platform/ini_format.h"

#include <algorithm>
#include <array>
#include <optional>

#include <QString>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The length of the UTF-8 sequence that the lead byte starts; 0 for a byte that starts none.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The character of the whole sequence at the start of `bytes`, when it is one.
std::optional<char32_t> DecodeSequence(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t length = SequenceLength(lead);
  if (length == 0 || length > bytes.size()) {
    return std::nullopt;
  }
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(bytes[k]);
    if ((next & 0xC0) != 0x80) {
      return std::nullopt;
    }
    code = (code << 6) | (next & 0x3F);
  }
  if (code < kMinimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return std::nullopt;
  }
  return code;
}

void AppendUtf16(char32_t code, std::u16string& out) {
  if (code >= 0x10000) {
    code -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(code));
  }
}

// UTF-8 to UTF-16 the way QString::fromUtf8 reads it: every byte that starts no valid sequence
// becomes one replacement character.
void AppendUtf16FromUtf8(std::string_view bytes, std::u16string& out) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (const std::optional<char32_t> code = DecodeSequence(bytes.substr(i))) {
      AppendUtf16(*code, out);
      i += SequenceLength(static_cast<unsigned char>(bytes[i]));
    } else {
      out.push_back(kReplacement);
      ++i;
    }
  }
}

// One more piece of a text that QSettings decodes with one decoder from start to end (Qt's
// stateful decoder): a sequence cut off by the end of a piece waits in `pending` for the next
// piece, and is lost when none comes. When the next piece does not complete it, the decoder
// gives one replacement character and passes over that piece's first byte.
void AppendUtf16FromUtf8Piece(std::string_view bytes, std::string& pending, std::u16string& out) {
  if (!pending.empty() && !bytes.empty()) {
    const std::size_t needed = SequenceLength(static_cast<unsigned char>(pending[0])) - pending.size();
    const std::size_t available = std::min(needed, bytes.size());
    const std::string_view more = bytes.substr(0, available);
    const bool continues = std::all_of(more.begin(), more.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    });
    if (continues && available < needed) {
      pending += more;
      return;
    }
    const std::string sequence = pending + std::string(more);
    const std::optional<char32_t> code = continues ? DecodeSequence(sequence) : std::nullopt;
    if (code) {
      AppendUtf16(*code, out);
      bytes.remove_prefix(available);
    } else {
      out.push_back(kReplacement);
      bytes.remove_prefix(1);
    }
    pending.clear();
  }
  // A sequence that the end of this piece cuts off waits for the next one.
  std::size_t tail = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) {
      continue;  // a continuation byte: look further back for the lead
    }
    if (SequenceLength(c) > back) {
      tail = bytes.size() - back;
    }
    break;
  }
  AppendUtf16FromUtf8(bytes.substr(0, tail), out);
  pending += bytes.substr(tail);
}

std::u16string Utf16FromUtf8(std::string_view bytes) {
  std::u16string out;
  AppendUtf16FromUtf8(bytes, out);
  return out;
}

// Qt's own encoder, as QString::toStdString gives the text: a lone surrogate (a "\\xDDDD" escape)
// has no UTF-8 form and becomes "?".
std::string Utf8FromUtf16(std::u16string_view text) {
  const QByteArray bytes = QStringView(text).toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool IsAsciiLetterOrDigit(char16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsHexDigit(char16_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int HexValue(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int OctalValue(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";

void AppendLowerHex(unsigned value, std::string& out) {
  std::array<char, 8> digits{};
  std::size_t n = 0;
  do {
    digits[n++] = kLowerHex[value % 16];
    value /= 16;
  } while (value != 0);
  while (n > 0) {
    out.push_back(digits[--n]);
  }
}

// The digits of a %XX or %UXXXX escape, read as QString::toUShort reads a hexadecimal number:
// white space around it, a "+" and a "0x" allowed, a NUL ending it.
std::optional<unsigned> HexField(std::u16string_view field) {
  // The number is read as a C string: a NUL ends it.
  field = field.substr(0, field.find(u'\0'));
  const auto isSpace = [](char16_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!field.empty() && isSpace(field.front())) {
    field.remove_prefix(1);
  }
  while (!field.empty() && isSpace(field.back())) {
    field.remove_suffix(1);
  }
  if (!field.empty() && field.front() == '+') {
    field.remove_prefix(1);
  }
  if (field.size() > 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X')) {
    field.remove_prefix(2);
  }
  if (field.empty()) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (const char16_t c : field) {
    const int digit = HexValue(c);
    if (digit < 0) {
      return std::nullopt;
    }
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

std::u16string UnescapeKeyUtf16(std::string_view raw) {
  const std::u16string decoded = Utf16FromUtf8(raw);
  std::u16string result;
  result.reserve(decoded.size());
  std::size_t i = 0;
  while (i < decoded.size()) {
    const char16_t c = decoded[i];
    if (c == '\\') {
      result.push_back('/');
      ++i;
      continue;
    }
    if (c != '%' || i + 1 == decoded.size()) {
      result.push_back(c);
      ++i;
      continue;
    }
    std::size_t first = i + 1;
    std::size_t digits = 2;
    if (decoded[first] == 'U') {
      ++first;
      digits = 4;
    }
    const std::optional<unsigned> value =
        first + digits <= decoded.size() ? HexField(std::u16string_view(decoded).substr(first, digits)) : std::nullopt;
    if (!value) {
      result.push_back('%');
      ++i;
      continue;
    }
    result.push_back(static_cast<char16_t>(*value));
    i = first + digits;
  }
  return result;
}

void AppendEscapedKeyUtf16(std::u16string_view name, std::string& out) {
  for (const char16_t c : name) {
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

bool StartsWith(std::u16string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (text[i] != static_cast<unsigned char>(prefix[i])) {
      return false;
    }
  }
  return true;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

// One value of the file after its escapes: either a text or, with unquoted commas, a list.
struct UnescapedValue {
  std::u16string text;
  std::vector<std::u16string> list;
  bool isList = false;
};

void ChopTrailingBlanks(std::u16string& text, std::size_t limit) {
  while (text.size() > limit && (text.back() == ' ' || text.back() == '\t')) {
    text.pop_back();
  }
}

UnescapedValue UnescapeValue(std::string_view raw) {
  UnescapedValue value;
  std::u16string& current = value.text;
  bool inQuotes = false;
  bool currentQuoted = false;
  std::string pendingBytes;  // the start of a UTF-8 sequence that the next piece may complete
  std::size_t i = 0;
  const std::size_t size = raw.size();
  const auto skipBlanks = [&] {
    while (i < size && (raw[i] == ' ' || raw[i] == '\t')) {
      ++i;
    }
  };
  skipBlanks();
  // Blanks before this length are protected from the final chop: they came from escapes.
  std::size_t chopLimit = 0;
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
          current.push_back(meaning);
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
          if (IsHexDigit(static_cast<unsigned char>(raw[i]))) {
            char16_t number = 0;
            while (i < size && HexValue(static_cast<unsigned char>(raw[i])) >= 0) {
              number = static_cast<char16_t>((number << 4) + HexValue(static_cast<unsigned char>(raw[i])));
              ++i;
            }
            current.push_back(number);
          }
        } else if (OctalValue(escaped) >= 0) {
          auto number = static_cast<char16_t>(OctalValue(escaped));
          while (i < size && OctalValue(raw[i]) >= 0) {
            number = static_cast<char16_t>((number << 3) + OctalValue(raw[i]));
            ++i;
          }
          current.push_back(number);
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
      value.list.push_back(std::move(current));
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
    AppendUtf16FromUtf8Piece(raw.substr(i, j - i), pendingBytes, current);
    i = j;
  }
  if (chopAtEnd && !currentQuoted) {
    ChopTrailingBlanks(current, chopLimit);
  }
  if (value.isList) {
    value.list.push_back(std::move(current));
    current.clear();
  }
  return value;
}

// What a single text stands for: "@@" escapes a leading "@"; "@ByteArray(...)" is binary; Qt's
// typed forms are kept aside; "@Invalid()" is no value.
std::optional<IniValue> DecodeSingle(const std::u16string& text) {
  IniValue value;
  if (!text.empty() && text.front() == '@') {
    if (text.back() == ')') {
      if (StartsWith(text, "@ByteArray(")) {
        value.kind = IniValue::Kind::Bytes;
        for (std::size_t k = 11; k + 1 < text.size(); ++k) {
          const char16_t c = text[k];
          value.bytes.push_back(c <= 0xFF ? static_cast<std::uint8_t>(c) : static_cast<std::uint8_t>('?'));
        }
        return value;
      }
      if (StartsWith(text, "@String(")) {
        value.kind = IniValue::Kind::Text;
        value.text = Utf8FromUtf16(std::u16string_view(text).substr(8, text.size() - 9));
        return value;
      }
      for (const std::string_view typed : {"@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point("}) {
        if (StartsWith(text, typed)) {
          value.kind = IniValue::Kind::Other;
          return value;
        }
      }
      if (StartsWith(text, "@Invalid()") && text.size() == 10) {
        return std::nullopt;
      }
    }
    if (StartsWith(text, "@@")) {
      value.kind = IniValue::Kind::Text;
      value.text = Utf8FromUtf16(std::u16string_view(text).substr(1));
      return value;
    }
  }
  value.kind = IniValue::Kind::Text;
  value.text = Utf8FromUtf16(text);
  return value;
}

// The escapes of one value text; a raw (non-codec) text is one whose characters are bytes.
void AppendEscapedValue(std::u16string_view text, bool bytesOnly, std::string& out) {
  const std::size_t start = out.size();
  bool needsQuotes = false;
  bool escapeNextIfHexDigit = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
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
          const std::size_t pairLength =
              (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ? 2 : 1;
          out += Utf8FromUtf16(text.substr(i, pairLength));
          i += pairLength - 1;
        }
    }
  }
  if (needsQuotes || (out.size() > start && (out[start] == ' ' || out.back() == ' '))) {
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(start), '"');
    out.push_back('"');
  }
}

}  // namespace

std::string IniUnescapeKey(std::string_view raw) { return Utf8FromUtf16(UnescapeKeyUtf16(raw)); }

void IniAppendEscapedKey(std::string_view name, std::string& out) { AppendEscapedKeyUtf16(Utf16FromUtf8(name), out); }

std::optional<std::string> IniUnescapeSection(std::string_view raw) {
  if (EqualsIgnoringAsciiCase(raw, "general")) {
    return std::nullopt;
  }
  if (EqualsIgnoringAsciiCase(raw, "%general")) {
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
  for (std::u16string& element : unescaped.list) {
    if (!element.empty() && element.front() == '@') {
      if (element.size() < 2 || element[1] != '@') {
        // A list with a typed element is a list of variants, nothing this program reads.
        return IniValue{};
      }
      element.erase(0, 1);
    }
    value.list.push_back(Utf8FromUtf16(element));
  }
  return value;
}

void IniAppendEncodedText(std::string_view utf8, std::string& out) {
  std::u16string text = Utf16FromUtf8(utf8);
  if (!text.empty() && text.front() == '@') {
    text.insert(text.begin(), u'@');
  }
  AppendEscapedValue(text, false, out);
}

void IniAppendEncodedBytes(std::span<const std::uint8_t> bytes, std::string& out) {
  std::u16string text = u"@ByteArray(";
  for (const std::uint8_t byte : bytes) {
    text.push_back(byte);
  }
  text.push_back(u')');
  AppendEscapedValue(text, true, out);
}
