#pragma once

// The editor of the advanced free-text condition: one row per rule (test,
// property, term), the combination of the rules, the condition in words, and
// "Speichern" / "Abbrechen". It reads and writes the condition text through
// TMaskTextCondition; masks open it through TDMMasks::EditAdvancedFreeText.
//
// Main thread only.

#include "masks/KTV.Masks.Condition.h"
#include "masks/KTV.OSX.GUI.DM.Masks.h"

#include <QDialog>
#include <QFrame>
#include <QList>
#include <QString>

class IDialogs;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolBar;
class QToolButton;
class QVBoxLayout;

// One rule row: the test first (first in tab order), the property, the term.
class TAdvancedTextSearchItem final : public QFrame {
  Q_OBJECT
public:
  explicit TAdvancedTextSearchItem(QWidget* AParent = nullptr);

  QComboBox* cboSearchValueType = nullptr;  // TMaskTextCondition::TestLabels
  QComboBox* cboProperty = nullptr;         // TMaskTextCondition::PropertyLabels
  QLineEdit* txtValue = nullptr;            // the term (key filter kfConditionTerm)

  TMaskTextRule Rule() const;
  void SetRule(const TMaskTextRule& ARule);
};

class TAdvancedFreeTextForm final : public QDialog {
  Q_OBJECT
public:
  // ADialogs shows the form's messages and must outlive it.
  TAdvancedFreeTextForm(QWidget* AParent, const TMaskAppearance& AAppearance, IDialogs& ADialogs);

  // The condition text read into rows when the form is first shown.
  void SetInData(const QString& AText) { FInData = AText; }
  QString InData() const { return FInData; }
  // The condition written by "Speichern"; empty otherwise.
  QString ResultData() const { return FResultData; }

  // "Bedingung Hinzufügen": a new row below the others, named "Item_" and
  // the number of rows ever added.
  TAdvancedTextSearchItem* AddCondition();
  // "Bedingung Entfernen": removes the last row when there are at least two.
  void RemoveCondition();
  // The refresh of the info text that the timer runs; with no row the label
  // keeps its text.
  void UpdateInfo();
  // "Speichern" and "Abbrechen".
  void Save();
  void Abort();

  QList<TAdvancedTextSearchItem*> Items() const { return FItems; }
  int CaseCounter() const { return iCaseCounter; }
  // The rows and the combination as they stand.
  TMaskTextCondition Condition() const;

  QToolBar* tbTop = nullptr;
  QToolButton* tbbAddCondition = nullptr;
  QToolButton* tbbRemoveCondition = nullptr;
  QComboBox* cboSearchType = nullptr;
  QLabel* htlblShowHelp = nullptr;
  QScrollArea* pTop = nullptr;
  QLabel* lblSearchInfo = nullptr;
  QPushButton* cmdSave = nullptr;
  QPushButton* cmdAbort = nullptr;
  QTimer* tmrUpdateInfo = nullptr;

  static QString NoRowText();
  static QString EmptyTermText();

protected:
  void showEvent(QShowEvent* AEvent) override;

private:
  void ReadCondition(const TMaskTextCondition& ACondition);

  IDialogs& FDialogs;
  QVBoxLayout* FRowsLayout = nullptr;
  QList<TAdvancedTextSearchItem*> FItems;
  int iCaseCounter = 0;
  bool FShown = false;
  QString FInData;
  QString FResultData;
};
