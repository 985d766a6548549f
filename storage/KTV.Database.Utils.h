#pragma once

// Start-up clean-up of the main database.

class TDBHandling;

class TDBClean {
public:
  // Deletes the old unparked rows and compacts the file, on the object the
  // caller gives (the main-thread database object). Nothing happens without
  // a connection.
  void Start(TDBHandling& ADBHandling);
};
