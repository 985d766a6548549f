/*
 * Passes each dialog request on to the form class that implements it. Settings alone needs more:
 * three handling services, fetched from the window context at each call.
 */
#include "gui/KTV.GUI.DialogFactory.h"

#include "app/KTV.App.WindowContext.h"
#include "gui/KTV.OSX.GUI.Forms.AboutVnk.h"
#include "gui/KTV.OSX.GUI.Forms.RemoteSupport.h"
#include "gui/KTV.OSX.GUI.Forms.Properties.h"
#include "gui/KTV.OSX.GUI.Forms.SystemInfo.h"

QWidget* TProgramDialogFactory::ShowSystemInfo(TFormStand& AStand) { return TSystemInfo::Open(AStand); }

void TProgramDialogFactory::ShowAbout(QWidget* AParent) { TFormAbout::Show(AParent); }

void TProgramDialogFactory::ShowRemoteSupportDownload(QWidget* AParent) { TRemoteSupportForm::ShowRemoteTool(AParent); }

bool TProgramDialogFactory::ShowSettings(QWidget* AParent, std::function<void()> AOnClosed) {
  IWindowContext* Context = WindowContext();
  // On false AOnClosed is dropped without running, so a caller must not wait for it.
  if (!Context) return false;
  return TfrProperties::ShowPopup(Context->TranslationHandling(), Context->PropertiesHandling(), Context->PlgHandling(),
                                  std::move(AOnClosed), AParent);
}
