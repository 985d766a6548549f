// Fixture of the layering check: a headless folder that includes a widget header.
#include <QtWidgets/QWidget>
