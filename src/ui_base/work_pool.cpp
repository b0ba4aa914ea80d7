#include "ui_base/work_pool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace {

QThreadPool& Pool() {
  // A priority once lowered cannot be raised again without privilege, and the pool's threads
  // serve work that the reader waits for as well as work done ahead: so they all run at the
  // window thread's priority, and the window keeps a processor of its own instead.
  static QThreadPool* const pool = [] {
    QThreadPool* global = QThreadPool::globalInstance();
    global->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    return global;
  }();
  return *pool;
}

}  // namespace

int WorkPoolThreadCount() { return Pool().maxThreadCount(); }

void RunInWorkPool(std::function<void()> task) { Pool().start(std::move(task)); }

void RunInWorkPoolNow(std::function<void()> task) {
  Pool().reserveThread();
  Pool().startOnReservedThread(std::move(task));
}

bool TryRunInWorkPool(std::function<void()> task) { return Pool().tryStart(std::move(task)); }
