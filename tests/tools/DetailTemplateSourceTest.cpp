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
      {"0.html", "90e14b6597d4e29dafc9c21bf1644ac955e26c720518ddd38fc43fd0bfb7521b"},
      {"0_dark.html", "38b2373a177c554dec516c59337432777bc5d2b451eb9d201406bedac360c964"},
      {"0p.html", "86f4555c5ea751144f651e069993b224eecb6ab9dfc6fd3cc97afac8d1ad4309"},
      {"0p_dark.html", "53ab8549085d85d05b81c9434bc40e036ac304ec9cb85b5adccb73f948deac36"},
      {"1.html", "71f474539291432f32f2510f42a85649557253bff7f8765e4708dc3120dcf15c"},
      {"1_dark.html", "1c9dc53c92eb57ec1925bb2e95b8b1c4b3aac8c93f0dcde726670d98a040a3f3"},
      {"1p.html", "cb9009eb861a44472411c7f089b14bc0c9bfe6e8c951a8ab7bb9a1a6481205ca"},
      {"1p_dark.html", "cc14ecd2717e64241278f7edac549b86dd1d7ab5888c2866172dd7e0be7e45de"},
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
