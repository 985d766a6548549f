#pragma once

// IPostalCodeDialog: asks the dealer where he is (country and postal code,
// or coordinates). The data module asks once at start, after the main window
// has shown, when the settings hold no position yet. Main thread.

#include <QString>

#include <functional>

struct TSelectPLZResult {
  bool Ok = false;          // False: cancelled, the other fields mean nothing
  bool UserIsInDE = false;  // the dealer is in Germany
  QString UserZIP;          // postal code as entered
  QString UserLat;          // coordinates as entered (German number form), may be empty
  QString UserLon;
};

using TSelectPLZCallback = std::function<void(const TSelectPLZResult& AResult)>;

class IPostalCodeDialog {
public:
  virtual ~IPostalCodeDialog() = default;
  // Shows the dialog and returns; ACallback runs once with the answer (it
  // may run before DoSelect returns). No implementation waits inside
  // DoSelect for the dealer.
  virtual void DoSelect(TSelectPLZCallback ACallback) = 0;
};

// Until the real dialog exists: every question is cancelled at once.
class TNullPostalCodeDialog final : public IPostalCodeDialog {
public:
  void DoSelect(TSelectPLZCallback ACallback) override {
    if (ACallback) ACallback(TSelectPLZResult{});
  }
};
