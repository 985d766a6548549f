/*
 * Exercises the test suite's own HTTP server: it is started and stopped fifty times in a row, then
 * serves one request.
 */
#include "LoopbackServer.h"
#include "TestSupport.h"

namespace {

// Start and an immediate Stop must not hang, however the threads are scheduled.
TEST(LoopbackServer, StartThenStopAtOnce) {
  for (int I = 0; I < 50; ++I) {
    TLoopbackServer Server;
    ASSERT_TRUE(Server.Start());
    EXPECT_GT(Server.Port(), 0);
    Server.Stop();
  }
}

TEST(LoopbackServer, ServesRequests) {
  TLoopbackServer Server;
  // The route is registered before Start, and Port is read after it, when the server has its port.
  Server.Server().Get("/ping", [](const httplib::Request&, httplib::Response& Res) { Res.set_content("pong", "text/plain"); });
  ASSERT_TRUE(Server.Start());
  httplib::Client Client("127.0.0.1", Server.Port());
  const auto Res = Client.Get("/ping");
  ASSERT_TRUE(Res);
  EXPECT_EQ(Res->body, "pong");
  EXPECT_EQ(Server.BaseURL(), QStringLiteral("http://127.0.0.1:%1").arg(Server.Port()));
}

}  // namespace
