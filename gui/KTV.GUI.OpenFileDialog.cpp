/*
 * Opens a QFileDialog for one existing file without blocking and passes the result to a callback.
 * Current prefers the registered picker and otherwise returns one static instance, built at its
 * first use.
 */
#include "gui/KTV.GUI.OpenFileDialog.h"

#include <QFileDialog>

namespace {

class TQtOpenFileDialog final : public IOpenFileDialog {
public:
  void Open(QWidget* AParent, const QString& ACaption, const QString& AFolder, const QString& AFilter,
            std::function<void(const QString& APath)> ACallback) override {
    auto* Dialog = new QFileDialog(AParent, ACaption, AFolder, AFilter);
    Dialog->setFileMode(QFileDialog::ExistingFile);
    Dialog->setAcceptMode(QFileDialog::AcceptOpen);
    Dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished comes for accepting and cancelling alike, so a cancelled dialog still runs the
    // callback, with a null path.
    QObject::connect(Dialog, &QFileDialog::finished, Dialog, [Dialog, ACallback = std::move(ACallback)](int AResult) {
      const QStringList Files = Dialog->selectedFiles();
      if (ACallback) ACallback(AResult == QDialog::Accepted && !Files.isEmpty() ? Files.first() : QString());
    });
    // Returns at once; WA_DeleteOnClose frees the dialog later.
    Dialog->open();
  }
};

IOpenFileDialog* GCurrent = nullptr;

}  // namespace

IOpenFileDialog& IOpenFileDialog::Current() {
  static TQtOpenFileDialog Program;
  return GCurrent ? *GCurrent : Program;
}

void IOpenFileDialog::SetCurrent(IOpenFileDialog* AValue) {
  GCurrent = AValue;
}
