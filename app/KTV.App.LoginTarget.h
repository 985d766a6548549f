#pragma once

// ILoginTarget: what the sign-in form asks of the data module. TDMMain
// implements it; the form's tests give it a recording fake.
//
// Main thread only.

#include <QString>

class ILoginTarget {
public:
  virtual ~ILoginTarget() = default;
  // The account data were confirmed: the start-up routine begins.
  virtual void LoginOk(const QString& AUsername, const QString& APassword) = 0;
  // The dealer left without confirming: the program ends.
  virtual void DoHalt() = 0;
  // The program shows its dark appearance.
  virtual bool IsDarkMode() const = 0;
};
