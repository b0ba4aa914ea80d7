// The settings that the program parses: the history slots and "ViewFont", first as values in a
// store, then as a whole settings file read back by the settings file store.
#include "ui_base/log_font.h"
#include "ui_base/view_settings.h"
#include "history/reading_history.h"
#include "platform/drive_table.h"
#include "platform/settings_file_store.h"
#include "platform/settings_store.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Exercise(SettingsStore& store) {
  ReadingHistory history(store);
  history.load();
  for (const HistoryEntry& entry : history.entries()) {
    (void)history.lookup(entry.recordIndex);
  }
  ViewSettings settings(kDefaultDotsPerInch);
  settings.load(store, DriveTable::fromVolumes(store, {}));
  // Whatever record was read, the font it gave writes it back byte for byte.
  const auto stored = store.readBinary("Font", "ViewFont");
  MemorySettingsStore written;
  settings.saveFont(written);
  if (stored && stored->size() == 60 && written.readBinary("Font", "ViewFont") != stored) {
    std::abort();
  }
}

const std::string& ScratchFile() {
  static const std::string path = [] {
    char pattern[] = "/tmp/pagorin-fuzz-settings-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd >= 0) {
      ::close(fd);
    }
    return std::string(pattern);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  MemorySettingsStore store;
  // Each line is the value of one history slot; the whole input is the stored font.
  std::size_t start = 0;
  for (int slot = 0; slot < ReadingHistory::kSlotCount && start <= text.size(); ++slot) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    store.writeText("History", std::to_string(slot), text.substr(start, end - start));
    start = end + 1;
  }
  store.writeBinary("Font", "ViewFont", std::span<const std::uint8_t>(data, size));
  Exercise(store);
  (void)ReadingHistory::parseSlot(text);

  if (FILE* file = std::fopen(ScratchFile().c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    SettingsFileStore fileStore(ScratchFile());
    Exercise(fileStore);
    // Whatever the file held, a change put into it reads back as written, beside the rest.
    const std::vector<std::uint8_t> font(data, data + std::min<std::size_t>(size, 60));
    SettingsBatch changes;
    changes.setText("History", "0", "12 340");
    changes.setBinary("Font", "ViewFont", font);
    changes.setInt("CD", "CDdrive", 'E');
    if (fileStore.write(changes)) {
      const SettingsFileStore reread(ScratchFile());
      if (reread.readText("History", "0", "") != "12 340" || reread.readBinary("Font", "ViewFont") != font ||
          reread.readInt("CD", "CDdrive", 0) != 'E') {
        std::abort();
      }
    }
  }
  return 0;
}
