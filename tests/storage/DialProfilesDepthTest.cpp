// The dial-profile file nested too deep: it is refused like a file that is no
// JSON (an empty list), without a crash; a file at the depth limit loads.

#include "core/KTV.Defines.Data.Json.h"
#include "storage/KTV.Defines.KTVRemoteDial.Properties.h"
#include "TestSupport.h"

#include <string>

namespace {

class DeepJsonSites : public TTempHomeTest {
protected:
  QString FileName() const { return HomePath(QStringLiteral("ktvremotedial.dat")); }

  int Load(const std::string& AText) {
    WriteTestFile(FileName(), QByteArray::fromStdString(AText));
    TKTVRemoteDialProfiles List;
    List.Add(new TKTVRemoteDialProfile);  // loading replaces what the list held
    TKTVRemoteDialProfilesHelper::LoadFromFile(List, FileName());
    return List.Count();
  }
};

std::string Nested(int ADepth) {
  return std::string(size_t(ADepth), '[') + "1" + std::string(size_t(ADepth), ']');
}

TEST_F(DeepJsonSites, DialProfileFile) {
  // Two good profiles; the second carries a member the reader never looks at
  // (array, object, then AExtraDepth levels).
  const auto File = [](int AExtraDepth) {
    return R"([{"phonename":"A"},{"phonename":"B","x":)" + Nested(AExtraDepth) + "}]";
  };
  EXPECT_EQ(Load(File(KTVMaxJsonDepth - 2)), 2);
  EXPECT_EQ(Load(File(KTVMaxJsonDepth - 1)), 0);
  EXPECT_EQ(Load(File(100000)), 0);
  std::string Outer = "[";
  Outer += Nested(100000);
  Outer += "]";
  EXPECT_EQ(Load(Outer), 0);
  EXPECT_EQ(Load(std::string(200000, '[')), 0);
  EXPECT_EQ(Load(R"([{"phonename":"A"}])"), 1) << "the file is read again after a refused one";
}

}  // namespace
