// The instruction-name tables: shape of every text, counts, the naming rules, the unprefixed and
// ED tables in full, and spot values.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <utility>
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

// The unprefixed table, every entry in index order.
const char* const kMain[256] = {
    /* 00 */ "nop", "ld_bc_word", "ld_xbc_a", "inc_bc", "inc_b", "dec_b", "ld_b_byte", "rlca",
    /* 08 */ "ex_af_af", "add_hl_bc", "ld_a_xbc", "dec_bc", "inc_c", "dec_c", "ld_c_byte", "rrca",
    /* 10 */ "djnz", "ld_de_word", "ld_xde_a", "inc_de", "inc_d", "dec_d", "ld_d_byte", "rla",
    /* 18 */ "jr", "add_hl_de", "ld_a_xde", "dec_de", "inc_e", "dec_e", "ld_e_byte", "rra",
    /* 20 */ "jr_nz", "ld_hl_word", "ld_xword_hl", "inc_hl", "inc_h", "dec_h", "ld_h_byte", "daa",
    /* 28 */ "jr_z", "add_hl_hl", "ld_hl_xword", "dec_hl", "inc_l", "dec_l", "ld_l_byte", "cpl",
    /* 30 */ "jr_nc", "ld_sp_word", "ld_xbyte_a", "inc_sp", "inc_xhl", "dec_xhl", "ld_xhl_byte", "scf",
    /* 38 */ "jr_c", "add_hl_sp", "ld_a_xbyte", "dec_sp", "inc_a", "dec_a", "ld_a_byte", "ccf",
    /* 40 */ "ld_b_b", "ld_b_c", "ld_b_d", "ld_b_e", "ld_b_h", "ld_b_l", "ld_b_xhl", "ld_b_a",
    /* 48 */ "ld_c_b", "ld_c_c", "ld_c_d", "ld_c_e", "ld_c_h", "ld_c_l", "ld_c_xhl", "ld_c_a",
    /* 50 */ "ld_d_b", "ld_d_c", "ld_d_d", "ld_d_e", "ld_d_h", "ld_d_l", "ld_d_xhl", "ld_d_a",
    /* 58 */ "ld_e_b", "ld_e_c", "ld_e_d", "ld_e_e", "ld_e_h", "ld_e_l", "ld_e_xhl", "ld_e_a",
    /* 60 */ "ld_h_b", "ld_h_c", "ld_h_d", "ld_h_e", "ld_h_h", "ld_h_l", "ld_h_xhl", "ld_h_a",
    /* 68 */ "ld_l_b", "ld_l_c", "ld_l_d", "ld_l_e", "ld_l_h", "ld_l_l", "ld_l_xhl", "ld_l_a",
    /* 70 */ "ld_xhl_b", "ld_xhl_c", "ld_xhl_d", "ld_xhl_e", "ld_xhl_h", "ld_xhl_l", "hlt", "ld_xhl_a",
    /* 78 */ "ld_a_b", "ld_a_c", "ld_a_d", "ld_a_e", "ld_a_h", "ld_a_l", "ld_a_xhl", "ld_a_a",
    /* 80 */ "add_a_b", "add_a_c", "add_a_d", "add_a_e", "add_a_h", "add_a_l", "add_a_xhl", "add_a_a",
    /* 88 */ "adc_a_b", "adc_a_c", "adc_a_d", "adc_a_e", "adc_a_h", "adc_a_l", "adc_a_xhl", "adc_a_a",
    /* 90 */ "sub_b", "sub_c", "sub_d", "sub_e", "sub_h", "sub_l", "sub_xhl", "sub_a",
    /* 98 */ "sbc_a_b", "sbc_a_c", "sbc_a_d", "sbc_a_e", "sbc_a_h", "sbc_a_l", "sbc_a_xhl", "sbc_a_a",
    /* A0 */ "and_b", "and_c", "and_d", "and_e", "and_h", "and_l", "and_xhl", "and_a",
    /* A8 */ "xor_b", "xor_c", "xor_d", "xor_e", "xor_h", "xor_l", "xor_xhl", "xor_a",
    /* B0 */ "or_b", "or_c", "or_d", "or_e", "or_h", "or_l", "or_xhl", "or_a",
    /* B8 */ "cp_b", "cp_c", "cp_d", "cp_e", "cp_h", "cp_l", "cp_xhl", "cp_a",
    /* C0 */ "ret_nz", "pop_bc", "jp_nz", "jp", "call_nz", "push_bc", "add_a_byte", "rst_00",
    /* C8 */ "ret_z", "ret", "jp_z", "cb", "call_z", "call", "adc_a_byte", "rst_08",
    /* D0 */ "ret_nc", "pop_de", "jp_nc", "out_byte_a", "call_nc", "push_de", "sub_byte", "rst_10",
    /* D8 */ "ret_c", "exx", "jp_c", "in_a_byte", "call_c", "dd", "sbc_a_byte", "rst_18",
    /* E0 */ "ret_po", "pop_hl", "jp_po", "ex_xsp_hl", "call_po", "push_hl", "and_byte", "rst_20",
    /* E8 */ "ret_pe", "jp_hl", "jp_pe", "ex_de_hl", "call_pe", "ed", "xor_byte", "rst_28",
    /* F0 */ "ret_p", "pop_af", "jp_p", "di", "call_p", "push_af", "or_byte", "rst_30",
    /* F8 */ "ret_m", "ld_sp_hl", "jp_m", "ei", "call_m", "fd", "cp_byte", "rst_38",
};

// ED 0x40-0x7F, every entry; above that only the named ones below, the rest "nop".
const char* const kEdBlock[64] = {
    /* 40 */ "in_b_c", "out_c_b", "sbc_hl_bc", "ld_xword_bc", "neg", "retn", "im_0", "ld_i_a",
    /* 48 */ "in_c_c", "out_c_c", "adc_hl_bc", "ld_bc_xword", "neg", "reti", "im_0", "ld_r_a",
    /* 50 */ "in_d_c", "out_c_d", "sbc_hl_de", "ld_xword_de", "neg", "retn", "im_1", "ld_a_i",
    /* 58 */ "in_e_c", "out_c_e", "adc_hl_de", "ld_de_xword", "neg", "reti", "im_2", "ld_a_r",
    /* 60 */ "in_h_c", "out_c_h", "sbc_hl_hl", "ld_xword_hl", "neg", "retn", "im_0", "rrd",
    /* 68 */ "in_l_c", "out_c_l", "adc_hl_hl", "ld_hl_xword", "neg", "reti", "im_0", "rld",
    /* 70 */ "in_0_c", "out_c_0", "sbc_hl_sp", "ld_xword_sp", "neg", "retn", "im_1", "nop",
    /* 78 */ "in_a_c", "out_c_a", "adc_hl_sp", "ld_sp_xword", "neg", "reti", "im_2", "nop",
};
const std::pair<int, const char*> kEdNamed[] = {
    {0xA0, "ldi"}, {0xA1, "cpi"}, {0xA2, "ini"}, {0xA3, "outi"}, {0xA8, "ldd"}, {0xA9, "cpd"},
    {0xAA, "ind"}, {0xAB, "outd"}, {0xB0, "ldir"}, {0xB1, "cpir"}, {0xB2, "inir"}, {0xB3, "otir"},
    {0xB8, "lddr"}, {0xB9, "cpdr"}, {0xBA, "indr"}, {0xBB, "otdr"}, {0xF0, "emu_rom1"},
    {0xF2, "emu_rom2"}, {0xF4, "emu_ram"}, {0xFE, "patch"},
};

TEST(OpcodeTables, MainAndEdHoldExactlyTheirNames) {
    const char* ed[256];
    std::fill(std::begin(ed), std::end(ed), "nop");
    std::copy(std::begin(kEdBlock), std::end(kEdBlock), ed + 0x40);
    for (const auto& [index, name] : kEdNamed) ed[index] = name;
    for (int i = 0; i < 256; ++i) {
        EXPECT_STREQ(OPCODE_MAIN[i], kMain[i]) << std::hex << i;
        EXPECT_STREQ(OPCODE_ED[i], ed[i]) << std::hex << i;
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
