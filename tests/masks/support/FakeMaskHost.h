#pragma once

// A mask host for the tests of the search masks: a real main-database handler
// on a varnok.pdb of a temporary folder (or one without connection), message
// texts "MSG<n>" with a settable text of KTVMsg::MaskRangeError, a settable
// model sort, and a record of every ReloadMasks argument.

#include "storage/KTV.Database.Base.h"
#include "masks/KTV.Masks.Engine.h"

#include <QTemporaryDir>

#include <map>
#include <memory>
#include <vector>

class TFakeMaskHost : public IMaskHost {
public:
  // AConnected false: the handler's connection is dropped after the schema
  // was written, so every store fails.
  explicit TFakeMaskHost(bool AConnected = true);
  ~TFakeMaskHost() override;

  TDBHandling& MainDB() override { return *FDB; }
  QString GetMSG(int ANumber) override;
  bool AlphabeticalModelSort() override { return Alphabetical; }
  void ReloadMasks(int AReloadType) override { Reloads.push_back(AReloadType); }
  bool IsDarkMode() override { return Dark; }
  void StyleToolButton(QToolButton&) override { ++StyledButtons; }

  // The file of the handler.
  QString DBFile() const;
  // The searches of a type's table, as the handler reads them.
  std::vector<std::unique_ptr<TSearchEntry>> Searches(TSearchEntryType AType);

  // Texts that differ from "MSG<n>" (KTVMsg::MaskRangeError is "Fehler in %s"
  // from the start).
  std::map<int, QString> Texts{{72, QStringLiteral("Fehler in %s")}};
  bool Alphabetical = false;
  bool Dark = false;
  std::vector<int> Reloads;
  int StyledButtons = 0;

private:
  QTemporaryDir FDir;
  std::unique_ptr<TDBHandling> FDB;
};
