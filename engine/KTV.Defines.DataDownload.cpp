/*
 * Keeps text lines in sorted order by binary search and copies download requests field by field.
 * Add and IndexOf both rely on Find, which only works while the lines stay in CompareLines order,
 * so every insertion goes through Add.
 */
#include "engine/KTV.Defines.DataDownload.h"

namespace {

int CompareLines(const QString& A, const QString& B) {
  const int Caseless = QString::compare(A, B, Qt::CaseInsensitive);
  // Exact comparison breaks the tie, so 0 means identical text and "Audi" and "audi" can both be
  // kept.
  if (Caseless != 0) return Caseless;
  return QString::compare(A, B, Qt::CaseSensitive);
}

}  // namespace

int TSortedStringList::Find(const QString& S, bool& AFound) const {
  int Low = 0;
  int High = Count();
  // Narrows to the first line not below S: for "b" in a, b, c, High drops to 1, then Low rises to
  // 1.
  while (Low < High) {
    const int Mid = (Low + High) / 2;
    if (CompareLines(FLines[Mid], S) < 0) Low = Mid + 1;
    else High = Mid;
  }
  AFound = Low < Count() && FLines[Low] == S;
  return Low;
}

int TSortedStringList::Add(const QString& S) {
  bool Found = false;
  const int Index = Find(S, Found);
  if (Found) return -1;
  FLines.insert(Index, S);
  return Index;
}

int TSortedStringList::IndexOf(const QString& S) const {
  bool Found = false;
  const int Index = Find(S, Found);
  return Found ? Index : -1;
}

const QString& TSortedStringList::Strings(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
  return FLines[AIndex];
}

void TSortedStringList::SetLines(const QStringList& ALines) {
  Clear();
  for (const QString& S : ALines) Add(S);
}

void TDataDownload::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TDataDownload*>(Source);
  if (S == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // SetLines clears before it reads, so copying onto itself would lose AutoText.
  if (S == this) return;
  DownloadURL = S->DownloadURL;
  IntID = S->IntID;
  DoDirectCall = S->DoDirectCall;
  AutoText.SetLines(S->AutoText.Lines());
  FreeText = S->FreeText;
  Marketplace = S->Marketplace;
}
