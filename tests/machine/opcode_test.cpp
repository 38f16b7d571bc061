// The instruction-name tables: shape of every text, counts, the naming rules (the unprefixed and
// ED tables by their encoding groups, with the irregular entries listed), and spot values.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "machine/z80Opcode.h"

namespace {

// Describes one name table: the name used in failure messages, its entries (read as 256), and how
// many distinct texts they hold.
struct Table {
    const char* name;
    const char* const* entries;
    size_t distinct;
};

// The distinct counts are low for the index tables because many entries share one text. Every DD
// entry that names no h, l, hl or (hl) is "no_op".
const Table TABLES[] = {
    {"MAIN", OPCODE_MAIN, 256}, {"CB", OPCODE_CB, 256},      {"DD", OPCODE_DD, 87},
    {"ED", OPCODE_ED, 65},      {"FD", OPCODE_FD, 87},       {"DD_CB", OPCODE_DD_CB, 33},
    {"FD_CB", OPCODE_FD_CB, 33},
};

// The search resumes past the inserted text, so a replacement that contains the searched text is
// not matched again. Matches never overlap.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// Every entry must be non-null, 2 to 11 characters long, and built only from lower-case letters,
// digits and underscores. The per-table distinct counts must hold, and so must the union's.
TEST(OpcodeTables, TextsAreShortLowerCaseNamesAndCountsMatch) {
    std::set<std::string> all;
    for (const Table& t : TABLES) {
        std::set<std::string> texts;
        // Reading all 256 indices of every table requires each table to hold at least 256 entries.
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
    // The union counts a text shared between tables once. For example, "ld_xword_hl" appears at
    // MAIN 0x22 and at ED 0x63.
    EXPECT_EQ(all.size(), 812u);
}

// These are indexed by the 3-bit register field, where "xhl" at index 6 is the memory through HL.
const char* const OPERANDS[8] = {"b", "c", "d", "e", "h", "l", "xhl", "a"};
const char* const SHIFTS[8] = {"rlc", "rrc", "rl", "rr", "sla", "sra", "sll", "srl"};

// In CB, x = 0 gives shift y of register z, and otherwise bit, res or set with bit number y.
// Example: 0xFF is x = 3, y = 7, z = 7, giving "set_7_a". Indexed CB names only z = 6 and all of x
// = 1. Example: 0x86 is "res_0_xix" while 0x87 is "no_op_xx".
TEST(OpcodeTables, CbAndIndexedCbFollowTheirRule) {
    for (int i = 0; i < 256; ++i) {
        const int x = i >> 6, y = (i >> 3) & 7, z = i & 7;
        const std::string bitop = x == 1 ? "bit" : x == 2 ? "res" : "set";
        const std::string cb = x == 0 ? std::string(SHIFTS[y]) + "_" + OPERANDS[z]
                                      : bitop + "_" + std::to_string(y) + "_" + OPERANDS[z];
        EXPECT_EQ(OPCODE_CB[i], cb) << i;

        std::string ddcb = "no_op_xx";
        if (x == 1) ddcb = "bit_" + std::to_string(y) + "_xix";
        else if (z == 6 && x == 0) ddcb = std::string(SHIFTS[y]) + "_xix";
        else if (z == 6) ddcb = bitop + "_" + std::to_string(y) + "_xix";
        EXPECT_EQ(OPCODE_DD_CB[i], ddcb) << i;
        // FD_CB must equal DD_CB with IY in place of IX.
        EXPECT_EQ(OPCODE_FD_CB[i], ReplaceAll(ddcb, "xix", "xiy")) << i;
    }
}

// DD holds the MAIN entries that name h, l, hl or (hl), with IX in their place; FD the same
// with IY.
TEST(OpcodeTables, IndexTablesFollowMain) {
    // Each DD entry is derived from the MAIN entry at the same index.
    for (int i = 0; i < 256; ++i) {
        std::string dd = "no_op";
        const std::string main = OPCODE_MAIN[i];
        std::vector<std::string> parts;
        // Splits the MAIN text at each underscore. parts[0] is the mnemonic, and the rest are
        // operands.
        for (size_t from = 0, to;; from = to + 1) {
            to = main.find('_', from);
            parts.push_back(main.substr(from, to - from));
            if (to == std::string::npos) break;
        }
        // Records whether any operand is h, l, hl or (hl), and whether one of them is the memory
        // form.
        bool usesHl = false, memory = false;
        for (size_t p = 1; p < parts.size(); ++p) {
            usesHl |= parts[p] == "h" || parts[p] == "l" || parts[p] == "hl" || parts[p] == "xhl";
            memory |= parts[p] == "xhl";
        }
        // 0xCB in DD is the prefix that leads to the indexed CB table.
        if (i == 0xCB) {
            dd = "dd_cb";
        } else if (usesHl && i != 0xEB) {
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
        // The order matters: "dd_cb" contains no "ix", so the first replacement leaves it for the
        // second to turn into "fd_cb".
        EXPECT_EQ(OPCODE_FD[i], ReplaceAll(ReplaceAll(dd, "ix", "iy"), "dd_cb", "fd_cb")) << i;
    }
}

// MAIN and ED by the encoding's fields: x = bits 7-6, y = bits 5-3, z = bits 2-0, p = y >> 1,
// q = y & 1. A rule gives "" where the group is irregular; those entries are listed apart.
const char* const CONDITIONS[8] = {"nz", "z", "nc", "c", "po", "pe", "p", "m"};
// These are indexed by p, the two-bit register-pair field.
const char* const PAIRS[4] = {"bc", "de", "hl", "sp"};
const char* const STACK_PAIRS[4] = {"bc", "de", "hl", "af"};
// Indexed by y, the arithmetic group's operation field.
const char* const ALU[8] = {"add_a", "adc_a", "sub", "sbc_a", "and", "xor", "or", "cp"};

// Returns "" where a group has no rule. For example, 0x86 is x = 2, y = 0, z = 6, giving
// "add_a_xhl".
std::string MainByRule(int i) {
    const int x = i >> 6, y = (i >> 3) & 7, z = i & 7, p = y >> 1, q = y & 1;
    const std::string ry = OPERANDS[y], rz = OPERANDS[z], rp = PAIRS[p];
    switch (x) {
    case 0:
        switch (z) {
        // Only y = 4 to 7 are conditional relative jumps. 0x20 is y = 4, giving "jr_nz".
        case 0: return y >= 4 ? std::string("jr_") + CONDITIONS[y - 4] : "";
        // q picks between adding the pair to HL and loading it with a word. 0x09 gives
        // "add_hl_bc".
        case 1: return q ? "add_hl_" + rp : "ld_" + rp + "_word";
        case 3: return (q ? "dec_" : "inc_") + rp;
        case 4: return "inc_" + ry;
        case 5: return "dec_" + ry;
        case 6: return "ld_" + ry + "_byte";
        default: return "";  // z = 2: loads through memory; z = 7: accumulator and flag ops
        }
    // 0x76 would read "ld_xhl_xhl" but is halt, so it is listed apart.
    case 1: return i == 0x76 ? "" : "ld_" + ry + "_" + rz;
    case 2: return std::string(ALU[y]) + "_" + rz;
    default:
        switch (z) {
        case 0: return std::string("ret_") + CONDITIONS[y];
        // The q = 1 slots hold ret, exx, jp_hl and ld_sp_hl, which are listed apart.
        case 1: return q ? "" : std::string("pop_") + STACK_PAIRS[p];
        case 2: return std::string("jp_") + CONDITIONS[y];
        case 4: return std::string("call_") + CONDITIONS[y];
        case 5: return q ? "" : std::string("push_") + STACK_PAIRS[p];
        case 6: return std::string(ALU[y]) + "_byte";
        case 7: {
            // Two digits from y: y = 7 gives "38", and y = 2 gives "10".
            const char digits[] = {char('0' + y / 2), char(y % 2 ? '8' : '0'), '\0'};
            return std::string("rst_") + digits;  // the restart address, 0x00 to 0x38
        }
        default: return "";  // z = 3: jumps, prefixes, ports, exchanges, interrupts
        }
    }
}

// These 37 entries fill exactly the slots where the rule returns "". That is 4 at z = 0, 8 at z =
// 2, 8 at z = 7, 0x76, 4 pop slots with q = 1, 8 at z = 3 and 4 push slots with q = 1.
const std::pair<int, const char*> MAIN_IRREGULAR[] = {
    {0x00, "nop"},        {0x08, "ex_af_af"},    {0x10, "djnz"},        {0x18, "jr"},
    {0x02, "ld_xbc_a"},   {0x0A, "ld_a_xbc"},    {0x12, "ld_xde_a"},    {0x1A, "ld_a_xde"},
    {0x22, "ld_xword_hl"}, {0x2A, "ld_hl_xword"}, {0x32, "ld_xbyte_a"}, {0x3A, "ld_a_xbyte"},
    {0x07, "rlca"},       {0x0F, "rrca"},        {0x17, "rla"},         {0x1F, "rra"},
    {0x27, "daa"},        {0x2F, "cpl"},         {0x37, "scf"},         {0x3F, "ccf"},
    {0x76, "hlt"},
    {0xC9, "ret"},        {0xD9, "exx"},         {0xE9, "jp_hl"},       {0xF9, "ld_sp_hl"},
    {0xC3, "jp"},         {0xCB, "cb"},          {0xD3, "out_byte_a"},  {0xDB, "in_a_byte"},
    {0xE3, "ex_xsp_hl"},  {0xEB, "ex_de_hl"},    {0xF3, "di"},          {0xFB, "ei"},
    {0xCD, "call"},       {0xDD, "dd"},          {0xED, "ed"},          {0xFD, "fd"},
};

// In and out through port C name the register, or "0" where (hl) would stand.
const char* const PORT_OPERANDS[8] = {"b", "c", "d", "e", "h", "l", "0", "a"};

// Outside x = 1 and the block group, every entry defaults to "nop", which the irregular list may
// overwrite.
std::string EdByRule(int i) {
    const int x = i >> 6, y = (i >> 3) & 7, z = i & 7, p = y >> 1, q = y & 1;
    const std::string rp = PAIRS[p];
    if (x == 1) {
        switch (z) {
        case 0: return std::string("in_") + PORT_OPERANDS[y] + "_c";
        case 1: return std::string("out_c_") + PORT_OPERANDS[y];
        // q = 0 subtracts and q = 1 adds: 0x42 gives "sbc_hl_bc".
        case 2: return (q ? "adc_hl_" : "sbc_hl_") + rp;
        // 0x63 is y = 4, p = 2, q = 0, giving "ld_xword_hl", the same text as MAIN 0x22.
        case 3: return q ? "ld_" + rp + "_xword" : "ld_xword_" + rp;
        case 4: return "neg";
        case 5: return q ? "reti" : "retn";
        // 0x76 is y = 6, p = 3, q = 0, giving "im_1", and 0x7E gives "im_2". Even p (y = 0, 1, 4,
        // 5) always gives "im_0".
        case 6: return "im_" + std::to_string(p % 2 == 0 ? 0 : q + 1);
        default: return "";  // z = 7: the I and R moves, the digit rotations and two gaps
        }
    }
    // The block group: load, compare, in, out; increment or decrement; once or repeated
    // (repeated out is "ot").
    if (x == 2 && y >= 4 && z <= 3) {
        // z picks the stem, odd y means decrement, and y of 6 or above repeats. 0xB3 is y = 6, z =
        // 3, giving "otir", while 0xA3 gives "outi".
        const char* const stems[4] = {"ld", "cp", "in", y >= 6 ? "ot" : "out"};
        return std::string(stems[z]) + (y & 1 ? "d" : "i") + (y >= 6 ? "r" : "");
    }
    return "nop";
}

// The first eight fill the x = 1, z = 7 slots left "". The last four overwrite "nop" defaults.
const std::pair<int, const char*> ED_IRREGULAR[] = {
    {0x47, "ld_i_a"}, {0x4F, "ld_r_a"}, {0x57, "ld_a_i"},   {0x5F, "ld_a_r"},
    {0x67, "rrd"},    {0x6F, "rld"},    {0x77, "nop"},      {0x7F, "nop"},
    // Encodings the published set leaves undefined, named all the same.
    {0xF0, "emu_rom1"}, {0xF2, "emu_rom2"}, {0xF4, "emu_ram"}, {0xFE, "patch"},
};

// Every entry gets its expected name from its group's rule or from the irregular list, which may
// fill only what the rules leave open or give the placeholder; so a changed entry anywhere in
// either table fails here.
void CheckTable(const char* name, const char* const* table, std::string (*rule)(int),
                const std::pair<int, const char*>* irregular, size_t irregularCount,
                const std::string& placeholder) {
    // The rule's name for every index comes first, so the irregular list can be checked against
    // it.
    std::string expected[256];
    for (int i = 0; i < 256; ++i) expected[i] = rule(i);
    for (size_t n = 0; n < irregularCount; ++n) {
        const auto& [index, text] = irregular[n];
        // An irregular entry may only fill a gap or replace the placeholder. It must never
        // override a name that a rule gives.
        EXPECT_TRUE(expected[index] == "" || expected[index] == placeholder)
            << name << " " << std::hex << index << " has a rule too";
        expected[index] = text;
    }
    for (int i = 0; i < 256; ++i) {
        // ASSERT stops at the first index that neither the rules nor the list cover.
        ASSERT_NE(expected[i], "") << name << " " << std::hex << i << " has no expected name";
        EXPECT_EQ(table[i], expected[i]) << name << " " << std::hex << i;
    }
}

TEST(OpcodeTables, MainFollowsItsGroupsAndIrregularEntries) {
    // MAIN's placeholder is "", so its irregular entries may only fill gaps.
    CheckTable("MAIN", OPCODE_MAIN, MainByRule, MAIN_IRREGULAR, std::size(MAIN_IRREGULAR), "");
}

TEST(OpcodeTables, EdFollowsItsGroupsAndIrregularEntries) {
    // ED's placeholder is "nop", so named entries may replace the rule's default.
    CheckTable("ED", OPCODE_ED, EdByRule, ED_IRREGULAR, std::size(ED_IRREGULAR), "nop");
}

// These fixed texts are checked independently of the rule functions above.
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
    // retn has q = 0 at z = 5, and reti below has q = 1. Each repeats for every p.
    for (int i : {0x45, 0x55, 0x65, 0x75}) EXPECT_STREQ(OPCODE_ED[i], "retn");
    for (int i : {0x4D, 0x5D, 0x6D, 0x7D}) EXPECT_STREQ(OPCODE_ED[i], "reti");
    // im_0 comes from the even-p encodings: y = 0, 1, 4 and 5.
    for (int i : {0x46, 0x4E, 0x66, 0x6E}) EXPECT_STREQ(OPCODE_ED[i], "im_0");
}

}  // namespace
