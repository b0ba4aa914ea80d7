/*
 * Holds the book view's font, colours, justification and CD drive, and moves them between memory
 * and the settings store. The font lives twice, as viewFont for drawing and as m_storedFont, the
 * record that is saved. A change made to viewFont from outside reaches the record only through
 * fontChanges, while the height steps change both together. The height functions read the record,
 * so they do not see a new viewFont size before it is saved.
 */
#include "ui_base/view_settings.h"

#include "platform/drive_table.h"
#include "platform/settings_store.h"
#include "ui_base/log_font.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr const char* kFontSection = "Font";
constexpr const char* kViewFontKey = "ViewFont";
constexpr const char* kChosenHeightKey = "ViewFontChosenHeight";
constexpr const char* kViewFontColorKey = "ViewFontColor";
constexpr const char* kViewBkColorKey = "ViewBkColor";
constexpr const char* kViewJustifiedKey = "ViewJustified";
constexpr const char* kCdSection = "CD";
constexpr const char* kCdDriveKey = "CDdrive";

// Ties the literal 60 in the declaration of m_storedFont to the record's real size.
static_assert(sizeof(LOGFONT) == 60);

// A colour as stored: 0x00BBGGRR.
using COLORREF = std::uint32_t;

// Red is in the lowest byte: 0x000080FF gives red 255, green 128, blue 0. The top byte is ignored.
QColor ColorFromColorRef(COLORREF color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

// Alpha has no place in the stored form, so a translucent colour comes back opaque.
int StoredColor(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return static_cast<int>(static_cast<COLORREF>(rgb.red()) | (static_cast<COLORREF>(rgb.green()) << 8) |
                          (static_cast<COLORREF>(rgb.blue()) << 16));
}

QColor ReadColor(const SettingsStore& settings, const char* key, const QColor& fallback) {
  return ColorFromColorRef(static_cast<COLORREF>(settings.readInt(kFontSection, key, StoredColor(fallback))));
}

}  // namespace

int ScreenDotsPerInch() {
  // A program with only a QCoreApplication, or with none, has no screens to ask; it gets the
  // default resolution.
  const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
                              ? QGuiApplication::primaryScreen()
                              : nullptr;
  return screen != nullptr ? static_cast<int>(screen->logicalDotsPerInchY()) : kDefaultDotsPerInch;
}

ViewSettings::ViewSettings(int dotsPerInch)
    : m_dotsPerInch(dotsPerInch > 0 ? dotsPerInch : kDefaultDotsPerInch),
      m_storedFont(SerializeLogFont(DefaultViewFont())),
      m_chosenHeight(DefaultViewFont().lfHeight) {
  viewFont = FontFromLogFont(DefaultViewFont(), m_dotsPerInch);
}

void ViewSettings::load(const SettingsStore& settings, const DriveTable& drives) {
  // Fresh defaults at the same resolution, so that loading into a used object leaves no earlier
  // value where the store has none.
  const ViewSettings defaults(m_dotsPerInch);
  m_storedFont = defaults.m_storedFont;
  // A record of any other length is ignored as a whole; copying a longer one would run past the
  // 60-byte array.
  if (const auto stored = settings.readBinary(kFontSection, kViewFontKey); stored && stored->size() == m_storedFont.size()) {
    std::copy(stored->begin(), stored->end(), m_storedFont.begin());
  }
  const LOGFONT record = DeserializeLogFont(m_storedFont);
  viewFont = FontFromLogFont(record, m_dotsPerInch);
  m_chosenHeight = settings.readInt(kFontSection, kChosenHeightKey,
                                    record.lfHeight != 0 ? record.lfHeight : DefaultViewFont().lfHeight);
  viewFontColor = ReadColor(settings, kViewFontColorKey, defaults.viewFontColor);
  viewBkColor = ReadColor(settings, kViewBkColorKey, defaults.viewBkColor);
  justified = settings.readInt(kFontSection, kViewJustifiedKey, defaults.justified ? 1 : 0) != 0;
  cdDrive = settings.readInt(kCdSection, kCdDriveKey, defaults.cdDrive);
  // The search changes only the member; nothing is stored here. Without a CD-ROM drive the value
  // stays kNoCdDrive.
  if (cdDrive == kNoCdDrive) {
    DetectCdDrive(cdDrive, drives);
  }
}

// Not const, because the merged record becomes the base for the next write. The record may round
// the size: 10 points at 96 dpi become -13, which reads back as 9.75 points, while viewFont keeps
// 10.
SettingsBatch ViewSettings::fontChanges() {
  m_storedFont = SerializeLogFont(LogFontWithFont(DeserializeLogFont(m_storedFont), viewFont, m_dotsPerInch));
  SettingsBatch changes;
  changes.setBinary(kFontSection, kViewFontKey, m_storedFont);
  changes.setInt(kFontSection, kViewFontColorKey, StoredColor(viewFontColor));
  return changes;
}

void ViewSettings::saveFont(SettingsStore& settings) { settings.write(fontChanges()); }

void ViewSettings::saveChosenFont(SettingsStore& settings) {
  // Must come before the height is read, since it is what brings the new font's height into
  // m_storedFont.
  SettingsBatch changes = fontChanges();
  const std::int32_t height = DeserializeLogFont(m_storedFont).lfHeight;
  m_chosenHeight = height != 0 ? height : DefaultViewFont().lfHeight;
  changes.setInt(kFontSection, kChosenHeightKey, m_chosenHeight);
  settings.write(changes);
}

void ViewSettings::saveBackground(SettingsStore& settings) const {
  settings.writeInt(kFontSection, kViewBkColorKey, StoredColor(viewBkColor));
}

void ViewSettings::saveJustified(SettingsStore& settings) const {
  settings.writeInt(kFontSection, kViewJustifiedKey, justified ? 1 : 0);
}

void ViewSettings::saveCdDrive(SettingsStore& settings) const { saveCdDrive(settings, SettingsBatch()); }

// The batch is taken by value, so the drive joins the caller's other changes in one write and the
// caller's own batch stays as it was.
void ViewSettings::saveCdDrive(SettingsStore& settings, SettingsBatch alongside) const {
  alongside.setInt(kCdSection, kCdDriveKey, cdDrive);
  settings.write(alongside);
}

int ViewSettings::viewFontHeight() const {
  const std::int32_t height = DeserializeLogFont(m_storedFont).lfHeight;
  return height == 0 ? std::abs(DefaultViewFont().lfHeight) : std::abs(height);
}

bool ViewSettings::setViewFontHeight(int pixels) {
  // The argument is a magnitude and the record gives the sign: with 24, a stored -20 becomes -24
  // and a stored 16 becomes 24.
  return setStoredHeight(DeserializeLogFont(m_storedFont).lfHeight < 0 ? -pixels : pixels);
}

QFont ViewSettings::viewFontAtHeight(int pixels) const {
  LOGFONT record = DeserializeLogFont(m_storedFont);
  record.lfHeight = record.lfHeight < 0 ? -pixels : pixels;
  // Face, weight and styles come from viewFont, which may hold changes not yet in the record; the
  // record supplies only the size.
  QFont font = viewFont;
  font.setPointSizeF(FontFromLogFont(record, m_dotsPerInch).pointSizeF());
  return font;
}

// The chosen height brings its own sign, so this step may turn a cell height into a character
// height or back.
bool ViewSettings::setChosenViewFontHeight() { return setStoredHeight(m_chosenHeight); }

bool ViewSettings::setStoredHeight(std::int32_t height) {
  LOGFONT record = DeserializeLogFont(m_storedFont);
  // The sign counts: going from 16 to -16 is a change although the point size is the same.
  if (record.lfHeight == height) {
    return false;
  }
  record.lfHeight = height;
  m_storedFont = SerializeLogFont(record);
  // Keeps the font's size equal to what the record converts to. Otherwise the next fontChanges
  // would see a new size and replace a cell height such as 24 with a negative one.
  viewFont.setPointSizeF(FontFromLogFont(record, m_dotsPerInch).pointSizeF());
  return true;
}

void DetectCdDrive(std::int32_t& cdDrive, const DriveTable& drives) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const char root[] = {letter, ':', '\\', '\0'};
    if (drives.typeOfRoot(root) == DriveType::CdRom) {
      // The drive is kept as its character code, so D: is 68.
      cdDrive = letter;
      return;
    }
  }
}
