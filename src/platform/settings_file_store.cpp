/*
 * Keeps the settings in an INI file, with a decoded copy of it in memory. A read goes through
 * refresh(), which loads the file again when its identity differs from the one read last, and then
 * looks in m_values. A change goes through commit(), which takes the lock, reads the file afresh,
 * works out the new values, rewrites the text and replaces the file. What could not be stored
 * waits in m_unsaved and m_unstoredUpdates, and load() lays both over the file's values, so that
 * later reads still see it.
 */
#include "platform/settings_file_store.h"

#include "platform/file_replacement.h"
#include "platform/ini_document.h"
#include "platform/message_box.h"
#include "platform/regular_file.h"
#include "platform/settings_file_lock.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

std::string FullKey(std::string_view section, std::string_view key) {
  std::string name(section);
  name += '/';
  name += key;
  return name;
}

// Lists and binary blocks count as absent here, and so does text that is no whole int: "12" gives
// 12, "12px" gives the default.
int IntOf(const IniValue* value, int defaultValue) {
  if (value == nullptr || value->kind != IniValue::Kind::Text) {
    return defaultValue;
  }
  return ParseStoredInt(value->text).value_or(defaultValue);
}

std::string TextOf(const IniValue* value, std::string_view defaultValue) {
  if (value != nullptr && value->kind == IniValue::Kind::Text) {
    return value->text;
  }
  if (value != nullptr && value->kind == IniValue::Kind::List) {
    // An unquoted comma in the file makes a list; the text is what the user wrote.
    std::string joined;
    // A list of "a" and "b" comes back as "a,b"; the first item gets no comma before it.
    for (std::size_t i = 0; i < value->list.size(); ++i) {
      joined += (i == 0 ? "" : ",") + value->list[i];
    }
    return joined;
  }
  return std::string(defaultValue);
}

std::optional<std::vector<std::uint8_t>> BytesOf(const IniValue* value) {
  if (value == nullptr || value->kind != IniValue::Kind::Bytes) {
    return std::nullopt;
  }
  return value->bytes;
}

// The settings as the file holds them at this moment.
class StoredFileReader final : public SettingsReader {
 public:
  // Keeps a reference, so the document must outlive the reader; commit() holds both for the length
  // of the change.
  explicit StoredFileReader(const IniDocument& document) : m_document(document) {}

  int readInt(std::string_view section, std::string_view key, int defaultValue) const override {
    const std::optional<IniValue> value = m_document.find(section, key);
    return IntOf(value ? &*value : nullptr, defaultValue);
  }
  std::string readText(std::string_view section, std::string_view key,
                       std::string_view defaultValue) const override {
    const std::optional<IniValue> value = m_document.find(section, key);
    return TextOf(value ? &*value : nullptr, defaultValue);
  }
  std::optional<std::vector<std::uint8_t>> readBinary(std::string_view section,
                                                      std::string_view key) const override {
    const std::optional<IniValue> value = m_document.find(section, key);
    return BytesOf(value ? &*value : nullptr);
  }
  std::vector<std::string> keysOf(std::string_view section) const override {
    std::vector<std::string> keys;
    m_document.forEachKey([&](const std::string& fullKey, std::string_view) {
      // A key that stands twice in the file is listed once, at its first place.
      if (const std::optional<std::string_view> key = KeyInSection(fullKey, section);
          key && std::find(keys.begin(), keys.end(), *key) == keys.end()) {
        keys.emplace_back(*key);
      }
    });
    return keys;
  }

 private:
  const IniDocument& m_document;
};

// Gives a value the form it would have after decoding, so that pending and loaded values go
// through the same IntOf(), TextOf() and BytesOf(): 42 becomes the text "42", which readInt()
// parses back to 42.
IniValue MemoryValue(const SettingsBatch::Value& value) {
  IniValue stored;
  if (const int* number = std::get_if<int>(&value)) {
    stored.kind = IniValue::Kind::Text;
    stored.text = std::to_string(*number);
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    stored.kind = IniValue::Kind::Text;
    stored.text = *text;
  } else {
    stored.kind = IniValue::Kind::Bytes;
    stored.bytes = std::get<std::vector<std::uint8_t>>(value);
  }
  return stored;
}

// The file form of a value, the counterpart of MemoryValue(): a number goes out as plain digits,
// text and bytes through the INI encoders.
std::string EncodedValue(const SettingsBatch::Value& value) {
  std::string encoded;
  if (const int* number = std::get_if<int>(&value)) {
    encoded = std::to_string(*number);
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    IniAppendEncodedText(*text, encoded);
  } else {
    IniAppendEncodedBytes(std::get<std::vector<std::uint8_t>>(value), encoded);
  }
  return encoded;
}

// What open(O_CREAT, 0666) would give a new file.
mode_t NewFileMode() {
  // The mask can be read only by setting one, so the next call puts it straight back. A mask of
  // 022 gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string Reason(int error) { return std::strerror(error); }

// The part before the last slash: "/a/b.conf" gives "/a", and a bare "b.conf" gives ".". For
// "/b.conf" the slash is at 0, and the max keeps one character, so the root stays "/" instead of
// becoming empty.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, std::max<std::size_t>(slash, 1));
}

// The file that a symbolic link at `path` (or a chain of them) ends at, which is the file to
// replace: a new file renamed over the link itself would cut the user's file off. The path
// itself when it is no link; nothing for a loop.
std::optional<std::string> FileBehindLinks(const std::string& path) {
  std::string current = path;
  // Ends a loop of links: 39 links in a row are still followed to their file, the 40th uses up the
  // last round and gives nothing, which commit() reports as ELOOP.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      return current;  // a link to nothing yet names the file that the write makes
    }
    char target[PATH_MAX];
    const ssize_t length = ::readlink(current.c_str(), target, sizeof target);
    // readlink cuts a long target without an error, so a completely filled buffer may hold half a
    // path and must not be followed.
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) {
      return current;  // the write's own calls will give the reason
    }
    const std::string_view next(target, static_cast<std::size_t>(length));
    // A relative target counts from the folder of the link, not from the working directory:
    // "/a/x.conf" pointing to "../y.conf" becomes "/a/../y.conf".
    current = next.front() == '/' ? std::string(next) : FolderOf(current) + "/" + std::string(next);
  }
  return std::nullopt;
}

// Whether the user has taken the right to write from the file. Checked on the bits, not left
// to the system: the file is replaced, never opened for writing, and root may write anything.
bool MadeReadOnly(const struct stat& info) {
  // 0444 is read-only for anyone. 0464 still has a write bit for the group, but counts as
  // read-only when this user owns the file, as the owner's own bit is gone.
  return (info.st_mode & 0222) == 0 || (info.st_uid == ::geteuid() && (info.st_mode & S_IWUSR) == 0);
}

}  // namespace

std::string SettingsFileStore::userFilePath(std::string_view registryKey, std::string_view applicationName) {
  // "Mirostan\Shelvora 1.0" becomes the folders Mirostan/Shelvora 1.0.
  QString folder = QString::fromUtf8(registryKey.data(), static_cast<qsizetype>(registryKey.size()));
  folder.replace(u'\\', u'/');
  const QString configRoot = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  const QString name = QString::fromUtf8(applicationName.data(), static_cast<qsizetype>(applicationName.size()));
  return QFile::encodeName(QDir(configRoot).filePath(folder + u'/' + name + QStringLiteral(".conf"))).toStdString();
}

SettingsFileStore::SettingsFileStore(std::string_view registryKey, std::string_view applicationName)
    : SettingsFileStore(userFilePath(registryKey, applicationName)) {}

SettingsFileStore::SettingsFileStore(std::string filePath)
    : SettingsFileStore(std::move(filePath), FileSystemCalls::system()) {}

SettingsFileStore::SettingsFileStore(std::string filePath, FileSystemCalls& calls)
    : m_filePath(std::move(filePath)), m_calls(calls) {
  {
    // What killed writers left behind goes while no copy is writing; a folder that does not
    // exist yet or that cannot be written has nothing to clean, and a copy that is writing just
    // now leaves it for the next start rather than make this one wait.
    const SettingsFileLock lock(m_filePath);
    const std::optional<std::string> file = FileBehindLinks(m_filePath);
    // The resolved path is the one that commit() replaces, so leftovers are looked for under that
    // name and not under the link's.
    if (lock.held() && file) {
      RemoveAbandonedReplacements(*file);
    }
  }
  // Runs after the block has released the lock. Reading needs none, since a replacement takes the
  // file's name only when it is complete.
  load();
}

SettingsFileStore::~SettingsFileStore() {
  if (m_loadedFd >= 0) {
    ::close(m_loadedFd);
  }
}

// The change time is compared too, because a program can set the modification time back, as a copy
// that preserves times does.
bool SettingsFileStore::FileIdentity::operator==(const FileIdentity& other) const {
  const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
  return device == other.device && inode == other.inode && size == other.size && same(modified, other.modified) &&
         same(changed, other.changed);
}

SettingsFileStore::FileIdentity SettingsFileStore::identityOf(const struct stat& info) {
  FileIdentity identity;
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  identity.size = info.st_size;
  identity.modified = info.st_mtim;
  identity.changed = info.st_ctim;
  return identity;
}

void SettingsFileStore::refresh() const {
  struct stat info {};
  // stat follows links, so this describes the same file that load() opens. A file that has
  // vanished since it was read also leads to load(), which drops its values. One that exists but
  // could not be read left size -1 behind, which matches no real file, so the next read tries it
  // again.
  if (::stat(m_filePath.c_str(), &info) != 0) {
    if (m_loadedIdentity.size < 0) {
      return;  // still no file
    }
  } else if (identityOf(info) == m_loadedIdentity) {
    return;
  }
  load();
}

// Builds the new map on the side and puts it in place at the end. It is const because reads call
// it; the fields it replaces are mutable.
void SettingsFileStore::load() const {
  std::map<std::string, IniValue, std::less<>> values;
  FileIdentity identity;
  const RegularFileOpen file = OpenRegularFileForReading(m_filePath.c_str());
  struct stat info {};
  // The identity is taken before the bytes. Were it taken afterwards, a write in place during the
  // read could leave an identity that matches text never read, and refresh() would not look again.
  if (file.fd >= 0 && ::fstat(file.fd, &info) == 0 && ReadRestOfFile(file.fd, m_fileBytes)) {
    identity = identityOf(info);
    const IniDocument document(m_fileBytes);
    document.forEachKey([&values](const std::string& fullKey, std::string_view rawValue) {
      values.insert_or_assign(fullKey, IniDecodeValue(rawValue));
    });
  }
  // No file, or none that can be read: every value has its default, but for what this copy
  // could not store.
  for (const SettingsBatch* kept : {&m_unstoredUpdates, &m_unsaved}) {
    for (const SettingsBatch::Entry& entry : kept->entries()) {
      values.insert_or_assign(FullKey(entry.section, entry.key), MemoryValue(entry.value));
    }
  }
  m_values = std::move(values);
  if (m_loadedFd >= 0) {
    ::close(m_loadedFd);
  }
  // Kept open, so that its inode number is not given to a replacement while it is compared.
  m_loadedFd = identity.size >= 0 ? file.fd : -1;
  // A file that opened but failed in fstat or in reading is not kept, so its descriptor has to be
  // closed here.
  if (m_loadedFd < 0 && file.fd >= 0) {
    ::close(file.fd);
  }
  m_loadedIdentity = identity;
}

int SettingsFileStore::readInt(std::string_view section, std::string_view key, int defaultValue) const {
  refresh();
  const auto found = m_values.find(FullKey(section, key));
  return IntOf(found == m_values.end() ? nullptr : &found->second, defaultValue);
}

std::string SettingsFileStore::readText(std::string_view section, std::string_view key,
                                        std::string_view defaultValue) const {
  refresh();
  const auto found = m_values.find(FullKey(section, key));
  return TextOf(found == m_values.end() ? nullptr : &found->second, defaultValue);
}

std::optional<std::vector<std::uint8_t>> SettingsFileStore::readBinary(std::string_view section,
                                                                       std::string_view key) const {
  refresh();
  const auto found = m_values.find(FullKey(section, key));
  return BytesOf(found == m_values.end() ? nullptr : &found->second);
}

std::vector<std::string> SettingsFileStore::keysOf(std::string_view section) const {
  refresh();
  std::vector<std::string> keys;
  // "List/x" sorts after "List", so lower_bound starts early enough. The prefix test alone also
  // lets "List A/x" through, which sorts before "List/x"; KeyInSection() skips it without ending
  // the walk.
  for (auto it = m_values.lower_bound(section); it != m_values.end() && it->first.starts_with(section); ++it) {
    if (const std::optional<std::string_view> key = KeyInSection(it->first, section)) {
      keys.emplace_back(*key);
    }
  }
  return keys;
}

bool SettingsFileStore::write(const SettingsBatch& changes) {
  // Merged before the attempt, so that a failed commit() leaves the values in m_unsaved for the
  // next one to send.
  m_unsaved.merge(changes);
  return commit(nullptr);
}

bool SettingsFileStore::update(const SettingsUpdate& change) { return commit(&change); }

bool SettingsFileStore::commit(const SettingsUpdate* change) {
  // Begins with what earlier writes left over; the update's own values are merged on top and win
  // for the same key.
  SettingsBatch changes = m_unsaved;
  const auto apply = [&](const SettingsBatch& own) {
    changes.merge(own);
    for (const SettingsBatch::Entry& entry : changes.entries()) {
      m_values.insert_or_assign(FullKey(entry.section, entry.key), MemoryValue(entry.value));
    }
  };
  // Without the file the change is still worked out, on the values in memory.
  const auto fail = [&](const std::string& reason) {
    SettingsBatch own;
    if (change != nullptr) {
      (*change)(*this, own);
    }
    apply(own);
    // Kept apart from m_unsaved: load() makes these values readable, but the batch that goes to
    // the file starts from m_unsaved alone.
    m_unstoredUpdates.merge(own);
    reportFailure(reason);
    return false;
  };

  std::error_code folderError;
  // The lock file lies in this folder, so the folder must come first. folderError is not looked
  // at, since without the folder the lock cannot be had and that failure is reported.
  std::filesystem::create_directories(FolderOf(m_filePath), folderError);
  // Held until the function returns. Released between reading and replacing, it would let another
  // copy's change in, and the replacement would undo that change.
  const SettingsFileLock lock(m_filePath);
  if (!lock.held()) {
    return fail(lockFailure(lock));
  }
  const std::optional<std::string> target = FileBehindLinks(m_filePath);
  if (!target) {
    return fail(Reason(ELOOP));
  }
  mode_t mode = NewFileMode();
  const RegularFileOpen file = OpenRegularFileForReading(target->c_str());
  if (file.fd >= 0) {
    struct stat info {};
    if (::fstat(file.fd, &info) == 0) {
      // The replacement is a new file, so the old permissions have to be carried over to it.
      mode = info.st_mode & 07777;
      if (MadeReadOnly(info)) {
        ::close(file.fd);
        return fail("the file is read-only");
      }
    }
    const bool read = ReadRestOfFile(file.fd, m_fileBytes);
    // Saved at once, because close() may overwrite errno.
    const int readError = errno;
    ::close(file.fd);
    if (!read) {
      return fail(Reason(readError));
    }
  } else if (file.special && file.error != EISDIR) {
    return fail("not a regular file");
  } else if (file.error != ENOENT) {
    // Only ENOENT may pass as an empty file. If EACCES did, the replacement would hold this
    // change's keys and lose all the others.
    return fail(Reason(file.error));
  } else {
    m_fileBytes.clear();  // no file yet: the change makes it
  }

  const IniDocument document(m_fileBytes);
  SettingsBatch own;
  if (change != nullptr) {
    // The change must read through this reader and not through the store: a read there can reach
    // load(), which refills m_fileBytes while the document built on it is in use.
    const StoredFileReader current(document);
    (*change)(current, own);
  }
  apply(own);
  // An update that decided to write nothing, with nothing left over, does not touch the file.
  if (changes.empty()) {
    return true;
  }
  std::vector<IniAssignment> assignments;
  assignments.reserve(changes.entries().size());
  for (const SettingsBatch::Entry& entry : changes.entries()) {
    assignments.push_back(IniAssignment{entry.section, entry.key, EncodedValue(entry.value)});
  }
  // The pieces are views and own no text, so inserted and m_fileBytes must stay as they are until
  // ReplaceFileContents() returns.
  std::vector<std::string> inserted;
  const std::vector<std::string_view> pieces = document.rewrite(assignments, inserted);
  const int error = ReplaceFileContents(*target, pieces, mode, m_calls);
  if (error != 0) {
    m_unstoredUpdates.merge(own);
    reportFailure(Reason(error));
    return false;
  }
  // Cleared only once stored. Values left here would be laid over the file at every load() and
  // hide what another copy writes later. m_values needs no reload, as the new file's identity
  // makes the next read do it.
  m_unsaved.clear();
  m_unstoredUpdates.clear();
  return true;
}

bool SettingsFileStore::flush() { return m_unsaved.empty() || commit(nullptr); }

std::string SettingsFileStore::lockFailure(const SettingsFileLock& lock) const {
  if (lock.error() != EWOULDBLOCK) {
    return Reason(lock.error());
  }
  if (lock.holder() == 0) {
    return "another program holds the settings";
  }
  return "another copy of " + std::filesystem::path(m_filePath).stem().string() + ", process " +
         std::to_string(lock.holder()) + ", holds the settings";
}

void SettingsFileStore::reportFailure(const std::string& reason) {
  if (m_failureReported || m_messages == nullptr) {
    return;
  }
  // Set before show(), so a write that fails while the message is up opens no second one. Without
  // a receiver the flag stays unset, and the first failure after one is given is still shown.
  m_failureReported = true;
  m_messages->show("Cannot write the settings file " + m_filePath + ": " + reason, "Error", MessageButtons::Ok,
                   MessageOwner::None);
}
