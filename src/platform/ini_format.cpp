#include "platform/ini_format.h"

#include <array>
#include <optional>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// UTF-8 to UTF-16 the way QString::fromUtf8 reads it: every byte that starts no valid sequence
// becomes one replacement character.
void AppendUtf16FromUtf8(std::string_view bytes, std::u16string& out) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    int length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07, minimum = 0x10000;
    }
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= bytes.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    valid = valid && code >= minimum && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (!valid) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += static_cast<std::size_t>(length);
  }
}

std::u16string Utf16FromUtf8(std::string_view bytes) {
  std::u16string out;
  AppendUtf16FromUtf8(bytes, out);
  return out;
}

void AppendUtf8(char32_t code, std::string& out) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// A lone surrogate has no UTF-8 form; it becomes the replacement character.
std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      AppendUtf8(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00), out);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(kReplacement, out);
    } else {
      AppendUtf8(unit, out);
    }
  }
  return out;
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
    bool valid = first + digits <= decoded.size();
    unsigned value = 0;
    for (std::size_t k = 0; valid && k < digits; ++k) {
      const int digit = HexValue(decoded[first + k]);
      valid = digit >= 0;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    if (!valid) {
      result.push_back('%');
      ++i;
      continue;
    }
    result.push_back(static_cast<char16_t>(value));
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
    AppendUtf16FromUtf8(raw.substr(i, j - i), current);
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

std::string IniUnescapeSection(std::string_view raw) {
  if (EqualsIgnoringAsciiCase(raw, "general")) {
    return {};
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
