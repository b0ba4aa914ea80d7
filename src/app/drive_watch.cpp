#include "app/drive_watch.h"

#include "platform/drive_table.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

DriveWatch::DriveWatch(QObject* parent)
    : QObject(parent), m_mounts(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {
  if (m_mounts >= 0) {
    // Each change raises a priority event once; the poll that sees it takes it down again.
    m_mountsChanged = new QSocketNotifier(m_mounts, QSocketNotifier::Exception, this);
    connect(m_mountsChanged, &QSocketNotifier::activated, this, &DriveWatch::changed);
  }
  m_places = new QFileSystemWatcher(this);
  connect(m_places, &QFileSystemWatcher::directoryChanged, this, &DriveWatch::changed);
}

DriveWatch::~DriveWatch() {
  delete m_mountsChanged;
  if (m_mounts >= 0) {
    ::close(m_mounts);
  }
}

void DriveWatch::watchPlacesOf(const DriveTable& drives) {
  QStringList places;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::optional<std::string> folder = drives.folder(letter);
    if (!folder) {
      continue;
    }
    // The folder named, not where a link leads: a link put in its place changes its parent.
    std::filesystem::path place = std::filesystem::path(*folder).lexically_normal();
    if (!place.has_filename()) {
      place = place.parent_path();  // "/discs/disc1/" is the folder disc1
    }
    std::error_code error;
    const std::filesystem::path parent = place.parent_path();
    const QString name = QFile::decodeName(QByteArray::fromStdString(parent.string()));
    if (!parent.empty() && std::filesystem::is_directory(parent, error) && !places.contains(name)) {
      places.push_back(name);
    }
  }
  places.sort();
  QStringList watched = m_places->directories();
  watched.sort();
  if (watched != places) {
    if (!watched.isEmpty()) {
      m_places->removePaths(watched);
    }
    if (!places.isEmpty()) {
      m_places->addPaths(places);
    }
  }
}
