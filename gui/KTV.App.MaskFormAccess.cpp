/*
 * Keeps two replaceable function objects and forwards to them, so a caller can initialise a mask
 * form or hand it a search knowing only its QWidget pointer. The setters and the forwarding calls
 * share one static pair and assert the main thread, since no lock guards it. The class names come
 * from a second static, a table filled on first use.
 */
#include "gui/KTV.App.MaskFormAccess.h"

#include "core/KTV.Threads.Inbox.h"
#include "core/KTV.VehicleTypes.h"

#include <QByteArray>

#include <array>

namespace {

struct TCalls {
  TMaskFormAccess::TDoInit DoInit;
  TMaskFormAccess::TAssignEntry AssignEntry;
};

TCalls& Calls() {
  static TCalls GCalls;
  return GCalls;
}

// The class names by type, built once from the vehicle-type list.
struct TClassNames {
  std::array<QByteArray, SearchableEntryTypeCount> New, Edit;
  TClassNames() {
    for (const TVehicleTypeInfo& Info : VehicleTypeInfos) {
      New[size_t(Info.Type)] = QByteArray("T") + Info.Name + "NewMask";
      Edit[size_t(Info.Type)] = QByteArray("T") + Info.Name + "EditMask";
    }
  }
};

const TClassNames& ClassNames() {
  static const TClassNames GNames;
  return GNames;
}

}  // namespace

void TMaskFormAccess::SetDoInit(TDoInit AFn) {
  AssertMainThread();
  Calls().DoInit = std::move(AFn);
}

void TMaskFormAccess::SetAssignEntry(TAssignEntry AFn) {
  AssertMainThread();
  Calls().AssignEntry = std::move(AFn);
}

void TMaskFormAccess::DoInit(QWidget* AForm) {
  AssertMainThread();
  if (AForm && Calls().DoInit) Calls().DoInit(AForm);
}

void TMaskFormAccess::AssignEntry(QWidget* AForm, const TSearchEntry& AEntry) {
  AssertMainThread();
  if (AForm && Calls().AssignEntry) Calls().AssignEntry(AForm, AEntry);
}

const char* TMaskFormAccess::NewMaskClass(TSearchEntryType AType) {
  // IsVehicleType guards the array index. The returned pointer stays valid until the program ends,
  // because the table is not changed once it is built.
  return IsVehicleType(AType) ? ClassNames().New[size_t(AType)].constData() : nullptr;
}

const char* TMaskFormAccess::EditMaskClass(TSearchEntryType AType) {
  return IsVehicleType(AType) ? ClassNames().Edit[size_t(AType)].constData() : nullptr;
}
