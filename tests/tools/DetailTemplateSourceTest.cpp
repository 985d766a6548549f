// The eight detail-page templates are made at build time from one source
// (tools/templates). What they hold is what the program shipped as
// eight hand-kept files: the renderer, the pages' tests and the dealer's
// screen rely on every byte, so a change of the source that changes a page
// shows here and must be meant (then the digests below change with it).

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QString>

namespace {

QString ResourcesDir() {
  return qEnvironmentVariable("VARNOK_RESOURCES");
}

TEST(DetailTemplateSource, TheMadePagesAreByteForByteTheShippedOnes) {
  struct TPage {
    const char* Name;
    const char* Sha256;
  };
  const TPage Pages[] = {
      {"0.html", "00a9dce96b66211e26b81c4ccd61e82ffe0fc8808505f2c60bb03955314f874f"},
      {"0_dark.html", "c86b1000dc76906bf2ce0f8954e137c3dd900245f0a729d5eb084fee85349267"},
      {"0p.html", "216a4de47420a0d47dcf7eaa15762ba2b546d1ead860b98ddd86a4b971088f72"},
      {"0p_dark.html", "72d5f2036fafe392a004b26288a9a5281d92f15b1f95fe4e7a63074461722fea"},
      {"1.html", "a35f8f8f332318af9d2768d808b4818806357b2df9ade9c8cd8a62641ab073a0"},
      {"1_dark.html", "fc307fad949e92aaa75a1b9632684083d7cd4095adb367e6f48108cd387d6685"},
      {"1p.html", "0afc155bf21e01535e6de2f1cd1400f4344d8621e394bbb62e8e2edf605172f7"},
      {"1p_dark.html", "473634c32da5586e4762e9dc20a6465f7947375f58f2213ba0d8d4d04ef3f5f7"},
  };
  ASSERT_FALSE(ResourcesDir().isEmpty());
  for (const TPage& Page : Pages) {
    SCOPED_TRACE(Page.Name);
    QFile File(ResourcesDir() + QStringLiteral("/templates/") + QLatin1String(Page.Name));
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QByteArray Bytes = File.readAll();
    EXPECT_EQ(QCryptographicHash::hash(Bytes, QCryptographicHash::Sha256).toHex(), QByteArray(Page.Sha256));
    // No marker of the source is left in a page.
    EXPECT_FALSE(Bytes.contains("@@")) << "a line marker was left";
    EXPECT_FALSE(Bytes.contains('@')) << "a placeholder was left";
  }
}

}  // namespace
