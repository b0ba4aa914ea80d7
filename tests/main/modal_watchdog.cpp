#include "main/modal_watchdog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>

namespace {

ModalWatchdog* g_watchdog = nullptr;

void FailTheRunningTest(const QString& description) {
  ADD_FAILURE() << "an unexpected modal dialog was left open and closed by the watchdog: "
                << description.toStdString();
}

QString Describe(const QWidget& modal) {
  return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(modal.metaObject()->className()), modal.windowTitle());
}

// The button that Escape presses: the box's escape button, its rejecting one, or its only one.
QAbstractButton* EscapeButtonOf(const QMessageBox& box) {
  if (box.escapeButton() != nullptr) {
    return box.escapeButton();
  }
  const QList<QAbstractButton*> buttons = box.buttons();
  for (QAbstractButton* button : buttons) {
    if (box.buttonRole(button) == QMessageBox::RejectRole) {
      return button;
    }
  }
  return buttons.size() == 1 ? buttons.front() : nullptr;
}

}  // namespace

ModalWatchdog::ModalWatchdog(std::chrono::milliseconds limit)
    : m_defaultLimit(limit), m_limit(limit), m_report(FailTheRunningTest) {
  g_watchdog = this;
  m_timer.setInterval(std::chrono::milliseconds(50));
  connect(&m_timer, &QTimer::timeout, this, &ModalWatchdog::check);
  m_timer.start();
}

ModalWatchdog* ModalWatchdog::instance() { return g_watchdog; }

void ModalWatchdog::replace(std::chrono::milliseconds limit, Report report) {
  m_limit = limit;
  m_report = std::move(report);
}

void ModalWatchdog::restore() {
  m_limit = m_defaultLimit;
  m_report = FailTheRunningTest;
}

void ModalWatchdog::check() {
  QWidget* modal = QApplication::activeModalWidget();
  const auto now = std::chrono::steady_clock::now();
  if (modal != m_seen) {
    m_seen = modal;
    m_seenSince = now;
    return;
  }
  if (modal == nullptr || now - m_seenSince < m_limit) {
    return;
  }
  m_report(Describe(*modal));
  m_seen = nullptr;
  // As Escape would: a message box answers with its escape button (Cancel, where it has one), so
  // that code which asks again until cancelled comes to an end.
  auto* box = qobject_cast<QMessageBox*>(modal);
  if (QAbstractButton* escape = box != nullptr ? EscapeButtonOf(*box) : nullptr) {
    escape->click();
  } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
    dialog->reject();
  } else {
    modal->close();
  }
}
