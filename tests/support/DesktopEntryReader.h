#pragma once

// Reads Desktop Entry files the way a desktop does, written apart from the
// program's writer so that tests compare the two: the keys of the
// [Desktop Entry] group, and an Exec value taken apart into its arguments.

#include <QMap>
#include <QString>
#include <QStringList>

struct TDesktopEntry {
  QString Error;  // "" when the text was read
  QMap<QString, QString> Keys;
};

inline TDesktopEntry ReadDesktopEntry(const QString& AText) {
  TDesktopEntry Entry;
  const QStringList Lines = AText.split(QLatin1Char('\n'));
  bool InGroup = false;
  for (const QString& Line : Lines) {
    if (Line.isEmpty() || Line.startsWith(QLatin1Char('#'))) continue;
    if (Line.startsWith(QLatin1Char('['))) {
      if (InGroup || Line != QLatin1String("[Desktop Entry]")) {
        Entry.Error = QStringLiteral("unexpected group line: ") + Line;
        return Entry;
      }
      InGroup = true;
      continue;
    }
    const qsizetype Eq = Line.indexOf(QLatin1Char('='));
    if (!InGroup || Eq <= 0) {
      Entry.Error = QStringLiteral("line outside the group or without a key: ") + Line;
      return Entry;
    }
    const QString Key = Line.left(Eq).trimmed();
    if (Entry.Keys.contains(Key)) {
      Entry.Error = QStringLiteral("key twice: ") + Key;
      return Entry;
    }
    Entry.Keys.insert(Key, Line.mid(Eq + 1));
  }
  if (!InGroup) Entry.Error = QStringLiteral("no [Desktop Entry] group");
  return Entry;
}

// The arguments of an Exec value as it stands in the file: first the string
// escapes (\s \n \t \r \\), then the quoting (inside double quotes a
// backslash takes the next of " ` $ \ literally), then "%%" -> "%". Any
// other field code or a broken quote sets AError.
inline QStringList SplitExecValue(const QString& AValue, QString& AError) {
  AError.clear();
  QString Unescaped;
  for (qsizetype I = 0; I < AValue.size(); ++I) {
    const QChar C = AValue.at(I);
    if (C != QLatin1Char('\\') || I + 1 == AValue.size()) {
      Unescaped += C;
      continue;
    }
    const QChar N = AValue.at(++I);
    if (N == QLatin1Char('s')) Unescaped += QLatin1Char(' ');
    else if (N == QLatin1Char('n')) Unescaped += QLatin1Char('\n');
    else if (N == QLatin1Char('t')) Unescaped += QLatin1Char('\t');
    else if (N == QLatin1Char('r')) Unescaped += QLatin1Char('\r');
    else if (N == QLatin1Char('\\')) Unescaped += QLatin1Char('\\');
    else {
      AError = QStringLiteral("unknown string escape \\") + N;
      return {};
    }
  }
  QStringList Raw;
  QString Current;
  bool InArgument = false;
  bool Quoted = false;
  static const QString Reserved = QStringLiteral("\t\n\"'\\><~|&;$*?#()`");
  for (qsizetype I = 0; I < Unescaped.size(); ++I) {
    const QChar C = Unescaped.at(I);
    if (Quoted) {
      if (C == QLatin1Char('\\')) {
        if (I + 1 == Unescaped.size() || !QStringLiteral("\"`$\\").contains(Unescaped.at(I + 1))) {
          AError = QStringLiteral("lone backslash inside quotes");
          return {};
        }
        Current += Unescaped.at(++I);
      } else if (C == QLatin1Char('"')) {
        Quoted = false;
      } else {
        Current += C;
      }
    } else if (C == QLatin1Char(' ')) {
      if (InArgument) Raw << Current;
      Current.clear();
      InArgument = false;
    } else if (C == QLatin1Char('"')) {
      if (InArgument) {
        AError = QStringLiteral("quote inside an argument");
        return {};
      }
      Quoted = true;
      InArgument = true;
    } else if (Reserved.contains(C)) {
      AError = QStringLiteral("reserved character outside quotes: ") + C;
      return {};
    } else {
      Current += C;
      InArgument = true;
    }
  }
  if (Quoted) {
    AError = QStringLiteral("unterminated quote");
    return {};
  }
  if (InArgument) Raw << Current;
  QStringList Arguments;
  for (const QString& Argument : Raw) {
    QString Plain;
    for (qsizetype I = 0; I < Argument.size(); ++I) {
      if (Argument.at(I) != QLatin1Char('%')) {
        Plain += Argument.at(I);
        continue;
      }
      if (I + 1 < Argument.size() && Argument.at(I + 1) == QLatin1Char('%')) {
        Plain += QLatin1Char('%');
        ++I;
        continue;
      }
      AError = QStringLiteral("field code in an argument: ") + Argument;
      return {};
    }
    Arguments << Plain;
  }
  return Arguments;
}
