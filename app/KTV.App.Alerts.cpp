#include "KTV.App.Alerts.h"

void TNullAlerts::ShowAlert(const TDataEntry&) {}

void TNullAlerts::DirectCall(TKTVDataEntry&) {}

void TNullAlerts::ShowInternNotification(const QString&, int) {}
