// Fixture of the layering check: a library without widgets that names a
// widget class header without its module folder.
#include <QString>
#include <QMessageBox>
