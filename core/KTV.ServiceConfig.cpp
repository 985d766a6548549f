#include "core/KTV.ServiceConfig.h"

#include "core/CodeSiteLogging.h"

#include <QHostAddress>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QUrl>
#include <QWriteLocker>

namespace {

struct TKeyDefault {
  const char* Name;
  const char* Value;
};

// The one place where built-in keys live. Each can be replaced in server.ini,
// section [keys].
constexpr TKeyDefault KeyDefaults[] = {
    // Four digits put before the user name for the push server's auth code.
    {"pushauthsecret", "4817"},
    // RC4 key of the account server's replies: 8 upper-case hex characters,
    // used as their ASCII bytes.
    {"accountkey", "7C3E91A5"},
    // Base64 of the raw Ed25519 public key that signs the remote-support
    // application; empty until a deployment sets it.
    {"remotetoolkey", ""},
    // Fixed text mixed into the day's request token of the data server
    // (16 Base64 characters); the server must hold the same value.
    {"datahash", "8vNZWQ9wMqNzqEWo"},
    // Tethering password that desktop and dial app both know: 7 upper-case
    // letters, only ever used as the key of the pairing proofs.
    {"dialtetherpassword", "KORNELK"},
    // Fixed text agreed with the mail relay: the MD5 of it followed by the
    // user name proves that a mail request comes from this program.
    {"mailrelaysecret", "Qm7Lx2Rv9Tc4Wh8Zp"},
    // Fixed text whose MD5 alone (the same for every user) proves a system
    // report to the mail relay.
    {"sysinfosecret", "Hd3Nk8Vs1Yb6Fj5Ga"},
    // Key of the published geocoding service, sent with every lookup; empty
    // until a deployment sets it.
    {"geocodingkey", ""},
};

struct TState {
  QReadWriteLock Lock;
  QMap<QString, QString> Services;  // lower-case name -> origin
  QMap<QString, QString> Keys;      // lower-case name -> value
};

TState& State() {
  static TState S;
  return S;
}

const TKeyDefault* FindKey(const QString& ALowerName) {
  for (const TKeyDefault& K : KeyDefaults)
    if (ALowerName == QLatin1String(K.Name)) return &K;
  return nullptr;
}

bool IsLoopbackHost(const QString& AHost) {
  if (AHost.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress Address;
  if (!Address.setAddress(AHost)) return false;
  return Address.isLoopback();
}

// Parses "scheme://host[:port][/]" strictly; false for anything else.
bool ParseOrigin(const QString& AOrigin, QString& AScheme, QString& AHost, int& APort) {
  const QString Text = AOrigin.trimmed();
  if (Text.isEmpty() || !Text.contains(QLatin1String("://"))) return false;
  const QUrl Url(Text, QUrl::StrictMode);
  if (!Url.isValid() || Url.host().isEmpty()) return false;
  if (!Url.userInfo().isEmpty() || Url.hasQuery() || Url.hasFragment()) return false;
  const QString Path = Url.path();
  if (!Path.isEmpty() && Path != QLatin1String("/")) return false;
  AScheme = Url.scheme().toLower();
  AHost = Url.host();
  APort = Url.port(-1);
  return true;
}

QString NormalisedOrigin(const QString& AScheme, const QString& AHost, int APort) {
  QString Host = AHost.contains(QLatin1Char(':')) ? QLatin1Char('[') + AHost + QLatin1Char(']') : AHost;
  QString Result = AScheme + QLatin1String("://") + Host;
  if (APort >= 0) Result += QLatin1Char(':') + QString::number(APort);
  return Result;
}

}  // namespace

QString TServiceConfig::DefaultService(const QString& AName) {
  return QLatin1String("https://") + AName.trimmed().toLower() + QLatin1String(".varnok.invalid");
}

bool TServiceConfig::IsAcceptedOrigin(const QString& AOrigin) {
  QString Scheme, Host;
  int Port = -1;
  if (!ParseOrigin(AOrigin, Scheme, Host, Port)) return false;
  if (Scheme == QLatin1String("https")) return true;
  return Scheme == QLatin1String("http") && IsLoopbackHost(Host);
}

bool TServiceConfig::SplitOrigin(const QString& AOrigin, QString& AHost, int& APort, int ADefaultPort) {
  QString Scheme;
  int Port = -1;
  if (!ParseOrigin(AOrigin, Scheme, AHost, Port)) return false;
  APort = Port >= 0 ? Port : ADefaultPort;
  return true;
}

QString TServiceConfig::Service(const QString& AName) {
  const QString Name = AName.trimmed().toLower();
  {
    TState& S = State();
    QReadLocker Locker(&S.Lock);
    const auto It = S.Services.constFind(Name);
    if (It != S.Services.constEnd()) return It.value();
  }
  return DefaultService(Name);
}

QString TServiceConfig::Key(const QString& AName) {
  const QString Name = AName.trimmed().toLower();
  const TKeyDefault* Known = FindKey(Name);
  if (!Known) return QString();
  TState& S = State();
  QReadLocker Locker(&S.Lock);
  const auto It = S.Keys.constFind(Name);
  if (It != S.Keys.constEnd()) return It.value();
  return QString::fromLatin1(Known->Value);
}

QStringList TServiceConfig::KnownKeys() {
  QStringList Result;
  for (const TKeyDefault& K : KeyDefaults) Result << QString::fromLatin1(K.Name);
  return Result;
}

void TServiceConfig::Configure(const QMap<QString, QString>& AServices, const QMap<QString, QString>& AKeys) {
  QMap<QString, QString> Services;
  for (auto It = AServices.constBegin(); It != AServices.constEnd(); ++It) {
    const QString Name = It.key().trimmed().toLower();
    QString Scheme, Host;
    int Port = -1;
    if (Name.isEmpty()) continue;
    if (IsAcceptedOrigin(It.value()) && ParseOrigin(It.value(), Scheme, Host, Port)) {
      Services.insert(Name, NormalisedOrigin(Scheme, Host, Port));
    } else {
      // Reported once per configuration; the default address stays in use.
      CodeSite.SendError(QStringLiteral("server.ini [services] %1: address \"%2\" refused (https, or http on "
                                        "a loopback address only); using %3")
                             .arg(Name, It.value(), DefaultService(Name)));
    }
  }
  QMap<QString, QString> Keys;
  for (auto It = AKeys.constBegin(); It != AKeys.constEnd(); ++It) {
    const QString Name = It.key().trimmed().toLower();
    if (FindKey(Name)) Keys.insert(Name, It.value());
    else CodeSite.SendError(QStringLiteral("server.ini [keys]: unknown name %1 ignored").arg(Name));
  }
  TState& S = State();
  QWriteLocker Locker(&S.Lock);
  S.Services = std::move(Services);
  S.Keys = std::move(Keys);
}

void TServiceConfig::ResetToDefaults() {
  TState& S = State();
  QWriteLocker Locker(&S.Lock);
  S.Services.clear();
  S.Keys.clear();
}
