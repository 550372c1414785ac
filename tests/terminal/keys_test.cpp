/*
 * Feeds a terminal's raw input bytes to the key decoder and compares the 16-bit key codes that
 * come out. One table of sequences is run twice, with each input whole and then split into single
 * bytes, and both runs must give the same keys. Each input is followed by the timeout call,
 * because a lone Esc or an unfinished sequence is only settled when no more bytes come. Further
 * tests read the decoder's side channel, which reports terminal answers and the state of Alt apart
 * from the keys. The last ones check the code page lookup and the remapping of keys by a console
 * shift state, which need no decoder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/keyboard.h"
#include "platform/host/terminal.h"

namespace {

// Returns the keys of one whole input, including those the timeout releases. The decoder belongs
// to the caller and keeps its state between calls, so whatever an input leaves behind would show
// up in the next one.
std::vector<uint16_t> decode(KeyDecoder* d, const std::string& in, bool oneByteAtATime) {
    std::vector<uint16_t> keys;
    uint16_t out[64];
    const uint8_t* p = reinterpret_cast<const uint8_t*>(in.data());
    if (oneByteAtATime) {
        for (size_t i = 0; i < in.size(); ++i) {
            // out is filled from its start on each call, so its keys are appended to the result
            // before the next byte is fed.
            int n = keyDecoderFeed(d, p + i, 1, out, 64);
            keys.insert(keys.end(), out, out + n);
        }
    } else {
        int n = keyDecoderFeed(d, p, in.size(), out, 64);
        keys.insert(keys.end(), out, out + n);
    }
    // Without this call the lone Esc rows would give no key, since an Esc may still be the start
    // of a sequence.
    int n = keyDecoderTimeout(d, out, 64);  // the user stops typing
    keys.insert(keys.end(), out, out + n);
    return keys;
}

// A key has its scan code in the high byte and its character in the low byte: 'a' is 0x1E61, and
// Up, which has no character, is 0x4800. An empty list means that the input must give no key at
// all.
struct Case {
    const char* name;
    std::string input;
    std::vector<uint16_t> keys;
};

// Keeping the Esc in a literal of its own matters because a hex escape takes in every hex digit
// that follows: "\x1b" written directly before a 'b' or a '1' would become one different escape.
std::string esc(const char* s) { return std::string("\x1b") + s; }

// The table is built at the first call and lives until the program ends, so the reference stays
// valid and both table tests use the same rows.
const std::vector<Case>& cases() {
    // Modifier parameters are one plus a bit sum, with shift 1, alt 2 and ctrl 4: 5 is ctrl, 3 is
    // alt, and 6 is ctrl with shift. In the kitty rows 129 is 1+128, num lock alone, and a number
    // after a colon in that field is the event: 1 press, 2 repeat, 3 release. A Meta byte is the
    // letter plus 0x80, so 0xE1 is alt-a. It could also open a UTF-8 character, until a 'b'
    // follows that can't continue one.
    static const std::vector<Case> table = {
        // characters and control keys
        {"letter", "a", {0x1E61}},
        {"capital", "A", {0x1E41}},
        {"digit", "1", {0x0231}},
        {"space", " ", {0x3920}},
        {"enter is CR, not translated", "\r", {0x1C0D}},
        {"ctrl-J is its own key", "\n", {0x240A}},
        {"tab", "\t", {0x0F09}},
        {"backspace as DEL", "\x7f", {0x0E08}},
        {"backspace as BS", "\x08", {0x0E08}},
        {"ctrl-C is a key", "\x03", {0x2E03}},
        {"ctrl-Z is a key", "\x1a", {0x2C1A}},
        {"ctrl-S is a key", "\x13", {0x1F13}},
        {"ctrl-Q is a key", "\x11", {0x1011}},
        {"ctrl-K", "\x0b", {0x250B}},
        {"ctrl-backslash", "\x1c", {0x2B1C}},
        {"NUL is ctrl-2", std::string(1, '\0'), {0x0300}},
        {"lone esc after the timeout", "\x1b", {0x011B}},
        {"esc esc after the timeout", "\x1b\x1b", {0x011B, 0x011B}},
        // UTF-8 to the code page
        {"e acute", "\xc3\xa9", {0x0082}},
        {"a umlaut", "\xc3\xa4", {0x0084}},
        {"box line typed", "\xe2\x94\x82", {0x00B3}},
        {"pound sign", "\xc2\xa3", {0x009C}},
        {"euro is not in the code page", "\xe2\x82\xac", {}},
        // cursor keys
        {"up", esc("[A"), {0x4800}},
        {"down", esc("[B"), {0x5000}},
        {"right", esc("[C"), {0x4D00}},
        {"left", esc("[D"), {0x4B00}},
        {"up, application mode", esc("OA"), {0x4800}},
        {"home CSI H", esc("[H"), {0x4700}},
        {"end CSI F", esc("[F"), {0x4F00}},
        {"home SS3", esc("OH"), {0x4700}},
        {"home 1~", esc("[1~"), {0x4700}},
        {"home 7~", esc("[7~"), {0x4700}},
        {"end 4~", esc("[4~"), {0x4F00}},
        {"end 8~", esc("[8~"), {0x4F00}},
        {"insert", esc("[2~"), {0x5200}},
        {"delete", esc("[3~"), {0x5300}},
        {"page up", esc("[5~"), {0x4900}},
        {"page down", esc("[6~"), {0x5100}},
        {"shift-up is up", esc("[1;2A"), {0x4800}},
        {"ctrl-left", esc("[1;5D"), {0x7300}},
        {"ctrl-right", esc("[1;5C"), {0x7400}},
        {"ctrl-end", esc("[1;5F"), {0x7500}},
        {"ctrl-page down", esc("[6;5~"), {0x7600}},
        {"ctrl-home", esc("[1;5H"), {0x7700}},
        {"ctrl-page up", esc("[5;5~"), {0x8400}},
        {"ctrl-shift-left is ctrl-left", esc("[1;6D"), {0x7300}},
        {"ctrl-up", esc("[1;5A"), {0x8D00}},
        {"ctrl-del", esc("[3;5~"), {0x9300}},
        {"rxvt ctrl-up", esc("Oa"), {0x8D00}},
        {"rxvt ctrl-page up", esc("[5^"), {0x8400}},
        {"rxvt shift-right", esc("[c"), {0x4D00}},
        {"shift-tab", esc("[Z"), {0x0F00}},
        // function keys
        {"F1 SS3", esc("OP"), {0x3B00}},
        {"F2 SS3", esc("OQ"), {0x3C00}},
        {"F3 SS3", esc("OR"), {0x3D00}},
        {"F4 SS3", esc("OS"), {0x3E00}},
        {"F1 11~", esc("[11~"), {0x3B00}},
        {"F4 14~", esc("[14~"), {0x3E00}},
        {"F5", esc("[15~"), {0x3F00}},
        {"F6", esc("[17~"), {0x4000}},
        {"F7", esc("[18~"), {0x4100}},
        {"F8", esc("[19~"), {0x4200}},
        {"F9", esc("[20~"), {0x4300}},
        {"F10", esc("[21~"), {0x4400}},
        {"linux console F1", esc("[[A"), {0x3B00}},
        {"linux console F3", esc("[[C"), {0x3D00}},
        {"linux console F5", esc("[[E"), {0x3F00}},
        {"linux console shift-F4", esc("[26~"), {0x5700}},
        {"linux console shift-F7", esc("[31~"), {0x5A00}},
        {"shift-F1", esc("[1;2P"), {0x5400}},
        {"shift-F4", esc("[1;2S"), {0x5700}},
        {"shift-F7", esc("[18;2~"), {0x5A00}},
        {"shift-F10", esc("[21;2~"), {0x5D00}},
        {"ctrl-F1", esc("[1;5P"), {0x5E00}},
        {"ctrl-F3 as CSI 1;5R", esc("[1;5R"), {0x6000}},
        {"ctrl-F3 as 13;5~", esc("[13;5~"), {0x6000}},
        {"ctrl-F10", esc("[21;5~"), {0x6700}},
        {"alt-F1", esc("[1;3P"), {0x6800}},
        {"alt-F2", esc("[1;3Q"), {0x6900}},
        {"alt-F3", esc("[1;3R"), {0x6A00}},
        {"alt-F4", esc("[1;3S"), {0x6B00}},
        {"alt-F5", esc("[15;3~"), {0x6C00}},
        {"alt-F10", esc("[21;3~"), {0x7100}},
        {"SS3 with modifier ctrl-F1", esc("O5P"), {0x5E00}},
        {"SS3 with 1;2 shift-F4", esc("O1;2S"), {0x5700}},
        {"F11", esc("[23~"), {0x8500}},
        // Alt as an Esc prefix, the Meta bit, ESC ESC sequences
        {"alt-x", esc("x"), {0x2D00}},
        {"alt-shift-x", esc("X"), {0x2D00}},
        {"alt-1", esc("1"), {0x7800}},
        {"alt-0", esc("0"), {0x8100}},
        {"alt-backspace", esc("\x7f"), {0x0E00}},
        {"alt-enter", esc("\r"), {0x1C00}},
        {"esc then ctrl key", esc("\x0b"), {0x011B, 0x250B}},
        {"meta bit alt-x", "\xf8", {0x2D00}},
        {"meta bit alt-a before a letter", "\xe1" "b", {0x1E00, 0x3062}},
        {"meta bit alt-a alone", "\xe1", {0x1E00}},
        {"esc esc up is alt-up", esc("\x1b[A"), {0x9800}},
        {"esc esc F1 is alt-F1", esc("\x1bOP"), {0x6800}},
        {"esc esc F5 is alt-F5", esc("\x1b[15~"), {0x6C00}},
        {"esc esc letter", esc("\x1bx"), {0x011B, 0x2D00}},
        {"esc [ alone is alt-[", esc("["), {0x1A00}},
        {"esc O alone is alt-O", esc("O"), {0x1800}},
        // CSI u, modifyOtherKeys and the kitty protocol
        {"CSI u alt-x", esc("[120;3u"), {0x2D00}},
        {"CSI u ctrl-c", esc("[99;5u"), {0x2E03}},
        {"CSI u ctrl-backspace", esc("[127;5u"), {0x0E7F}},
        {"CSI u ctrl-enter", esc("[13;5u"), {0x1C0A}},
        {"CSI u shift-tab", esc("[9;2u"), {0x0F00}},
        {"CSI u esc", esc("[27u"), {0x011B}},
        {"CSI u shift-a without text", esc("[97;2u"), {0x1E41}},
        {"kitty letter with text", esc("[97;;97u"), {0x1E61}},
        {"kitty shifted key", esc("[97:65;2;65u"), {0x1E41}},
        {"kitty release dropped", esc("[97;1:3u"), {}},
        {"kitty repeat is a press", esc("[97;1:2u"), {0x1E61}},
        {"kitty alt key press alone", esc("[57443;3:1u"), {}},
        {"kitty keypad enter", esc("[57414u"), {0x1C0D}},
        {"kitty keypad 5 with text", esc("[57404;129;53u"), {0x0635}},
        {"kitty keypad up", esc("[57419u"), {0x4800}},
        {"kitty ctrl-F3", esc("[13;5~"), {0x6000}},
        {"kitty F4 release dropped", esc("[1;1:3S"), {}},
        {"kitty non-ASCII text", esc("[233;;233u"), {0x0082}},
        {"modifyOtherKeys ctrl-c", esc("[27;5;99~"), {0x2E03}},
        {"modifyOtherKeys alt-x", esc("[27;3;120~"), {0x2D00}},
        {"modifyOtherKeys ctrl-backspace", esc("[27;5;127~"), {0x0E7F}},
        // unknown or broken sequences are dropped, never typed
        {"unknown tilde number", esc("[99~") + "a", {0x1E61}},
        {"unknown final", esc("[1;5X") + "a", {0x1E61}},
        {"keypad 5", esc("[E"), {}},
        {"device attributes answer", esc("[?1;2c"), {}},
        {"kitty flags answer", esc("[?31u"), {}},
        {"second device attributes", esc("[>41;330;0c"), {}},
        {"bracketed paste marks", esc("[200~") + "ab" + esc("[201~"), {keyPasteBegin, 0x1E61, 0x3062, keyPasteEnd}},
        {"a pasted line feed is Enter", esc("[200~") + "a\nb" + esc("[201~"),
         {keyPasteBegin, 0x1E61, 0x1C0D, 0x3062, keyPasteEnd}},
        {"intermediate bytes", esc("[1 q") + "a", {0x1E61}},
        {"sequence broken by a control byte", esc("[1;\x03"), {0x2E03}},
        {"sequence broken by ESC", esc("[1;") + esc("[A"), {0x4800}},
        {"unfinished sequence at the timeout", esc("[1;5"), {}},
        {"overlong sequence", esc("[") + std::string(200, '1') + "~a", {0x1E61}},
        {"overlong sequence, then a key", esc("[") + std::string(100, ';') + "A" + esc("[B"), {0x5000}},
        {"huge numbers", esc("[99999999999999999999;5A"), {0x8D00}},
        {"several keys in one read", esc("[A") + "x" + esc("OP") + "\r", {0x4800, 0x2D78, 0x3B00, 0x1C0D}},
    };
    return table;
}

// Each test gets a decoder of its own, so a half-read sequence or unread news can't pass from one
// test to another.
class KeyDecoderTest : public ::testing::Test {
protected:
    void SetUp() override { d = keyDecoderNew(); }
    void TearDown() override { keyDecoderFree(d); }
    KeyDecoder* d = nullptr;
};

// Turns keys into text so that a failed comparison prints them in hex. No keys give an empty
// string, which lets the rows that expect nothing be compared in the same way.
std::string hexKeys(const std::vector<uint16_t>& keys) {
    std::string s;
    char buf[8];
    for (uint16_t k : keys) {
        // Four digits, the space and the terminating zero take six bytes, so a 16-bit key fits the
        // buffer.
        snprintf(buf, sizeof buf, "%04X ", k);
        s += buf;
    }
    return s;
}

TEST_F(KeyDecoderTest, TableOfSequences) {
    // All rows go through the same decoder. A sequence not fully dropped, or a paste not properly
    // ended, would therefore spoil the rows after it.
    for (const Case& c : cases()) {
        EXPECT_EQ(hexKeys(decode(d, c.input, false)), hexKeys(c.keys)) << c.name;
        // After the timeout nothing may be waiting, not even for the rows with broken or
        // unfinished sequences.
        EXPECT_FALSE(keyDecoderPending(d)) << c.name;
    }
}

// A read from a terminal can end anywhere, so the decoder must carry its state across calls at any
// split, including in the middle of a UTF-8 character.
TEST_F(KeyDecoderTest, SameKeysWhenBytesArriveOneByOne) {
    for (const Case& c : cases())
        EXPECT_EQ(hexKeys(decode(d, c.input, true)), hexKeys(c.keys)) << c.name;
}

TEST_F(KeyDecoderTest, EscWaitsForTheTimeout) {
    uint16_t out[8];
    const uint8_t escByte = 0x1B;
    // Esc alone gives no key yet. It is reported as pending, which tells the caller that a timeout
    // is needed.
    EXPECT_EQ(keyDecoderFeed(d, &escByte, 1, out, 8), 0);
    EXPECT_TRUE(keyDecoderPending(d));
    // The rest of a sequence arriving before the timeout makes it one key.
    const uint8_t rest[] = {'[', 'B'};
    // The count is asserted because out has no initial values, and out[0] may be read only if a
    // key was written.
    ASSERT_EQ(keyDecoderFeed(d, rest, 2, out, 8), 1);
    EXPECT_EQ(out[0], 0x5000);
    EXPECT_FALSE(keyDecoderPending(d));
    // The Esc was used up by the Down key, so a late timeout must not deliver it a second time.
    EXPECT_EQ(keyDecoderTimeout(d, out, 8), 0);
}

TEST_F(KeyDecoderTest, OutputIsBoundedByOutMax) {
    const std::string in = "abcdefgh";
    uint16_t out[3] = {0, 0, 0};
    // The result counts the keys written, not the bytes taken in: eight letters with room for
    // three give 3.
    EXPECT_EQ(keyDecoderFeed(d, reinterpret_cast<const uint8_t*>(in.data()), in.size(), out, 3), 3);
    // The third key is 'c', scan code 0x2E with character 0x63, so the keys that fit are the first
    // ones, in order.
    EXPECT_EQ(out[2], 0x2E63);
    // With room for no keys the output pointer may be null, and the decoder must not write through
    // it.
    EXPECT_EQ(keyDecoderFeed(d, reinterpret_cast<const uint8_t*>(in.data()), in.size(), nullptr, 0), 0);
}

TEST_F(KeyDecoderTest, NewsOfTheTerminal) {
    // The terminal's answer gives no key, so the result of decode is ignored and the news is the
    // one place where it can be seen.
    decode(d, esc("[?1;2c"), false);
    KeyDecoderNews n = keyDecoderTakeNews(d);
    EXPECT_TRUE(n.deviceAnswered);
    EXPECT_FALSE(n.kittyAnswered);
    // Taking the news also clears it. A caller has to act on what it gets, since a second call
    // won't repeat it.
    n = keyDecoderTakeNews(d);  // one-shot
    EXPECT_FALSE(n.deviceAnswered);

    decode(d, esc("[?0u"), false);
    EXPECT_TRUE(keyDecoderTakeNews(d).kittyAnswered);
}

// altHeld has three values: 1 for held, 0 for up, and -1 when nothing has arrived about Alt since
// the last call. Treating -1 as up would lose a key that is still held.
TEST_F(KeyDecoderTest, KittyReportsTheAltKeyItself) {
    decode(d, esc("[57443;3:1u"), false);  // left Alt pressed
    EXPECT_EQ(keyDecoderTakeNews(d).altHeld, 1);
    decode(d, esc("[57443;3:2u"), false);  // held (repeat)
    EXPECT_EQ(keyDecoderTakeNews(d).altHeld, 1);
    EXPECT_EQ(keyDecoderTakeNews(d).altHeld, -1);  // nothing new
    // Left Alt was never released here, yet the answer is 0: both Alt keys share one state, and
    // the latest report decides.
    decode(d, esc("[57449;1:3u"), false);  // right Alt released
    EXPECT_EQ(keyDecoderTakeNews(d).altHeld, 0);
    // A key pressed without Alt says Alt is up, in case a release got lost.
    decode(d, esc("[57443;3:1u"), false);
    // Discards the news of the press, so the next check sees only what the plain 'a' reports. Its
    // modifier field is 1, which means no modifiers.
    keyDecoderTakeNews(d);
    decode(d, esc("[97;1:1u"), false);
    EXPECT_EQ(keyDecoderTakeNews(d).altHeld, 0);
}

TEST_F(KeyDecoderTest, AltKeysAreReportedForTheFallback) {
    decode(d, "x", false);
    EXPECT_FALSE(keyDecoderTakeNews(d).altKeyArrived);
    // The same flag must be set however Alt is sent: as an Esc prefix, as modifier 3 in a function
    // key, as a doubled Esc, as the Meta bit, or as modifier 3 in CSI u.
    const char* altForms[] = {"\x1bx", "\x1b[1;3P", "\x1b\x1b[A", "\xf8", "\x1b[120;3u"};
    for (const char* f : altForms) {
        decode(d, f, false);
        // Skipping the first byte keeps a raw Esc out of the failure message. For the one-byte
        // form this leaves an empty string.
        EXPECT_TRUE(keyDecoderTakeNews(d).altKeyArrived) << f + 1;
    }
}

TEST(CodePage, TypedCharactersFindTheirByte) {
    // A round trip over the upper half of the code page: each byte's glyph must lead back to that
    // byte, so no two of them may share a glyph.
    for (int b = 0x80; b < 256; ++b) {
        // Decode the glyph's UTF-8 back to a code point.
        const unsigned char* u = reinterpret_cast<const unsigned char*>(cp437ToUtf8(uint8_t(b)));
        // A first byte of the form 110xxxxx means two bytes, and the rest are read as three. For
        // 0x82 the bytes C3 A9 give (3<<6)|0x29 = 0xE9. For 0xB3 the bytes E2 94 82 give 0x2502.
        uint32_t cp = (u[0] & 0xE0) == 0xC0 ? ((u[0] & 0x1F) << 6) | (u[1] & 0x3F)
                                            : ((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F);
        EXPECT_EQ(unicodeToCp437(cp), b) << b;
    }
    // Zero stands for not found. It can't be mistaken for a match, because the bytes looked up
    // here start at 0x80.
    EXPECT_EQ(unicodeToCp437(0x20AC), 0);  // euro
    EXPECT_EQ(unicodeToCp437('A'), 0);     // ASCII is not looked up here
}

}  // namespace

namespace {

// Ctrl turns a cursor or function key into its ctrl form, with or without shift, while shift or
// alt alone changes nothing. Letters and keys already in ctrl form come back as they were, so
// 0x7300 stays 0x7300 and a key that arrived as ctrl-left isn't changed twice.
TEST(ConsoleShiftState, CtrlHeldGivesTheCtrlForms) {
    const uint8_t ctrl = 1 << 2, shift = 1 << 0, alt = 1 << 3;
    struct { uint16_t key; uint8_t state; uint16_t want; } cases[] = {
        {0x4B00, ctrl, 0x7300}, {0x4D00, ctrl, 0x7400}, {0x4F00, ctrl, 0x7500},
        {0x5100, ctrl, 0x7600}, {0x4700, ctrl, 0x7700}, {0x4900, ctrl, 0x8400},
        {0x3D00, ctrl, 0x6000}, {0x1C0D, ctrl, 0x1C0A}, {0x4B00, ctrl | shift, 0x7300},
        {0x4B00, 0, 0x4B00},    {0x4B00, shift, 0x4B00}, {0x4B00, alt, 0x4B00},
        {0x1E61, ctrl, 0x1E61}, {0x7300, ctrl, 0x7300},  {0x2E03, ctrl, 0x2E03},
    };
    for (auto& c : cases) EXPECT_EQ(keyWithConsoleShiftState(c.key, c.state), c.want) << std::hex << c.key;
}

}  // namespace
