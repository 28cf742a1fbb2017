// toolkit.h: the two modal requesters, the message box and the folder chooser, Qt's
// own. Without a started toolkit (no display) neither shows and the chooser answers
// as a cancel.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include "platform/linux/qt_text.h"
#include "platform/linux/toolkit_state.h"
#include "platform/posix/native_text.h"
#include "platform/toolkit.h"

namespace platform {

namespace {

// Without a started toolkit (no display) there is nothing to show a dialog on.
bool HaveToolkit() { return QCoreApplication::instance() != nullptr; }

}  // namespace

void ShowMessage(const std::u16string& title, const std::u16string& text) {
  if (!HaveToolkit()) return;
  QMessageBox box(QMessageBox::NoIcon, linux_backend::ToQt(title), linux_backend::ToQt(text),
                  QMessageBox::Ok, linux_backend::ForegroundWindow());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

std::u16string RequestFolder(const std::u16string& prompt, const std::u16string& initialFolder) {
  if (!HaveToolkit()) return std::u16string();
  const QString initial =
      QFile::decodeName(QByteArray::fromStdString(native::ToNative(initialFolder)));
  const QString start = !initial.isEmpty() && QDir(initial).exists() ? initial : QString();
  const QString chosen = QFileDialog::getExistingDirectory(linux_backend::ForegroundWindow(),
                                                           linux_backend::ToQt(prompt), start,
                                                           QFileDialog::ShowDirsOnly);
  if (chosen.isEmpty()) return std::u16string();
  return native::FromNative(QFile::encodeName(chosen).toStdString());
}

}  // namespace platform
