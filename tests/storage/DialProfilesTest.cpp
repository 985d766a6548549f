/*
 * Pins down how remote dial profiles are loaded, saved, listed and copied, with each test working
 * on a file in a temporary home folder. Loading keeps the good entries up to the first bad one and
 * answers an unusable file with an empty list. Saving writes a fixed JSON form that only the owner
 * may read, and a save that fails throws nothing. Other tests cover the choice of the default
 * profile, which AddTo keeps unique while a plain Add or a loaded file may bring in several.
 */
#include "storage/KTV.Defines.KTVRemoteDial.Properties.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

class DialProfiles : public TTempHomeTest {
protected:
  QString FileName() const { return HomePath(QStringLiteral("ktvremotedial.dat")); }
};

// The tests hand the new profile to a list through Add or AddTo and do not delete it themselves.
TKTVRemoteDialProfile* MakeProfile(bool ADefault, const QString& AName) {
  auto* P = new TKTVRemoteDialProfile;
  P->IsDefault = ADefault;
  P->PhoneName = AName;
  return P;
}

TEST_F(DialProfiles, MissingFileGivesEmptyList) {
  TKTVRemoteDialProfiles List;
  // The list starts with an entry, so a count of 0 shows that loading emptied it rather than left
  // it as it was.
  List.Add(MakeProfile(true, QStringLiteral("alt")));
  TKTVRemoteDialProfilesHelper::LoadFromFile(List, FileName());
  EXPECT_EQ(List.Count(), 0);
  EXPECT_EQ(TKTVRemoteDialProfilesHelper::GetDefaultProfileIndex(List), -1);
}

// Loading stops at the first entry it cannot accept and keeps those before it. In A, B, C with a
// bad "isdefault" in B the result is A alone: C is lost although it is well formed. Missing
// members are no error, so [{}] gives one profile with an empty name.
TEST_F(DialProfiles, LoadsTolerantly) {
  const QByteArray Full =
      R"({"isdefault":false,"phonename":"A","host":"h","port":"1","pairingcode":"p","connectioncode":"c","dialmode":2})";
  const struct {
    const char* Name;
    QByteArray Text;
    int Count;
    QStringList Names;
  } Cases[] = {
      {"empty array", "[]", 0, {}},
      {"not json", "not json", 0, {}},
      {"object at top", "{}", 0, {}},
      {"empty file", "", 0, {}},
      {"number in the middle", "[" + Full + ",5," + Full + "]", 1, {"A"}},
      {"isdefault not a boolean", R"([{"phonename":"A"},{"isdefault":"yes","phonename":"B"},{"phonename":"C"}])", 1,
       {"A"}},
      {"name is an object", R"([{"phonename":"A"},{"phonename":{"x":1}}])", 1, {"A"}},
      {"number as text", R"([{"phonename":4711,"port":40400}])", 1, {"4711"}},
      {"all members missing", R"([{}])", 1, {""}},
      {"two defaults kept", R"([{"isdefault":true,"phonename":"A"},{"isdefault":true,"phonename":"B"}])", 2,
       {"A", "B"}},
  };
  for (const auto& C : Cases) {
    WriteTestFile(FileName(), C.Text);
    TKTVRemoteDialProfiles List;
    TKTVRemoteDialProfilesHelper::LoadFromFile(List, FileName());
    // Has to be an ASSERT, because the loop below indexes the list up to C.Count.
    ASSERT_EQ(List.Count(), C.Count) << C.Name;
    for (int I = 0; I < C.Count; ++I) EXPECT_EQ(List[I]->PhoneName, C.Names[I]) << C.Name;
  }
}

// JSON numbers are accepted for text members and become their digits, so 40400 reads as "40400".
// Members that are absent fall back to false or an empty text.
TEST_F(DialProfiles, NumbersReadAsText) {
  WriteTestFile(FileName(), R"([{"phonename":4711,"port":40400,"pairingcode":12}])");
  TKTVRemoteDialProfiles List;
  TKTVRemoteDialProfilesHelper::LoadFromFile(List, FileName());
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List[0]->Port, QStringLiteral("40400"));
  EXPECT_EQ(List[0]->PairingCode, QStringLiteral("12"));
  EXPECT_FALSE(List[0]->IsDefault);
  EXPECT_EQ(List[0]->Host, QString());
}

// Connection code and dial mode count only as a pair: when one of them is unusable both fall back,
// to "" and 0, while the profile itself stays. The value 4294967296 is 2^32, which cut down to 32
// bits would be 0; the expected empty code shows that it is refused and not cut.
TEST_F(DialProfiles, OlderFilesWithoutCodesLoad) {
  const struct {
    const char* Name;
    QByteArray Text;
    const char* ConnectionCode;
    int DialMode;
  } Cases[] = {
      {"members missing", R"([{"isdefault":true,"phonename":"A","host":"h","port":"1","pairingcode":"p"}])", "", 0},
      {"both present", R"([{"phonename":"A","connectioncode":"CC","dialmode":2}])", "CC", 2},
      {"dial mode not a number", R"([{"phonename":"A","connectioncode":"CC","dialmode":"x"}])", "", 0},
      {"connection code an array", R"([{"phonename":"A","connectioncode":[1],"dialmode":2}])", "", 0},
      {"dial mode too large", R"([{"phonename":"A","connectioncode":"CC","dialmode":4294967296}])", "", 0},
  };
  for (const auto& C : Cases) {
    WriteTestFile(FileName(), C.Text);
    TKTVRemoteDialProfiles List;
    TKTVRemoteDialProfilesHelper::LoadFromFile(List, FileName());
    ASSERT_EQ(List.Count(), 1) << C.Name;
    EXPECT_EQ(List[0]->PhoneName, QStringLiteral("A")) << C.Name;
    EXPECT_EQ(List[0]->ConnectionCode, QLatin1String(C.ConnectionCode)) << C.Name;
    EXPECT_EQ(List[0]->DialMode, C.DialMode) << C.Name;
  }
}

TEST_F(DialProfiles, ByteOrderMarkAccepted) {
  // The first three bytes are the UTF-8 byte order mark, which is not part of the JSON text and
  // has to be skipped before parsing.
  WriteTestFile(FileName(), "\xEF\xBB\xBF[{\"isdefault\":true,\"phonename\":\"Ä\"}]");
  TKTVRemoteDialProfiles List;
  TKTVRemoteDialProfilesHelper::LoadFromFile(List, FileName());
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List[0]->PhoneName, QStringLiteral("Ä"));
  EXPECT_TRUE(List[0]->IsDefault);
}

// The answer is -1 for an empty list, 0 when no profile is marked, and otherwise the first marked
// one. With A unmarked and B and C both marked it is therefore 1.
TEST_F(DialProfiles, DefaultProfileIndex) {
  TKTVRemoteDialProfiles List;
  EXPECT_EQ(TKTVRemoteDialProfilesHelper::GetDefaultProfileIndex(List), -1);
  List.Add(MakeProfile(false, QStringLiteral("A")));
  List.Add(MakeProfile(false, QStringLiteral("B")));
  EXPECT_EQ(TKTVRemoteDialProfilesHelper::GetDefaultProfileIndex(List), 0);
  List[1]->IsDefault = true;
  EXPECT_EQ(TKTVRemoteDialProfilesHelper::GetDefaultProfileIndex(List), 1);
  List.Add(MakeProfile(true, QStringLiteral("C")));  // hand-made second default
  EXPECT_EQ(TKTVRemoteDialProfilesHelper::GetDefaultProfileIndex(List), 1);
}

// AddTo answers the index of the new profile. Adding a default takes the mark from the others, so
// C at index 2 unmarks A, whereas adding the unmarked B leaves A as the default.
TEST_F(DialProfiles, AddToKeepsOneDefault) {
  TKTVRemoteDialProfiles List;
  EXPECT_EQ(TKTVRemoteDialProfilesHelper::AddTo(List, MakeProfile(true, QStringLiteral("A"))), 0);
  EXPECT_EQ(TKTVRemoteDialProfilesHelper::AddTo(List, MakeProfile(false, QStringLiteral("B"))), 1);
  EXPECT_TRUE(List[0]->IsDefault);
  EXPECT_FALSE(List[1]->IsDefault);
  EXPECT_EQ(TKTVRemoteDialProfilesHelper::AddTo(List, MakeProfile(true, QStringLiteral("C"))), 2);
  EXPECT_FALSE(List[0]->IsDefault);
  EXPECT_FALSE(List[1]->IsDefault);
  EXPECT_TRUE(List[2]->IsDefault);
  EXPECT_EQ(TKTVRemoteDialProfilesHelper::GetDefaultProfileIndex(List), 2);

  // Each item pairs a name with its position in the list, so a choice made from the items leads
  // back to the profile.
  const auto Items = TKTVRemoteDialProfilesHelper::ProfilesAsList(List);
  ASSERT_EQ(Items.size(), 3u);
  EXPECT_EQ(Items[1].Name, QStringLiteral("B"));
  EXPECT_EQ(Items[1].Index, 1);
  EXPECT_EQ(Items[2].Name, QStringLiteral("C"));
  EXPECT_EQ(Items[2].Index, 2);
}

TEST_F(DialProfiles, SaveWritesTheExactFormPrivately) {
  TKTVRemoteDialProfiles List;
  auto* P = MakeProfile(true, QStringLiteral("P"));
  P->Host = QStringLiteral("192.168.0.5");
  P->Port = QStringLiteral("40400");
  P->PairingCode = QStringLiteral("1234");
  P->ConnectionCode = QStringLiteral("C");
  P->DialMode = 1;
  List.Add(P);
  TKTVRemoteDialProfilesHelper::SaveToFile(List, FileName());
  // The comparison is byte for byte: member order, no spaces, the port as text and the dial mode
  // as a number. A change to any of these fails here even if the file would still load.
  EXPECT_EQ(ReadTestFile(FileName()),
            QByteArray(R"([{"isdefault":true,"phonename":"P","host":"192.168.0.5","port":"40400","pairingcode":"1234","connectioncode":"C","dialmode":1}])"));
  struct stat St {};
  ASSERT_EQ(::stat(QFile::encodeName(FileName()).constData(), &St), 0);
  // The mask drops the file type bits and leaves the permissions; 0600 is read and write for the
  // owner and nothing for group or others.
  EXPECT_EQ(St.st_mode & 0777, 0600u);

  // Replacing a file that others could read leaves it private too.
  QFile::setPermissions(FileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
  // The file now has read permission for others, so the save has to narrow the rights and not take
  // over those of the file it replaces.
  TKTVRemoteDialProfilesHelper::SaveToFile(List, FileName());
  ASSERT_EQ(::stat(QFile::encodeName(FileName()).constData(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0600u);

  TKTVRemoteDialProfiles Empty;
  // An empty list is written as an empty array, not as a file of no bytes.
  TKTVRemoteDialProfilesHelper::SaveToFile(Empty, FileName());
  EXPECT_EQ(ReadTestFile(FileName()), QByteArray("[]"));
}

TEST_F(DialProfiles, SaveThenLoadGivesEqualProfiles) {
  TKTVRemoteDialProfiles List;
  for (int I = 0; I < 3; ++I) {
    auto* P = new TKTVRemoteDialProfile;
    // Only the last of the three is the default, so a mark that is lost or moved to another entry
    // shows up.
    P->IsDefault = I == 2;
    // Quotes, a slash and non-ASCII letters have to survive the JSON escaping and the encoding in
    // both directions.
    P->PhoneName = QStringLiteral("Handy \"%1\" ä/ß").arg(I);
    P->Host = QStringLiteral("10.0.0.%1").arg(I);
    P->Port = QStringLiteral("0%1").arg(40400 + I);  // stays text, leading zero and all
    P->PairingCode = QStringLiteral("pair%1").arg(I);
    P->ConnectionCode = QStringLiteral("conn%1").arg(I);
    P->DialMode = I;
    List.Add(P);
  }
  TKTVRemoteDialProfilesHelper::SaveToFile(List, FileName());
  TKTVRemoteDialProfiles Loaded;
  TKTVRemoteDialProfilesHelper::LoadFromFile(Loaded, FileName());
  ASSERT_EQ(Loaded.Count(), 3);
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(Loaded[I]->IsDefault, List[I]->IsDefault);
    EXPECT_EQ(Loaded[I]->PhoneName, List[I]->PhoneName);
    EXPECT_EQ(Loaded[I]->Host, List[I]->Host);
    EXPECT_EQ(Loaded[I]->Port, List[I]->Port);
    EXPECT_EQ(Loaded[I]->PairingCode, List[I]->PairingCode);
    EXPECT_EQ(Loaded[I]->ConnectionCode, List[I]->ConnectionCode);
    EXPECT_EQ(Loaded[I]->DialMode, List[I]->DialMode);
  }
}

// A failed save is swallowed by SaveToFile, so a caller learns nothing of it from an exception.
// What stood at the target path must be left as it was.
TEST_F(DialProfiles, FailedSaveThrowsNothingAndKeepsTheOldFile) {
  // The target's folder is a plain file: the save cannot start.
  WriteTestFile(HomePath(QStringLiteral("notadir")), "x");
  TKTVRemoteDialProfiles List;
  List.Add(MakeProfile(true, QStringLiteral("A")));
  EXPECT_NO_THROW(TKTVRemoteDialProfilesHelper::SaveToFile(List, HomePath(QStringLiteral("notadir/ktvremotedial.dat"))));
  // The plain file that blocks the path must be neither replaced by a folder nor emptied.
  EXPECT_EQ(ReadTestFile(HomePath(QStringLiteral("notadir"))), QByteArray("x"));

  // The target is a folder: it stays a folder.
  QDir().mkpath(FileName());
  EXPECT_NO_THROW(TKTVRemoteDialProfilesHelper::SaveToFile(List, FileName()));
  EXPECT_TRUE(QFileInfo(FileName()).isDir());
}

TEST_F(DialProfiles, ProfileAssign) {
  TKTVRemoteDialProfile A;
  A.IsDefault = true;
  A.PhoneName = QStringLiteral("n");
  A.Host = QStringLiteral("h");
  A.Port = QStringLiteral("1");
  A.PairingCode = QStringLiteral("p");
  A.ConnectionCode = QStringLiteral("c");
  A.DialMode = 2;
  TKTVRemoteDialProfile B;
  // Every member is given a value other than the default beforehand, so one that Assign forgets
  // would differ in the checks below.
  B.Assign(&A);
  EXPECT_TRUE(B.IsDefault);
  EXPECT_EQ(B.PhoneName, A.PhoneName);
  EXPECT_EQ(B.Host, A.Host);
  EXPECT_EQ(B.Port, A.Port);
  EXPECT_EQ(B.PairingCode, A.PairingCode);
  EXPECT_EQ(B.ConnectionCode, A.ConnectionCode);
  EXPECT_EQ(B.DialMode, 2);
  // A source that is no dial profile is refused with EConvertError, and the target keeps the dial
  // mode 2 it had from the earlier copy.
  TPersistent Other;
  EXPECT_THROW(B.Assign(&Other), EConvertError);
  EXPECT_EQ(B.DialMode, 2);
}

}  // namespace
