#pragma once

// The four web tools (map place, route, rail connection, valuation) as
// sheets of the main window, which cannot link them: RegisterWebSheets
// enters them in TSheetForms. Each is made inside the window's base layout,
// takes its data (the place, the route, the two cities, or a copy of the
// car assigned into the valuation's own one) and starts with DoInit once its
// stand has shown it, keeping the stand entry as its FI.
//
// Main thread only, once the application object exists.

void RegisterWebSheets();
