#pragma once

// The GUI test main (GuiTestMain.cpp, compiled into each GUI test executable
// through the library varnok_testsupport_gui) and what it prepares.

// Before the application object exists: when QT_QPA_PLATFORM is empty, sets
// ADefaultPlatform (the one compiled into the executable: "offscreen", or
// "xcb" for the browser's tests under xvfb), so that the build-time test
// listing starts too; shares OpenGL contexts (the web engine needs it).
void PrepareGuiTestPlatform(const char* ADefaultPlatform);

// After the application object exists: the program's font family becomes
// the application font, and every diagnostic line of the program is written
// unless QT_LOGGING_RULES says otherwise. False, after a message on stderr,
// when neither of the program's font families is installed: texts would
// measure 0 wide (or in a substitute font) and every measured position
// would be wrong without a word.
bool PrepareGuiTestApplication();
