// The look-up of a loopback connection's socket reads the kernel's answer to
// its one question: an error answer says "no such socket" only for ENOENT
// (any other error, the most negative number among them, is no answer), and
// a datagram that another netlink port sent is no answer at all: the look-up
// waits on for the kernel's own.

#include "services/app/KTV.App.PeerProcess.h"

#include <gtest/gtest.h>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using KTV::PeerProcess::ReadKernelReply;
using KTV::PeerProcess::TKernelReply;

// The number of the question. The built answers carry it by default, and the reader gets the same
// number to match them against.
constexpr quint32 Sequence = 77;
// In netlink the kernel's own port id is 0; user-space sockets have other ids.
constexpr quint32 FromTheKernel = 0;
constexpr quint32 FromAnotherPort = 4242;
const QHostAddress Peer(QStringLiteral("127.0.0.1"));
constexpr quint16 PeerPort = 50123;
// Both ends share the loopback address, so only the ports tell the two directions of the
// connection apart.
const QHostAddress Server(QStringLiteral("127.0.0.1"));
constexpr quint16 ServerPort = 40241;
// Has to fit into 32 bits, because the kernel's message carries the inode in a field of that
// width.
constexpr quint64 Inode = 918273;

// Lets a failed comparison print words instead of the raw enum value.
std::string Name(TKernelReply AReply) {
  switch (AReply) {
    case TKernelReply::Found:
      return "found";
    case TKernelReply::NoSocket:
      return "no socket";
    case TKernelReply::NoAnswer:
      return "no answer";
    case TKernelReply::NotAnAnswer:
      return "not an answer";
  }
  // Reached only by a value outside the four listed ones.
  return "?";
}

// An error answer with AError, as the kernel sends it; ACut bytes short.
std::vector<char> ErrorAnswer(int AError, quint32 ASequence = Sequence, std::size_t ACut = 0) {
  struct {
    nlmsghdr Header;
    nlmsgerr Error;
  } Message{};
  // The length field shrinks along with the bytes, so a cut answer is consistent in itself. With
  // ACut = 8 the 36 bytes become 28: the error code at offset 16 is still there, but the nlmsgerr
  // is no longer whole.
  Message.Header.nlmsg_len = quint32(sizeof Message - ACut);
  Message.Header.nlmsg_type = NLMSG_ERROR;
  Message.Header.nlmsg_seq = ASequence;
  Message.Error.error = AError;
  const char* Bytes = reinterpret_cast<const char*>(&Message);
  return {Bytes, Bytes + sizeof Message - ACut};
}

// The kernel's description of the socket with the peer's ends (IPv4).
std::vector<char> SocketAnswer(quint16 ALocalPort = PeerPort) {
  // Described from the peer's side: its port is the source and the server's port the destination.
  // ALocalPort lets a case describe a different socket.
  struct {
    nlmsghdr Header;
    inet_diag_msg Reply;
  } Message{};
  Message.Header.nlmsg_len = sizeof Message;
  Message.Header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  Message.Header.nlmsg_seq = Sequence;
  Message.Reply.idiag_family = AF_INET;
  // Ports and addresses travel in network byte order, hence htons and htonl.
  Message.Reply.id.idiag_sport = htons(ALocalPort);
  Message.Reply.id.idiag_dport = htons(ServerPort);
  const quint32 Loopback = htonl(INADDR_LOOPBACK);
  // An IPv4 address fills only the first four of the sixteen address bytes; the others stay zero
  // from the initialisation.
  std::memcpy(Message.Reply.id.idiag_src, &Loopback, 4);
  std::memcpy(Message.Reply.id.idiag_dst, &Loopback, 4);
  Message.Reply.idiag_inode = quint32(Inode);
  const char* Bytes = reinterpret_cast<const char*>(&Message);
  return {Bytes, Bytes + sizeof Message};
}

// The message that ends a netlink list: a header and a zero int as payload, 16 + 4 = 20 bytes.
// With no socket before it, it means that none was found.
std::vector<char> DoneAnswer() {
  nlmsghdr Header{};
  Header.nlmsg_len = NLMSG_LENGTH(sizeof(int));
  Header.nlmsg_type = NLMSG_DONE;
  Header.nlmsg_seq = Sequence;
  std::vector<char> Bytes(NLMSG_SPACE(sizeof(int)), 0);
  std::memcpy(Bytes.data(), &Header, sizeof Header);
  return Bytes;
}

// Feeds hand-built datagrams to the reader, without any real socket. INT_MIN is among them because
// its negation does not fit into an int. The cases from another port repeat contents that count
// when the kernel sends them, so only the sender can make the difference.
TEST(KernelAnswer, ErrorsOtherSendersAndSocketsAreReadAsTheyShouldBe) {
  const struct {
    const char* Name;
    std::vector<char> Datagram;
    quint32 Sender;
    TKernelReply Expected;
  } Cases[] = {
      {"no such socket (-ENOENT)", ErrorAnswer(-ENOENT), FromTheKernel, TKernelReply::NoSocket},
      {"the most negative error (INT_MIN)", ErrorAnswer(INT_MIN), FromTheKernel, TKernelReply::NoAnswer},
      {"the most positive error (INT_MAX)", ErrorAnswer(INT_MAX), FromTheKernel, TKernelReply::NoAnswer},
      {"a positive ENOENT is no kernel error", ErrorAnswer(ENOENT), FromTheKernel, TKernelReply::NoAnswer},
      {"not permitted (-EPERM)", ErrorAnswer(-EPERM), FromTheKernel, TKernelReply::NoAnswer},
      {"an error answer cut short", ErrorAnswer(-ENOENT, Sequence, 8), FromTheKernel, TKernelReply::NoAnswer},
      {"an error answer to another question", ErrorAnswer(-ENOENT, Sequence + 1), FromTheKernel,
       TKernelReply::NotAnAnswer},
      {"the socket", SocketAnswer(), FromTheKernel, TKernelReply::Found},
      {"another socket", SocketAnswer(PeerPort + 1), FromTheKernel, TKernelReply::NoSocket},
      {"the end of the list", DoneAnswer(), FromTheKernel, TKernelReply::NoSocket},
      {"the socket, sent by another port", SocketAnswer(), FromAnotherPort, TKernelReply::NotAnAnswer},
      {"no such socket, sent by another port", ErrorAnswer(-ENOENT), FromAnotherPort, TKernelReply::NotAnAnswer},
      {"the end of the list, sent by another port", DoneAnswer(), FromAnotherPort, TKernelReply::NotAnAnswer},
      {"INT_MIN, sent by another port", ErrorAnswer(INT_MIN), FromAnotherPort, TKernelReply::NotAnAnswer},
  };
  for (const auto& C : Cases) {
    // Starts at 0 for each case, so an inode written along with any reply other than Found shows
    // up in the second check.
    quint64 Found = 0;
    const TKernelReply Reply = ReadKernelReply(C.Datagram.data(), C.Datagram.size(), C.Sender, Sequence, Peer, PeerPort,
                                               Server, ServerPort, Found);
    EXPECT_EQ(Name(Reply), Name(C.Expected)) << C.Name;
    EXPECT_EQ(Found, C.Expected == TKernelReply::Found ? Inode : 0u) << C.Name;
  }
}

}  // namespace
