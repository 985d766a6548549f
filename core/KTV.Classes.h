#pragma once

// Small platform classes every record class leans on: the persistent base with
// Assign, the exception family, a memory stream and a few line/text helpers.
//
// Property convention for all record classes:
//  - A property that reads and writes its value directly is a public data
//    member with the property's exact name (Entry.CarLabel, Entry.HasABS).
//  - A property with logic (computed read, setter with a rule, lazily created
//    object) is a getter with the property's name plus Set<Name> over a
//    protected field named F<Name> (Name()/SetName() over FName).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <string>

// ---------------------------------------------------------------------------
// Exceptions

class Exception : public std::exception {
public:
  explicit Exception(QString AMessage) : FMessage(std::move(AMessage)), FUtf8(FMessage.toStdString()) {}
  const QString& Message() const { return FMessage; }
  const char* what() const noexcept override { return FUtf8.c_str(); }

private:
  QString FMessage;
  std::string FUtf8;
};

class EConvertError : public Exception { public: using Exception::Exception; };
class EInvalidCast : public Exception { public: using Exception::Exception; };
class EAbstractError : public Exception { public: using Exception::Exception; };
class EListError : public Exception { public: using Exception::Exception; };
// Wraps whatever the JSON reader throws, so callers catch one family.
class EJSONError : public Exception { public: using Exception::Exception; };

// ---------------------------------------------------------------------------
// Persistent base

class TPersistent {
public:
  virtual ~TPersistent() = default;

  // Copies Source into this object. The base version hands over to
  // Source->AssignTo(this); a class that knows how to copy overrides it.
  // Source is not const: some records normalise themselves while being read.
  virtual void Assign(TPersistent* Source);

  // Name of the concrete class, for error messages ("TKFZSearchEntry").
  virtual QString ClassName() const { return QStringLiteral("TPersistent"); }

protected:
  // Base version throws EConvertError "Cannot assign a <source> to a <target>".
  virtual void AssignTo(TPersistent* Dest);

  // Throws the conversion error for a source the target cannot take.
  [[noreturn]] void AssignError(const TPersistent* Source) const;
};

// ---------------------------------------------------------------------------
// Memory stream: a byte buffer with a position.

class TMemoryStream {
public:
  qint64 Size() const { return FData.size(); }
  void SetSize(qint64 ASize);
  qint64 Position() const { return FPosition; }
  void SetPosition(qint64 APos);

  // Reads up to ACount bytes from the position; returns the bytes read.
  qint64 Read(void* ABuffer, qint64 ACount);
  // Writes at the position (overwriting, growing when needed).
  qint64 Write(const void* ABuffer, qint64 ACount);
  qint64 Write(const QByteArray& AData) { return Write(AData.constData(), AData.size()); }

  void Clear();
  // Replaces the content with ASource's whole content; position 0 afterwards.
  void CopyFrom(const TMemoryStream& ASource);

  const QByteArray& Bytes() const { return FData; }
  void SetBytes(const QByteArray& AData);

private:
  QByteArray FData;
  qint64 FPosition = 0;
};

// ---------------------------------------------------------------------------
// Text helpers

// Removes leading and trailing characters with codes <= 32.
QString Trim(const QString& S);
QString TrimLeft(const QString& S);
QString TrimRight(const QString& S);

// Each line followed by "\n"; an empty list gives "".
QString GetLinesText(const QStringList& ALines);
// Splits at CR, LF or CR LF; a trailing break gives no empty last line; "" gives no line.
QStringList SetLinesText(const QString& AText);
// The same lines, each a copy of its own: AText may be a view that passes.
QStringList SetLinesText(QStringView AText);
