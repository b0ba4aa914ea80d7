#include "platform/codepage.h"

#include <QHash>
#include <QString>

#include <array>

namespace {

// Code page 866 to 1251. ASCII stays; the Cyrillic letters and the signs that 1251 also has map
// exactly; box drawing and shading become ASCII look-alikes so that DOS tables stay aligned;
// what 1251 lacks otherwise becomes '?'.
constexpr std::array<unsigned char, 128> kOemUpperHalf = [] {
  std::array<unsigned char, 128> table{};
  for (std::size_t i = 0; i < 32; ++i) {
    table[i] = static_cast<unsigned char>(0xC0 + i);         // А..Я
  }
  for (std::size_t i = 0; i < 16; ++i) {
    table[0x20 + i] = static_cast<unsigned char>(0xE0 + i);  // а..п
    table[0x60 + i] = static_cast<unsigned char>(0xF0 + i);  // р..я
  }
  // 0xB0..0xDF: shades, box drawing, blocks.
  constexpr char kBoxes[] =
      "###|++++++|+++++"   // B0..BF  ░▒▓│┤╡╢╖╕╣║╗╝╜╛┐
      "+++++++++++++=++"   // C0..CF  └┴┬├─┼╞╟╚╔╩╦╠═╬╧
      "+++++++++++#####";  // D0..DF  ╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀
  for (std::size_t i = 0; i < 48; ++i) {
    table[0x30 + i] = static_cast<unsigned char>(kBoxes[i]);
  }
  table[0x44] = '-';  // C4 ─
  constexpr unsigned char kTail[16] = {
      0xA8, 0xB8,  // Ё ё
      0xAA, 0xBA,  // Є є
      0xAF, 0xBF,  // Ї ї
      0xA1, 0xA2,  // Ў ў
      0xB0,        // °
      '?',         // ∙ (bullet operator)
      0xB7,        // ·
      '?',         // √
      0xB9,        // №
      0xA4,        // ¤
      '#',         // ■
      0xA0,        // no-break space
  };
  for (std::size_t i = 0; i < 16; ++i) {
    table[0x70 + i] = kTail[i];
  }
  return table;
}();

constexpr std::array<unsigned char, 256> kOemToAnsi = [] {
  std::array<unsigned char, 256> table{};
  for (std::size_t i = 0; i < 256; ++i) {
    table[i] = i < 0x80 ? static_cast<unsigned char>(i) : kOemUpperHalf[i - 0x80];
  }
  return table;
}();

constexpr std::array<char16_t, 64> kAnsiHighSigns = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

constexpr std::array<char16_t, 256> kAnsiToUnicode = [] {
  std::array<char16_t, 256> table{};
  for (std::size_t i = 0; i < 128; ++i) {
    table[i] = static_cast<char16_t>(i);
  }
  for (std::size_t i = 0; i < 64; ++i) {
    table[0x80 + i] = kAnsiHighSigns[i];
    table[0xC0 + i] = static_cast<char16_t>(0x0410 + i);
  }
  return table;
}();

const QHash<char16_t, unsigned char>& UnicodeToAnsiTable() {
  static const QHash<char16_t, unsigned char> table = [] {
    QHash<char16_t, unsigned char> result;
    for (std::size_t i = 256; i-- > 0;) {
      if (kAnsiToUnicode[i] != 0xFFFD) {
        result.insert(kAnsiToUnicode[i], static_cast<unsigned char>(i));
      }
    }
    return result;
  }();
  return table;
}

}  // namespace

unsigned char OemByteToAnsi(unsigned char oem) { return kOemToAnsi[oem]; }

void OemToAnsi(char* text, std::size_t length) {
  // One lookup per byte and no branch: mixed Cyrillic and ASCII defeats branch prediction, and
  // the catalogue load converts a million records.
  for (std::size_t i = 0; i < length; ++i) {
    text[i] = static_cast<char>(kOemToAnsi[static_cast<unsigned char>(text[i])]);
  }
}

void OemToAnsi(std::string& text) { OemToAnsi(text.data(), text.size()); }

char16_t AnsiByteToUnicode(unsigned char ansi) { return kAnsiToUnicode[ansi]; }

QString AnsiToQString(std::string_view ansi) {
  QString result(static_cast<qsizetype>(ansi.size()), Qt::Uninitialized);
  QChar* out = result.data();
  for (std::size_t i = 0; i < ansi.size(); ++i) {
    out[i] = QChar(kAnsiToUnicode[static_cast<unsigned char>(ansi[i])]);
  }
  return result;
}

std::string AnsiToUtf8(std::string_view ansi) { return AnsiToQString(ansi).toStdString(); }

std::string AnsiToShownUtf8(std::string_view ansi) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string shown;
  std::size_t plainFrom = 0;
  for (std::size_t i = 0; i < ansi.size(); ++i) {
    const auto byte = static_cast<unsigned char>(ansi[i]);
    if (byte >= 0x20 && byte != 0x7F) {
      continue;
    }
    shown += AnsiToUtf8(ansi.substr(plainFrom, i - plainFrom));
    shown += {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
    plainFrom = i + 1;
  }
  return shown + AnsiToUtf8(ansi.substr(plainFrom));
}

std::string QStringToAnsi(const QString& text) {
  const auto& table = UnicodeToAnsiTable();
  std::string result;
  result.reserve(static_cast<std::size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // A character beyond U+FFFF is two UTF-16 units but one character, so one '?'.
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      ++i;
    }
    const auto found = table.constFind(c.unicode());
    result.push_back(found == table.constEnd() ? '?' : static_cast<char>(found.value()));
  }
  return result;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  return QStringToAnsi(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}
