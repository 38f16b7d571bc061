// The instruction-name tables: shape of every text, counts, the naming rules and spot values.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "machine/z80Opcode.h"

namespace {

struct Table {
    const char* name;
    const char* const* entries;
    size_t distinct;
};

const Table kTables[] = {
    {"MAIN", OPCODE_MAIN, 256}, {"CB", OPCODE_CB, 256},      {"DD", OPCODE_DD, 87},
    {"ED", OPCODE_ED, 65},      {"FD", OPCODE_FD, 87},       {"DD_CB", OPCODE_DD_CB, 33},
    {"FD_CB", OPCODE_FD_CB, 33},
};

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

TEST(OpcodeTables, TextsAreShortLowerCaseNamesAndCountsMatch) {
    std::set<std::string> all;
    for (const Table& t : kTables) {
        std::set<std::string> texts;
        for (int i = 0; i < 256; ++i) {
            ASSERT_NE(t.entries[i], nullptr) << t.name << " " << i;
            const std::string text = t.entries[i];
            EXPECT_GE(text.size(), 2u) << t.name << " " << i;
            EXPECT_LE(text.size(), 11u) << t.name << " " << i;
            for (char c : text) {
                const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
                EXPECT_TRUE(ok) << t.name << " " << i << " \"" << text << "\"";
            }
            texts.insert(text);
        }
        EXPECT_EQ(texts.size(), t.distinct) << t.name;
        all.insert(texts.begin(), texts.end());
    }
    EXPECT_EQ(all.size(), 812u);
}

const char* const kOperands[8] = {"b", "c", "d", "e", "h", "l", "xhl", "a"};
const char* const kShifts[8] = {"rlc", "rrc", "rl", "rr", "sla", "sra", "sll", "srl"};

TEST(OpcodeTables, CbAndIndexedCbFollowTheirRule) {
    for (int i = 0; i < 256; ++i) {
        const int x = i >> 6, y = (i >> 3) & 7, z = i & 7;
        const std::string bitop = x == 1 ? "bit" : x == 2 ? "res" : "set";
        const std::string cb = x == 0 ? std::string(kShifts[y]) + "_" + kOperands[z]
                                      : bitop + "_" + std::to_string(y) + "_" + kOperands[z];
        EXPECT_EQ(OPCODE_CB[i], cb) << i;

        std::string ddcb = "no_op_xx";
        if (x == 1) ddcb = "bit_" + std::to_string(y) + "_xix";
        else if (z == 6 && x == 0) ddcb = std::string(kShifts[y]) + "_xix";
        else if (z == 6) ddcb = bitop + "_" + std::to_string(y) + "_xix";
        EXPECT_EQ(OPCODE_DD_CB[i], ddcb) << i;
        EXPECT_EQ(OPCODE_FD_CB[i], replace_all(ddcb, "xix", "xiy")) << i;
    }
}

// DD holds the MAIN entries that name h, l, hl or (hl), with IX in their place; FD the same
// with IY.
TEST(OpcodeTables, IndexTablesFollowMain) {
    for (int i = 0; i < 256; ++i) {
        std::string dd = "no_op";
        const std::string main = OPCODE_MAIN[i];
        std::vector<std::string> parts;
        for (size_t from = 0, to;; from = to + 1) {
            to = main.find('_', from);
            parts.push_back(main.substr(from, to - from));
            if (to == std::string::npos) break;
        }
        bool uses_hl = false, memory = false;
        for (size_t p = 1; p < parts.size(); ++p) {
            uses_hl |= parts[p] == "h" || parts[p] == "l" || parts[p] == "hl" || parts[p] == "xhl";
            memory |= parts[p] == "xhl";
        }
        if (i == 0xCB) {
            dd = "dd_cb";
        } else if (uses_hl && i != 0xEB) {
            dd = parts[0];
            for (size_t p = 1; p < parts.size(); ++p) {
                std::string op = parts[p];
                if (op == "hl") op = "ix";
                else if (op == "xhl") op = "xix";
                else if ((op == "h" || op == "l") && !memory) op = "ix" + op;
                dd += "_" + op;
            }
        }
        EXPECT_EQ(OPCODE_DD[i], dd) << i;
        EXPECT_EQ(OPCODE_FD[i], replace_all(replace_all(dd, "ix", "iy"), "dd_cb", "fd_cb")) << i;
    }
}

TEST(OpcodeTables, SpotValues) {
    struct Spot {
        const char* const* table;
        int index;
        const char* text;
    };
    const Spot spots[] = {
        {OPCODE_MAIN, 0x00, "nop"},         {OPCODE_MAIN, 0x08, "ex_af_af"},
        {OPCODE_MAIN, 0x22, "ld_xword_hl"}, {OPCODE_MAIN, 0x32, "ld_xbyte_a"},
        {OPCODE_MAIN, 0x76, "hlt"},         {OPCODE_MAIN, 0x86, "add_a_xhl"},
        {OPCODE_MAIN, 0x96, "sub_xhl"},     {OPCODE_MAIN, 0xCB, "cb"},
        {OPCODE_MAIN, 0xD3, "out_byte_a"},  {OPCODE_MAIN, 0xDB, "in_a_byte"},
        {OPCODE_MAIN, 0xDD, "dd"},          {OPCODE_MAIN, 0xE3, "ex_xsp_hl"},
        {OPCODE_MAIN, 0xE9, "jp_hl"},       {OPCODE_MAIN, 0xEB, "ex_de_hl"},
        {OPCODE_MAIN, 0xED, "ed"},          {OPCODE_MAIN, 0xFD, "fd"},
        {OPCODE_MAIN, 0xFF, "rst_38"},      {OPCODE_CB, 0x36, "sll_xhl"},
        {OPCODE_CB, 0xFF, "set_7_a"},       {OPCODE_DD, 0x64, "ld_ixh_ixh"},
        {OPCODE_DD, 0x66, "ld_h_xix"},      {OPCODE_DD, 0x75, "ld_xix_l"},
        {OPCODE_DD, 0x76, "no_op"},         {OPCODE_DD, 0xE9, "jp_ix"},
        {OPCODE_DD, 0xEB, "no_op"},         {OPCODE_DD, 0xFF, "no_op"},
        {OPCODE_FD, 0x6D, "ld_iyl_iyl"},    {OPCODE_FD, 0xCB, "fd_cb"},
        {OPCODE_FD, 0xE3, "ex_xsp_iy"},     {OPCODE_ED, 0x44, "neg"},
        {OPCODE_ED, 0x4D, "reti"},          {OPCODE_ED, 0x63, "ld_xword_hl"},
        {OPCODE_ED, 0x6B, "ld_hl_xword"},   {OPCODE_ED, 0x70, "in_0_c"},
        {OPCODE_ED, 0x71, "out_c_0"},       {OPCODE_ED, 0x75, "retn"},
        {OPCODE_ED, 0x76, "im_1"},          {OPCODE_ED, 0x77, "nop"},
        {OPCODE_ED, 0x7E, "im_2"},          {OPCODE_ED, 0x7F, "nop"},
        {OPCODE_ED, 0xB3, "otir"},          {OPCODE_ED, 0xF0, "emu_rom1"},
        {OPCODE_ED, 0xF2, "emu_rom2"},      {OPCODE_ED, 0xF4, "emu_ram"},
        {OPCODE_ED, 0xFE, "patch"},         {OPCODE_ED, 0xFF, "nop"},
        {OPCODE_DD_CB, 0x86, "res_0_xix"},  {OPCODE_DD_CB, 0x87, "no_op_xx"},
        {OPCODE_FD_CB, 0xFE, "set_7_xiy"},  {OPCODE_FD_CB, 0xFF, "no_op_xx"},
    };
    for (const Spot& s : spots) EXPECT_STREQ(s.table[s.index], s.text) << std::hex << s.index;

    // ED's repeated encodings.
    for (int i : {0x44, 0x4C, 0x54, 0x5C, 0x64, 0x6C, 0x74, 0x7C}) EXPECT_STREQ(OPCODE_ED[i], "neg");
    for (int i : {0x45, 0x55, 0x65, 0x75}) EXPECT_STREQ(OPCODE_ED[i], "retn");
    for (int i : {0x4D, 0x5D, 0x6D, 0x7D}) EXPECT_STREQ(OPCODE_ED[i], "reti");
    for (int i : {0x46, 0x4E, 0x66, 0x6E}) EXPECT_STREQ(OPCODE_ED[i], "im_0");
}

}  // namespace
