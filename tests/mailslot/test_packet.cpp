/*
 * Checks how a TMSlotMessage is packed into the fixed MSlotPacket and read back. The expected
 * layout is: a type byte; header lengths of Data, Mess and Mess1 at 1..3; Data as a length byte
 * plus 255 characters from 4; Mess as a length byte plus 98 characters from 260; Mess1 as a length
 * byte plus 48 characters from 359; then A..D as little-endian int32 from 408, and the Bool byte
 * at 424. The tests cover truncation to field capacity, zeroed padding, the reading of the Bool
 * byte, and unpacking of bad input.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "qvProtocol.h"
#include "uMailSlots.h"

namespace {

TMSlotMessage Cleared()
{
    TMSlotMessage message;
    // Any field that ClearMailSlotMessage leaves alone still holds 0x5A, so the tests notice it.
    std::memset(&message, 0x5A, sizeof(message));  // stale bytes that must never travel
    ClearMailSlotMessage(message);
    return message;
}

MSlotPacket Pack(const TMSlotMessage& message)
{
    MSlotPacket packet;
    // Bytes that PackMailSlotMessage does not write stay 0xCC, so the AllZero checks catch
    // unwritten padding.
    packet.fill(0xCC);
    PackMailSlotMessage(message, packet);
    return packet;
}

std::string Bytes(const MSlotPacket& packet, size_t offset, size_t count)
{
    return std::string(reinterpret_cast<const char*>(packet.data() + offset), count);
}

bool AllZero(const MSlotPacket& packet, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (packet[i] != 0) return false;
    return true;
}

void ExpectCleared(const TMSlotMessage& m)
{
    EXPECT_EQ(m.Type, proto::kNone);
    EXPECT_EQ(m.DataLen, 0);
    EXPECT_EQ(m.MessLen, 0);
    EXPECT_EQ(m.Mess1Len, 0);
    EXPECT_TRUE(m.Data.Empty());
    EXPECT_TRUE(m.Mess.Empty());
    EXPECT_TRUE(m.Mess1.Empty());
    EXPECT_EQ(m.A, 0);
    EXPECT_EQ(m.B, 0);
    EXPECT_EQ(m.C, 0);
    EXPECT_EQ(m.D, 0);
    EXPECT_FALSE(m.Bool);
}

TEST(MailSlotPacking, EveryFieldAtItsOffset)
{
    TMSlotMessage m = Cleared();
    m.Type = proto::kReadBool;
    m.Data.Set("C:\\Program Files\\x.exe");
    m.Mess.Set("hosts_guard");
    m.Mess1.Set("12-9-12-2026-5-10-33-125_77");
    m.A = 0x01020304;
    m.B = -2;
    m.C = INT_MIN;
    m.D = INT_MAX;
    m.Bool = true;
    MSlotPacket p = Pack(m);

    EXPECT_EQ(p[0], 33);
    EXPECT_EQ(p[1], 22);
    EXPECT_EQ(p[2], 11);
    EXPECT_EQ(p[3], 27);
    // Byte 4 is the length byte inside the Data field itself, repeating the header length at byte
    // 1.
    EXPECT_EQ(p[4], 22);
    EXPECT_EQ(Bytes(p, 5, 22), "C:\\Program Files\\x.exe");
    EXPECT_TRUE(AllZero(p, 5 + 22, 260)) << "bytes behind Data";
    EXPECT_EQ(p[260], 11);
    EXPECT_EQ(Bytes(p, 261, 11), "hosts_guard");
    EXPECT_TRUE(AllZero(p, 261 + 11, 359)) << "bytes behind Mess";
    EXPECT_EQ(p[359], 27);
    EXPECT_EQ(Bytes(p, 360, 27), "12-9-12-2026-5-10-33-125_77");
    EXPECT_TRUE(AllZero(p, 360 + 27, 408)) << "bytes behind Mess1";
    // A..D are stored little-endian. For example, INT_MIN becomes 00 00 00 80 and -2 becomes FE FF
    // FF FF.
    EXPECT_EQ(Bytes(p, 408, 4), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(Bytes(p, 412, 4), std::string("\xFE\xFF\xFF\xFF", 4));
    EXPECT_EQ(Bytes(p, 416, 4), std::string("\x00\x00\x00\x80", 4));
    EXPECT_EQ(Bytes(p, 420, 4), std::string("\xFF\xFF\xFF\x7F", 4));
    EXPECT_EQ(p[424], 0xFF);

    m.Bool = false;
    EXPECT_EQ(Pack(m)[424], 0x00);
}

// A 99-character Mess is cut to the field's 98 characters. The header length and the embedded
// length both read 98, and the extra character must not appear as Mess1's length byte.
TEST(MailSlotPacking, MessTravelsWithAtMost98Characters)
{
    std::string text99;
    for (int i = 0; i < 99; ++i) text99 += static_cast<char>('A' + i % 26);
    TMSlotMessage m = Cleared();
    m.Mess.Set(text99);
    ASSERT_EQ(m.Mess.Len, 99);
    MSlotPacket p = Pack(m);
    EXPECT_EQ(p[2], 98);
    EXPECT_EQ(p[260], 98);
    EXPECT_EQ(Bytes(p, 261, 98), text99.substr(0, 98));
    EXPECT_EQ(p[359], 0) << "the 99th character spilled into Mess1";

    TMSlotMessage back = Cleared();
    UnpackMailSlotMessage(p, back);
    EXPECT_EQ(back.Mess.Str(), text99.substr(0, 98));

    m.Mess.Set(text99.substr(0, 98));
    UnpackMailSlotMessage(Pack(m), back);
    EXPECT_EQ(back.Mess.Str(), text99.substr(0, 98));
    EXPECT_EQ(back.MessLen, 98);
}

TEST(MailSlotPacking, EmptyMess1KeepsLengthByteZero)
{
    TMSlotMessage m = Cleared();
    m.Data.Set("x");
    m.Mess.Set("y");
    MSlotPacket p = Pack(m);
    EXPECT_EQ(p[3], 0);
    EXPECT_EQ(p[359], 0);
    // With Mess1 empty, everything from its length byte up to the Bool byte, including A..D, is
    // zero.
    EXPECT_TRUE(AllZero(p, 359, 424));
}

TEST(MailSlotPacking, AnyNonZeroBoolByteReadsTrue)
{
    MSlotPacket p = Pack(Cleared());
    TMSlotMessage m = Cleared();
    for (uint8_t byte : {0x01, 0x80, 0xFE, 0xFF}) {
        p[424] = byte;
        m.Bool = false;
        UnpackMailSlotMessage(p, m);
        EXPECT_TRUE(m.Bool) << int(byte);
    }
    p[424] = 0;
    m.Bool = true;
    UnpackMailSlotMessage(p, m);
    EXPECT_FALSE(m.Bool);
}

TEST(MailSlotPacking, RoundTripOfEveryField)
{
    TMSlotMessage m = Cleared();
    m.Type = 255;
    m.Data.Set(std::string(255, '\xE0'));  // Cyrillic bytes, full capacity
    m.Mess.Set("Проверка");
    m.Mess1.Set(std::string(48, '7'));
    m.A = -1;
    m.B = 914;
    m.C = INT_MIN;
    m.D = INT_MAX;
    m.Bool = true;

    TMSlotMessage back = Cleared();
    UnpackMailSlotMessage(Pack(m), back);
    EXPECT_EQ(back.Type, 255);
    EXPECT_EQ(back.Data.Str(), m.Data.Str());
    EXPECT_EQ(back.Mess.Str(), m.Mess.Str());
    EXPECT_EQ(back.Mess1.Str(), m.Mess1.Str());
    EXPECT_EQ(back.DataLen, 255);
    EXPECT_EQ(back.MessLen, m.Mess.Len);
    EXPECT_EQ(back.Mess1Len, 48);
    EXPECT_EQ(back.A, -1);
    EXPECT_EQ(back.B, 914);
    EXPECT_EQ(back.C, INT_MIN);
    EXPECT_EQ(back.D, INT_MAX);
    EXPECT_TRUE(back.Bool);
}

// A datagram is unpacked only when its size is exactly the packet size. Sizes of 0, 1, 424, 426
// and 1000, and a null buffer, all leave the message fully cleared. At the exact size, the 0x11
// tail past the packet is not read.
TEST(MailSlotBadInput, DatagramsNot425BytesLeaveTheMessageCleared)
{
    TMSlotMessage full = Cleared();
    full.Type = proto::kEvent;
    full.Data.Set("data");
    full.Mess1.Set("mess1");
    full.A = 5;
    full.Bool = true;
    MSlotPacket p = Pack(full);
    std::vector<uint8_t> bytes(p.begin(), p.end());
    bytes.resize(1000, 0x11);

    for (size_t size : {size_t(0), size_t(1), size_t(424), size_t(426), size_t(1000)}) {
        TMSlotMessage m = full;
        UnpackDatagram(bytes.data(), size, m);
        ExpectCleared(m);
    }
    TMSlotMessage m = full;
    UnpackDatagram(nullptr, kPacketSize, m);
    ExpectCleared(m);

    UnpackDatagram(bytes.data(), kPacketSize, m);
    EXPECT_EQ(m.Data.Str(), "data");
    EXPECT_TRUE(m.Bool);
}

// In this packet, the header lengths and the embedded lengths disagree. The expectations show that
// the header value is kept in DataLen, MessLen and Mess1Len, that the text follows the header
// length clipped to each field's capacity (98 'm', 48 'X'), and that the embedded bytes are
// ignored.
TEST(MailSlotBadInput, HeaderLengthsAboveCapacityStayInsideTheirField)
{
    MSlotPacket p;
    p.fill(0);
    std::memset(p.data() + 261, 'm', 98);   // Mess characters
    std::memset(p.data() + 359, 'X', 49);   // Mess1 field, length byte included
    std::memset(p.data() + 408, 'N', 16);   // A..D
    p[1] = 255;
    p[2] = 200;
    p[3] = 255;
    p[4] = 3;    // embedded lengths disagree with the header
    p[260] = 1;

    TMSlotMessage m = Cleared();
    std::memset(m.Mess.Chars, 'z', sizeof(m.Mess.Chars));
    UnpackMailSlotMessage(p, m);
    EXPECT_EQ(m.DataLen, 255);
    EXPECT_EQ(m.MessLen, 200);
    EXPECT_EQ(m.Mess1Len, 255);
    EXPECT_EQ(m.Data.Len, 255);
    EXPECT_EQ(m.Mess.Str(), std::string(98, 'm'));
    // The 'z' bytes planted in Mess.Chars beyond the 98 copied characters are expected to be
    // replaced by a space.
    EXPECT_EQ(m.Mess.Chars[98], ' ') << "storage behind Mess keeps no stale byte";
    EXPECT_EQ(m.Mess1.Str(), std::string(48, 'X'));
    EXPECT_EQ(m.A, 0x4E4E4E4E);
}

// Reply slot names must fit in Mess1, so 48 characters pass and 49 fail. Names that are empty,
// hold a backslash, "..", or a space are rejected. Each generated name contains '_', and two
// generated names differ.
TEST(MailSlotNames, ReplySlotNameForm)
{
    for (int i = 0; i < 20; ++i) {
        std::string name = MakeReplySlotName();
        EXPECT_TRUE(IsReplySlotName(name)) << name;
        EXPECT_NE(name.find('_'), std::string::npos) << name;
    }
    EXPECT_NE(MakeReplySlotName(), MakeReplySlotName());
    EXPECT_TRUE(IsReplySlotName(std::string(48, '1')));
    EXPECT_FALSE(IsReplySlotName(std::string(49, '1')));
    EXPECT_FALSE(IsReplySlotName(""));
    EXPECT_FALSE(IsReplySlotName("Quorvane\\Service"));
    EXPECT_FALSE(IsReplySlotName("..\\x"));
    EXPECT_FALSE(IsReplySlotName("12 34"));
}

}  // namespace
