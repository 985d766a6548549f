#pragma once

// Registers the Linux implementations of every platform service with
// TPlatformServices. The program calls it once at start-up, after the
// QCoreApplication/QApplication exists and on the main thread.
void RegisterPlatformServices();
