#pragma once

#include <QObject>

class DriveTable;
class QFileSystemWatcher;
class QSocketNotifier;

// Says when the discs at hand may have changed, waiting on the kernel rather than looking now and
// then: a file system mounted or unmounted anywhere (the kernel flags the mount table's file), or
// a name come or gone in a folder that holds a drive's folder (a disc's folder, or a link to one,
// put in that place or taken away).
class DriveWatch final : public QObject {
  Q_OBJECT

 public:
  explicit DriveWatch(QObject* parent = nullptr);
  ~DriveWatch() override;
  DriveWatch(const DriveWatch&) = delete;
  DriveWatch& operator=(const DriveWatch&) = delete;

  // The places of these drives' folders are watched from now on, in place of those before.
  void watchPlacesOf(const DriveTable& drives);

 signals:
  void changed();

 private:
  int m_mounts = -1;
  QSocketNotifier* m_mountsChanged = nullptr;
  QFileSystemWatcher* m_places = nullptr;
};
