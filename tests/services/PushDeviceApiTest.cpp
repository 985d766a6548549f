// The push server's device calls against a fake push server: the argument
// checks answer at once without a request, every other call ends in exactly
// one callback on the main thread with what the reply says, and none
// reaches a context that has gone.

#include "services/notify/KTV.Net.Notify.App.h"
#include "PushServerFixture.h"

#include <memory>
#include <optional>
#include <vector>

namespace {

using S = QString;
using B = QByteArray;

// One call of the device callback, copied into plain values. HasList is kept apart from Devices
// because a null list and a list without items would both leave Devices empty.
struct TDevicesAnswer {
  TKTVNotifyResultType Result = pnrtOk;
  bool HasList = false;
  std::vector<std::pair<QString, QString>> Devices;  // name, id
  bool OnMain = false;
};

struct TDoneAnswer {
  bool Ok = true;
  QString Message;
  bool OnMain = false;
};

class PushDeviceApi : public TPushServerFixture {
protected:
  // The callback keeps a reference to AOut and the fixture pointer, so the vector must outlive the
  // job. Tests with a running job therefore call Settle before their vector leaves scope. Each
  // call appends one entry, which lets the size checks catch a missing or a doubled callback.
  TKTVNotifyServerDevicesResult DevicesInto(std::vector<TDevicesAnswer>& AOut) {
    return [this, &AOut](TKTVNotifyResultType AResult, std::unique_ptr<TKTVNotifyDeviceObjectList> AList) {
      TDevicesAnswer A;
      A.Result = AResult;
      A.HasList = bool(AList);
      // The list belongs to the callback's parameter and dies with it, so names and ids are copied
      // out here. It is null on failure, hence the test before the loop.
      if (AList)
        for (int I = 0; I < AList->Count(); ++I)
          A.Devices.emplace_back(AList->Items(I)->DeviceName(), AList->Items(I)->DeviceID());
      // Asked inside the callback, because the thread that matters is the one running it, not the
      // one that later reads the vector.
      A.OnMain = Inbox().IsMainThread();
      AOut.push_back(A);
    };
  }
  TKTVNotifyServerResult DoneInto(std::vector<TDoneAnswer>& AOut) {
    // Works like DevicesInto, with the same lifetime rule for AOut.
    return [this, &AOut](bool AOk, const QString& AMessage) { AOut.push_back({AOk, AMessage, Inbox().IsMainThread()}); };
  }
};

TEST_F(PushDeviceApi, AnEmptyArgumentAnswersAtOnceWithoutARequest) {
  std::vector<TDevicesAnswer> Devices;
  TKTVNotifyServerAPI::GetDevices(S(""), DevicesInto(Devices), *FJobs, &FContext);
  // There is no Settle before this check: the answer must already be there when GetDevices
  // returns.
  ASSERT_EQ(Devices.size(), 1u);
  EXPECT_EQ(Devices[0].Result, pnrtError);
  EXPECT_FALSE(Devices[0].HasList);

  // A holds the old code for unlink and the unique code for set; B is the new code and is not used
  // by set. The first case leaves user and old code both empty and expects the user's message,
  // which fixes the order of the checks.
  struct TCase {
    const char* Op;
    QString User, A, B;
    QString Expected;
  };
  const std::vector<TCase> Cases = {
      {"unlink", S(""), S(""), S("n"), S("No Username")},  {"unlink", S("u"), S(""), S("n"), S("No Old Code")},
      {"unlink", S("u"), S("o"), S(""), S("No New Code")}, {"set", S("u"), S(""), S(""), S("No UniqueCode")},
      {"set", S(""), S("c"), S(""), S("No Username")},
  };
  for (const TCase& C : Cases) {
    std::vector<TDoneAnswer> Done;
    // Op is wrapped in a QByteArray so that the text is compared; == on two char pointers would
    // compare addresses.
    if (QByteArray(C.Op) == "unlink") TKTVNotifyServerAPI::Unlink(C.User, C.A, C.B, DoneInto(Done), *FJobs, &FContext);
    else TKTVNotifyServerAPI::SetUniqueCode(C.User, C.A, DoneInto(Done), *FJobs, &FContext);
    ASSERT_EQ(Done.size(), 1u) << C.Expected.toStdString();
    EXPECT_FALSE(Done[0].Ok);
    EXPECT_EQ(Done[0].Message, C.Expected);
  }
  // No job was started and no request arrived, so the argument checks come before any work is
  // handed over.
  EXPECT_EQ(FJobs->RunningCount(), 0);
  EXPECT_EQ(Server.RequestCount(), 0);
}

TEST_F(PushDeviceApi, DeviceRepliesGiveTheirResultOnTheMainThread) {
  struct TCase {
    int Status;
    const char* Reply;
    TKTVNotifyResultType Result;
    std::vector<std::pair<QString, QString>> Devices;  // empty: null
  };
  // An empty device array is a success without a list object, while an object in place of the
  // array, a missing key or an element that is no object makes the whole reply an error. A device
  // without a name is kept with an empty one, as "t2" shows.
  const std::vector<TCase> Cases = {
      {200, R"({"devices": []})", pnrtOk, {}},
      {200, R"({"devices": [{"devicename": "Pixel", "datatoken": "t1"}, {"datatoken": "t2"}]})", pnrtOk,
       {{S("Pixel"), S("t1")}, {S(""), S("t2")}}},
      {200, "not json", pnrtError, {}},
      {200, R"({"devices": {}})", pnrtError, {}},
      {200, R"({"result": true})", pnrtError, {}},
      {200, R"({"devices": [1]})", pnrtError, {}},
      {500, "oops", pnrtError, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Reply);
    Server.SetReply("POST", "/getdevices", {C.Status, "application/json", B(C.Reply), 0});
    // A new vector for each case, so the size check counts this call alone. Settle has to run
    // before the vector goes out of scope, since the callback writes into it.
    std::vector<TDevicesAnswer> Answers;
    TKTVNotifyServerAPI::GetDevices(S("max"), DevicesInto(Answers), *FJobs, &FContext);
    Settle();
    ASSERT_EQ(Answers.size(), 1u);
    EXPECT_TRUE(Answers[0].OnMain);
    EXPECT_EQ(Answers[0].Result, C.Result);
    // Follows from the table's rule that no expected devices means a null list, also when the
    // result is pnrtOk.
    EXPECT_EQ(Answers[0].HasList, !C.Devices.empty());
    EXPECT_EQ(Answers[0].Devices, C.Devices);
  }
  const TFakeRequest R = Server.Requests().back();
  EXPECT_EQ(R.Path, B("/getdevices"));
  EXPECT_EQ(R.Header("Content-Type"), B("application/json"));
  // Unlike the push client's batches, these small bodies go out uncompressed, so Body can be
  // compared directly.
  EXPECT_EQ(R.Header("Content-Encoding"), B(""));
  EXPECT_EQ(R.Body, B(R"({"username":"max"})"));
}

TEST_F(PushDeviceApi, ResultRepliesGiveResultAndMessage) {
  struct TCase {
    int Status;
    const char* Reply;
    bool Ok;
    QString Message;
  };
  // The message counts only when "result" is a JSON boolean: with the text "true", or without the
  // key, "msg" is dropped and the call fails. The HTTP status does not decide: the last case is a
  // 500 and still succeeds, because its body says so.
  const std::vector<TCase> Cases = {
      {200, R"({"result": false, "msg": "x"})", false, S("x")},
      {200, R"({"result": true})", true, S("")},
      {200, R"({"result": "true", "msg": "x"})", false, S("")},
      {200, R"({"msg": "x"})", false, S("")},
      {200, "not json", false, S("")},
      {500, R"({"result": true, "msg": "ü"})", true, S("ü")},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Reply);
    Server.SetReply("POST", "/adduniqueid", {C.Status, "application/json", B(C.Reply), 0});
    std::vector<TDoneAnswer> Answers;
    TKTVNotifyServerAPI::SetUniqueCode(S("max"), S("C0DE1234"), DoneInto(Answers), *FJobs, &FContext);
    Settle();
    ASSERT_EQ(Answers.size(), 1u);
    EXPECT_TRUE(Answers[0].OnMain);
    EXPECT_EQ(Answers[0].Ok, C.Ok);
    EXPECT_EQ(Answers[0].Message, C.Message);
  }
  const TFakeRequest R = Server.Requests().back();
  EXPECT_EQ(R.Path, B("/adduniqueid"));
  // Compared as bytes, so the key order and the compact form without blanks are part of what is
  // checked.
  EXPECT_EQ(R.Body, B(R"({"username":"max","uniqueid":"C0DE1234"})"));
}

TEST_F(PushDeviceApi, UnlinkPostsTheCodesAndTheAuthenticationCode) {
  Server.SetReply("POST", "/unlink", {200, "application/json", R"({"result": true, "msg": "ok"})", 0});
  std::vector<TDoneAnswer> Answers;
  TKTVNotifyServerAPI::Unlink(S("max"), S("o"), S("n"), DoneInto(Answers), *FJobs, &FContext);
  Settle();
  ASSERT_EQ(Answers.size(), 1u);
  EXPECT_TRUE(Answers[0].Ok);
  EXPECT_EQ(Answers[0].Message, S("ok"));
  ASSERT_EQ(Server.RequestCount(), 1);
  EXPECT_EQ(Server.Requests().front().Path, B("/unlink"));
  // The caller passes a user and two codes; "authcode" is added by the client itself. Changing the
  // key order or this constant breaks the comparison.
  EXPECT_EQ(Server.Requests().front().Body,
            B(R"({"username":"max","oldcode":"o","newcode":"n","authcode":"57706FA603B31CFF14A3009C2FFCF5EF"})"));
}

TEST_F(PushDeviceApi, AClosedPortIsAFailedRequest) {
  UseClosedPort();
  std::vector<TDevicesAnswer> Devices;
  std::vector<TDoneAnswer> Done;
  // The three calls are started together and settled once, so they may be running side by side on
  // the same job runner.
  TKTVNotifyServerAPI::GetDevices(S("max"), DevicesInto(Devices), *FJobs, &FContext);
  TKTVNotifyServerAPI::SetUniqueCode(S("max"), S("C0DE1234"), DoneInto(Done), *FJobs, &FContext);
  TKTVNotifyServerAPI::Unlink(S("max"), S("o"), S("n"), DoneInto(Done), *FJobs, &FContext);
  Settle();
  ASSERT_EQ(Devices.size(), 1u);
  // A connection that never came about is told apart from a bad reply, which gives pnrtError in
  // the tests above.
  EXPECT_EQ(Devices[0].Result, pnrtNotFound);
  EXPECT_FALSE(Devices[0].HasList);
  EXPECT_TRUE(Devices[0].OnMain);
  // Two calls write into Done. Their order of arrival is left open, and the loop expects the same
  // from both.
  ASSERT_EQ(Done.size(), 2u);
  for (const TDoneAnswer& A : Done) {
    EXPECT_FALSE(A.Ok);
    // Without an HTTP reply nothing follows the prefix, so the text ends in a blank.
    EXPECT_EQ(A.Message, S("HTTP Error: "));
    EXPECT_TRUE(A.OnMain);
  }
}

TEST_F(PushDeviceApi, AContextGoneBeforeTheReplyGetsNoCallback) {
  Server.SetReply("POST", "/getdevices", {200, "application/json", R"({"devices": [{"devicename": "P"}]})", 300});
  Server.SetReply("POST", "/unlink", {200, "application/json", R"({"result": true})", 300});
  std::vector<TDevicesAnswer> Devices;
  std::vector<TDoneAnswer> Done;
  auto Context = std::make_unique<QObject>();
  TKTVNotifyServerAPI::GetDevices(S("max"), DevicesInto(Devices), *FJobs, Context.get());
  TKTVNotifyServerAPI::Unlink(S("max"), S("o"), S("n"), DoneInto(Done), *FJobs, Context.get());
  // The control call: it uses the fixture's living context and shows that replies were delivered.
  // Without it, empty vectors could also mean that nothing had come back at all.
  TKTVNotifyServerAPI::GetDevices(S("max"), DevicesInto(Devices), *FJobs, &FContext);
  // The context must go before Settle, while the calls that name it have not delivered yet. Moving
  // this line below Settle would let their callbacks run.
  Context.reset();
  Settle();
  // Losing the context suppresses the answer, not the request: all three still reach the server.
  EXPECT_EQ(Server.RequestCount(), 3);
  // Only the call whose context lives is answered.
  ASSERT_EQ(Devices.size(), 1u);
  EXPECT_EQ(Devices[0].Result, pnrtOk);
  EXPECT_TRUE(Done.empty());
}

}  // namespace
