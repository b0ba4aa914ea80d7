// The settings file stays QSettings' INI file: what QSettings wrote reads the same, what the
// store writes QSettings reads, and a rewrite leaves every foreign byte where it was.
#include "platform/settings_file_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QStringList>

#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Value = std::variant<int, std::string, Bytes>;

// One value to store. The alternative held by the variant decides how it is checked: with readInt,
// readText or readBinary.
struct Setting {
  std::string section;
  std::string key;
  Value value;
};

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Binary mode keeps carriage returns and line feeds as they are, which the byte-for-byte
// comparisons need. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// QSettings keeps a cache of files by name that a quick rewrite of the same size can fool; a
// copy under a name never used before is read fresh.
std::map<std::string, QVariant> ReadWithQSettings(const std::string& path) {
  // Both statics outlive the call: the counter so that no copy's name comes twice, the folder so
  // that it stays until the program ends.
  static int copies = 0;
  static TempDir folder;
  const std::string copy = folder.write("copy" + std::to_string(++copies) + ".conf", ReadFile(path));
  QSettings settings(Q(copy), QSettings::IniFormat);
  std::map<std::string, QVariant> values;
  for (const QString& key : settings.allKeys()) {
    values[key.toStdString()] = settings.value(key);
  }
  return values;
}

// How the program read a QSettings value before it had its own reader.
std::string TextAsQSettingsGaveIt(const QVariant& value) {
  // Byte arrays and invalid values give the same marker that the callers pass to readText as its
  // default, so that both sides compare equal when the store finds no text.
  if (!value.isValid() || value.typeId() == QMetaType::QByteArray) {
    return "<default>";
  }
  // An unquoted comma makes QSettings return a list. Joined again, 1,2 is one text; a quoted "3,4"
  // and the two pieces 3 and 4 look alike in it.
  if (value.typeId() == QMetaType::QStringList) {
    return value.toStringList().join(u',').toStdString();
  }
  return value.toString().toStdString();
}

Bytes AllByteValues() {
  Bytes bytes;
  for (int b = 0; b < 256; ++b) {
    bytes.push_back(static_cast<std::uint8_t>(b));
  }
  return bytes;
}

// Values picked to strain the escaping, shared by the tests of both directions. A hex digit after
// an escaped byte is one trap: DigitsAfterZero holds 0 and then '1', which must not be read as
// part of the escape. Others are blanks at the ends, which are trimmed unless quoted, texts that
// look like @ByteArray forms, and a group really named General, which must stay apart from the top
// level.
const std::vector<Setting>& AwkwardSettings() {
  static const std::vector<Setting> settings = {
      {"History", "0", std::string("12 340")},
      {"Font", "ViewFont", AllByteValues()},
      {"Font", "Empty", Bytes{}},
      {"Font", "DigitsAfterZero", Bytes{0, '1', 'a', 'F', 0x1F, '7'}},
      {"Font", "LooksLikeAForm", Bytes{'@', 'V', 'a', 'r', '(', ')', '"', '\\', ';', ',', '='}},
      {"Font", "ViewFontColor", -2},
      {"Font", "ViewBkColor", INT_MAX},
      {"CD", "CDdrive", INT_MIN},
      {"Texts", "empty", std::string()},
      {"Texts", "blanks", std::string("  lead and trail  ")},
      {"Texts", "comma", std::string("a,b")},
      {"Texts", "semicolon", std::string("semi;colon")},
      {"Texts", "equals", std::string("eq=uals")},
      {"Texts", "quote and backslash", std::string("say \"hi\" \\ there")},
      {"Texts", "controls", std::string("tab\tnl\nret\rbell\a\x01" "1f\x7f")},
      {"Texts", "cyrillic and emoji", std::string("ключ значение \xF0\x9F\x98\x80")},
      {"Texts", "at", std::string("@at start")},
      {"Texts", "at at", std::string("@@double")},
      {"Texts", "fake bytes", std::string("@ByteArray(fake)")},
      {"Texts", "quoted", std::string("\"quoted\"")},
      {"Texts", "ключ", std::string("cyrillic key")},
      {"Texts", "per%cent", std::string("percent key")},
      {"Texts", "dot.dash-under_UPPER", std::string("plain key")},
      {"Odd Section", "k", std::string("section with a blank")},
      {"Раздел", "k", std::string("cyrillic section")},
      {"General", "k", std::string("a group really named General")},
      {"Outer", "inner/leaf", std::string("nested group")},
      {"Drives", "D", std::string("/media/диск 1")},
  };
  return settings;
}

// A slash inside the key nests: Outer with inner/leaf gives Outer/inner/leaf, the form in which
// QSettings lists it.
std::string FullKey(const Setting& s) { return s.section + "/" + s.key; }

QVariant AsQVariant(const Value& value) {
  if (const int* number = std::get_if<int>(&value)) {
    return *number;
  }
  if (const auto* text = std::get_if<std::string>(&value)) {
    return Q(*text);
  }
  const Bytes& bytes = std::get<Bytes>(value);
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The defaults passed here, 12345 and the marker text, occur as no value in the table, so a key
// the store does not find shows as a mismatch. An empty byte value still differs from a missing
// one, since readBinary returns an optional.
void ExpectStoreHolds(const SettingsReader& store, const Setting& s) {
  SCOPED_TRACE(FullKey(s));
  if (const int* number = std::get_if<int>(&s.value)) {
    EXPECT_EQ(store.readInt(s.section, s.key, 12345), *number);
  } else if (const auto* text = std::get_if<std::string>(&s.value)) {
    EXPECT_EQ(store.readText(s.section, s.key, "<default>"), *text);
  } else {
    EXPECT_EQ(store.readBinary(s.section, s.key), std::get<Bytes>(s.value));
  }
}

TEST(SettingsFileFormat, WhatQSettingsWroteReadsTheSame) {
  TempDir folder;
  const std::string path = folder.file("Pagorin.conf");
  {
    QSettings settings(Q(path), QSettings::IniFormat);
    for (const Setting& s : AwkwardSettings()) {
      settings.setValue(Q(FullKey(s)), AsQVariant(s.value));
    }
    // sync() writes the file now, so that the status checked next covers the writing; the end of
    // the block then destroys the QSettings before the store opens the file.
    settings.sync();
    ASSERT_EQ(settings.status(), QSettings::NoError);
  }
  const SettingsFileStore store(path);
  for (const Setting& s : AwkwardSettings()) {
    ExpectStoreHolds(store, s);
  }
}

TEST(SettingsFileFormat, WhatTheStoreWroteQSettingsReadsAndForeignKeysStay) {
  // Content the store has to carry along: comments, odd spacing, mixed line ends, a continued line
  // and a typed value. The old Texts/comma is the one key that the table sets as well.
  const std::string foreign =
      "; a comment QSettings drops but we keep\n"
      "[General]\ntop=level\n\n"
      "[Foreign]\nlist = 1, 2 ,\"3,4\"\nodd = \"x\" y ; trailing comment\r\n"
      "continued=a\\\nb\n"
      "typed=@Rect(1 2 3 4)\n"
      "[Texts]\ncomma=old value to be replaced\n";
  for (const bool withForeignFile : {false, true}) {
    SCOPED_TRACE(withForeignFile ? "into a file with foreign keys" : "into a new file");
    TempDir folder;
    const std::string path = withForeignFile ? folder.write("Pagorin.conf", foreign) : folder.file("Pagorin.conf");
    const std::map<std::string, QVariant> before = withForeignFile ? ReadWithQSettings(path) : std::map<std::string, QVariant>{};
    {
      SettingsFileStore store(path);
      SettingsBatch changes;
      for (const Setting& s : AwkwardSettings()) {
        changes.set(s.section, s.key, s.value);
      }
      ASSERT_TRUE(store.write(changes));
    }
    std::map<std::string, QVariant> after = ReadWithQSettings(path);
    for (const Setting& s : AwkwardSettings()) {
      SCOPED_TRACE(FullKey(s));
      ASSERT_TRUE(after.count(FullKey(s)));
      QVariant expected = AsQVariant(s.value);
      if (expected.typeId() == QMetaType::Int) {
        expected = QString::number(expected.toInt());  // QSettings reads every number back as text
      }
      EXPECT_EQ(after[FullKey(s)], expected);
      // Checked keys are struck off, so that what remains after the loop is either foreign or
      // unexpected.
      after.erase(FullKey(s));
    }
    for (const auto& [key, value] : before) {
      // Texts/comma was replaced by the table's a,b and struck off above, so its old value is not
      // looked for.
      if (!after.count(key) && key == "Texts/comma") {
        continue;
      }
      // For a missing key, operator[] adds an invalid QVariant, which differs from the old value
      // and fails the check; the erase then removes it again.
      EXPECT_EQ(after[key], value) << key;
      after.erase(key);
    }
    EXPECT_TRUE(after.empty()) << after.size() << " keys appeared from nowhere";
    // The same file read by a second store gives what was written.
    const SettingsFileStore reread(path);
    for (const Setting& s : AwkwardSettings()) {
      ExpectStoreHolds(reread, s);
    }
  }
}

// Hand-written files: every key QSettings finds reads the same through the store.
TEST(SettingsFileFormat, HandWrittenFilesReadAsQSettingsReadsThem) {
  // No expected values are written out: QSettings reads the same text and its answers are the
  // measure. The last entry gives its length, 61, since it has a NUL inside its first key and
  // would otherwise end there.
  const std::vector<std::string> files = {
      "[S]\nplain=value\nspaced =  x y  \nquoted=\"  kept  \"\nafter=\"a\" b \n",
      "[S]\r\ncrlf=1\r\nnext=2\r\n",
      "[S]\nmulti=\"line one\nline two\"\ncont=a\\\n  b\nend=x\\",
      "[S]\nlist=1,2\nlist2=1, 2 ,\"3,4\"\nlistat=@@a,b\n",
      "[S]\nesc=\\x41\\101\\t\\q\\\"\\\\\nhexrun=\\x263a\nblankesc=a\\x20\nzero=\\0\n",
      "[S]\n; comment line\n  indented=1\nnoequals\n=emptykey\nc=1;2\n",
      "[S]\n%41%U0439=escaped key\nnest\\ed=nested\n[S\\T]\nk=group in header\n",
      "[general]\ng=1\n[%general]\ng=2\n[S]\nk=first\n[Other]\no=1\n[S]\nk=second\nk2=merged\n",
      "[  Spaced  ]\nk=trimmed header\n[Unclosed\nk=header without bracket\n",
      "k=top without header\n[S]\nat=@String(text form)\nbytes=@ByteArray(\\0\\x1\\xff)\nraw=\xD0\xB6\n",
      "[S]\n\xD0\xB6=raw utf-8 key\ninvalid=\xFF\xFE\n",
      // Vertical tab and form feed start no line of their own but are trimmed from a key.
      "[S]\nk=1\n\v[T]\nk2=2\n\fk3\v=3\n",
      // UTF-8 cut by escapes, quotes and commas, as Qt's decoder goes through a value piece by piece.
      "[S]\nv=a\xE4\\tb\nw=\xE4\\x78x\nl=\xE4\xB8,\xBFx\nu=@ByteArray(\\x1\xE2\\0\xBFx)\nend=\xD0\n",
      // A "/" in a key names a group; one key set in two sections: QSettings reads the sections
      // in the order of their names.
      "[Drives]\nD=/media/first\n[General]\nDrives/D=second\n[a]\nb/c=nested by a slash\n[a/b]\nc=later\n"
      "[q]\nr/s=the only definition\n",
      // A lone surrogate from an escape, which Qt's encoder gives as "?"; a pair is one character.
      "[S]\nhex=a\\xDDDD-z\noctal=\\155555\nhigh=\\xD83D\npair=\\xD83D\\xDE00\nlist=\\xDC00,x\n",
      // Geometry forms with the wrong count of numbers are texts to QSettings.
      "[S]\nr=@Rect(x)\nr2=@Rect(1)2 3)\ns=@Size(1 2 3)\np=@Point(1)\n",
      // %XX digits as QString::toUShort reads them.
      std::string("[S]\n%4\0k=v\n%+41=plus\n%U 41=spaced\n%0x41=hex\n%4G=not a number\n", 61),
  };
  for (const std::string& text : files) {
    SCOPED_TRACE(text);
    TempDir folder;
    const std::string path = folder.write("Pagorin.conf", text);
    const SettingsFileStore store(path);
    const std::map<std::string, QVariant> expected = ReadWithQSettings(path);
    // An empty map would let the loop below pass without one comparison.
    ASSERT_FALSE(expected.empty());
    for (const auto& [fullKey, value] : expected) {
      SCOPED_TRACE(fullKey);
      // The last slash divides section from key: S/nest/ed becomes section S/nest and key ed.
      const std::size_t slash = fullKey.rfind('/');
      if (slash == std::string::npos || slash + 1 == fullKey.size()) {
        continue;  // the top level or an empty key: nothing this program reads
      }
      const std::string section = fullKey.substr(0, slash);
      const std::string key = fullKey.substr(slash + 1);
      EXPECT_EQ(store.readText(section, key, "<default>"), TextAsQSettingsGaveIt(value));
      if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        EXPECT_EQ(store.readBinary(section, key), Bytes(bytes.begin(), bytes.end()));
      } else {
        // A value that QSettings does not take for bytes must give no bytes here either.
        EXPECT_FALSE(store.readBinary(section, key).has_value());
      }
    }
  }
}

// Old lines of the keys in the batch go, however they are spelled, and the new lines stand at the
// end of the first section of that name. A section not there yet is added at the end of the file,
// after a blank line unless the file is empty. With 0=9 9 above note=open\, the new 0 and 1
// therefore come below note.
TEST(SettingsFileFormat, ARewriteReplacesOnlyItsOwnLines) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  // A foreign last line left open needs care, or the text added after it would become part of its
  // value. An open quote is closed; after a trailing backslash the first line break only continues
  // the value, so a second one follows. An open line of a key in the batch is simply replaced. %30
  // is another spelling of the key 0, so it goes as well, while the second [History] header stays
  // even when emptied.
  const std::vector<Case> cases = {
      {"a new file", "", "[CD]\nCDdrive=69\n\n[History]\n0=1 2\n1=3 4\n"},
      {"lines in place, others untouched",
       "; top\n[History]\n0=9 9\n1 = 8 8 ; note\n[Tail]\nz = \"1\"\n",
       "; top\n[History]\n0=1 2\n1=3 4\n[Tail]\nz = \"1\"\n\n[CD]\nCDdrive=69\n"},
      {"a file without its last line end", "[CD]\nCDdrive=65", "[CD]\nCDdrive=69\n\n[History]\n0=1 2\n1=3 4\n"},
      {"a key of another spelling, a duplicate, a key split over lines",
       "[History]\n%30=old\n[CD]\nCDdrive=\"6\\\n5\"\n[History]\n1=x\n1=y\n",
       "[History]\n0=1 2\n1=3 4\n[CD]\nCDdrive=69\n[History]\n"},
      {"a last line left open in a quote", "[CD]\nCDdrive=65\n[Tail]\nnote=\"open",
       "[CD]\nCDdrive=69\n[Tail]\nnote=\"open\"\n\n[History]\n0=1 2\n1=3 4\n"},
      {"a last line ending in a backslash", "[Tail]\nnote=open\\",
       "[Tail]\nnote=open\\\n\n\n[CD]\nCDdrive=69\n\n[History]\n0=1 2\n1=3 4\n"},
      {"a last line of the section ending in a backslash", "[History]\n0=9 9\nnote=open\\",
       "[History]\nnote=open\\\n\n0=1 2\n1=3 4\n\n[CD]\nCDdrive=69\n"},
      {"a last line continued past the end of the file", "[History]\n0=9 9\nnote=open\\\n",
       "[History]\nnote=open\\\n\n0=1 2\n1=3 4\n\n[CD]\nCDdrive=69\n"},
      {"a last line continued by a backslash and a lone carriage return", "[CD]\nx=1\\\r",
       "[CD]\nx=1\\\r\r\nCDdrive=69\n\n[History]\n0=1 2\n1=3 4\n"},
      {"a last line continued by a backslash and \\n\\r", "[History]\nnote=open\\\n\r",
       "[History]\nnote=open\\\n\r\n0=1 2\n1=3 4\n\n[CD]\nCDdrive=69\n"},
      {"an open last line of our own", "[CD]\nCDdrive=\"65", "[CD]\nCDdrive=69\n\n[History]\n0=1 2\n1=3 4\n"},
      {"line ends of \\n\\r", "[CD]\nCDdrive=68\n\r[Tail]\nz=1\n",
       "[CD]\nCDdrive=69\n[Tail]\nz=1\n\n[History]\n0=1 2\n1=3 4\n"},
      {"a slash in a top-level key", "History/0=old, spelled with a slash at the top level\n[Keep]\nk=v\n",
       "[Keep]\nk=v\n\n[CD]\nCDdrive=69\n\n[History]\n0=1 2\n1=3 4\n"},
      {"a nested spelling in the top level", "History\\0=old\n[Keep]\nk=v\n",
       "[Keep]\nk=v\n\n[CD]\nCDdrive=69\n\n[History]\n0=1 2\n1=3 4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    const std::string path = folder.write("Pagorin.conf", c.before);
    // An empty text here stands for no file at all, so the one just created is removed before the
    // store is opened.
    if (c.before.empty()) {
      std::filesystem::remove(path);
    }
    SettingsFileStore store(path);
    SettingsBatch changes;
    changes.setText("History", "0", "1 2");
    changes.setText("History", "1", "3 4");
    // The character's code is stored, so 'E' appears in the file as 69.
    changes.setInt("CD", "CDdrive", 'E');
    ASSERT_TRUE(store.write(changes));
    EXPECT_EQ(ReadFile(path), c.after);
    // QSettings finds the other program's value as it was.
    const std::map<std::string, QVariant> before = ReadWithQSettings(folder.write("before.conf", c.before));
    const std::map<std::string, QVariant> after = ReadWithQSettings(path);
    for (const auto& [key, value] : before) {
      // rfind with position 0 asks whether the key begins with the prefix. Tail and Keep are
      // sections the batch does not touch.
      if (key.rfind("Tail/", 0) == 0 || key.rfind("Keep/", 0) == 0) {
        EXPECT_EQ(after.at(key), value) << key;
      }
    }
    EXPECT_EQ(after.at("History/0").toString(), "1 2");
    EXPECT_EQ(after.at("CD/CDdrive").toString(), "69");
  }
}

TEST(SettingsFileFormat, QtsTypedValuesReadAsAbsentAndStayInTheFile) {
  TempDir folder;
  const std::string text = "[Font]\nViewBkColor=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\nViewFontColor=@Rect(1 2 3 4)\n";
  const std::string path = folder.write("Pagorin.conf", text);
  SettingsFileStore store(path);
  // Both defaults come back although the keys exist: a typed value is not turned into a number or
  // a text.
  EXPECT_EQ(store.readInt("Font", "ViewBkColor", 7), 7);
  EXPECT_EQ(store.readText("Font", "ViewFontColor", "<default>"), "<default>");
  ASSERT_TRUE(store.writeInt("CD", "CDdrive", 'E'));
  // Writing to another section leaves the typed lines as they were, byte for byte, and adds the
  // new section after a blank line.
  EXPECT_EQ(ReadFile(path), text + "\n[CD]\nCDdrive=69\n");
}

}  // namespace
