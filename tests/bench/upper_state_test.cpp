// The benchmarks' 256-bit code clears the upper halves of the YMM registers
// (vzeroupper) before it hands over to other code: a return, a call or a tail
// jump. Handed over dirty, every legacy SSE2 instruction after it in that
// thread pays for them; one such pass before the kernels halved them. This
// reads the built objects' disassembly (objdump, made at build time) and
// follows each function's branches, so that the fault cannot come back
// without a test failing. Not timed: it reads instructions, not clocks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "text.h"

namespace {

struct instruction {
    std::uint64_t address = 0;
    std::string text;        // mnemonic and operands
    bool relocated = false;  // its target is filled in by the linker: another function
};

struct function {
    std::string name;
    std::vector<instruction> code;
};

// The functions of `objdump -d -r` output, section by section.
std::vector<function> functions_of(const std::string& disassembly)
{
    static const std::regex header(R"(^([0-9a-f]+) <(.*)>:$)");
    static const std::regex line(R"(^ *([0-9a-f]+):\t(.*)$)");
    static const std::regex relocation(R"(^\t+ *[0-9a-f]+: R_)");
    std::vector<function> found;
    std::istringstream in(disassembly);
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (std::regex_match(text, m, header)) {
            found.push_back({m[2], {}});
        } else if (text.rfind("Disassembly of section", 0) == 0) {
            found.push_back({"", {}});  // no function until the next header
        } else if (!found.empty() && std::regex_search(text, relocation)) {
            if (!found.back().code.empty()) {
                found.back().code.back().relocated = true;
            }
        } else if (!found.empty() && std::regex_match(text, m, line)) {
            found.back().code.push_back({std::stoull(m[1], nullptr, 16), m[2], false});
        }
    }
    std::erase_if(found, [](const function& f) { return f.name.empty() || f.code.empty(); });
    return found;
}

bool uses_upper_halves(const std::string& text)
{
    return text.find("%ymm") != std::string::npos || text.find("%zmm") != std::string::npos;
}

std::string mnemonic_of(const std::string& text)
{
    std::string word = text.substr(0, text.find_first_of(" \t"));
    // "rep ret", "notrack jmp": the prefix is not the operation.
    if ((word == "rep" || word == "repz" || word == "bnd" || word == "notrack") && word.size() < text.size()) {
        return mnemonic_of(text.substr(text.find_first_not_of(" \t", word.size())));
    }
    return word;
}

// Where a direct branch goes, when objdump names the address.
bool target_of(const std::string& text, std::uint64_t& target)
{
    static const std::regex direct(R"(^\S+\s+([0-9a-f]+) <)");
    std::smatch m;
    if (!std::regex_search(text, m, direct)) {
        return false;
    }
    target = std::stoull(m[1], nullptr, 16);
    return true;
}

// Each place where a function hands over with the upper halves dirty, on
// some path from its entry (which the calling convention gives it clean).
std::vector<std::string> dirty_hand_overs(const function& f)
{
    std::map<std::uint64_t, std::size_t> index;
    for (std::size_t n = 0; n < f.code.size(); ++n) {
        index[f.code[n].address] = n;
    }
    std::vector<bool> dirty_in(f.code.size(), false), seen(f.code.size(), false);
    std::vector<std::size_t> work{0};
    seen[0] = true;
    std::set<std::string> faults;
    const auto reach = [&](std::size_t to, bool dirty) {
        if (!seen[to] || (dirty && !dirty_in[to])) {
            seen[to] = true;
            dirty_in[to] = dirty_in[to] || dirty;
            work.push_back(to);
        }
    };
    while (!work.empty()) {
        const std::size_t n = work.back();
        work.pop_back();
        const instruction& at = f.code[n];
        const std::string op = mnemonic_of(at.text);
        bool dirty = dirty_in[n];
        if (op == "vzeroupper" || op == "vzeroall") {
            dirty = false;
        } else if (uses_upper_halves(at.text)) {
            dirty = true;
        }
        std::uint64_t target = 0;
        const bool direct = target_of(at.text, target) && !at.relocated;
        const bool inside = direct && index.count(target) != 0;
        const bool returns = op.rfind("ret", 0) == 0;
        const bool jumps = op.rfind("jmp", 0) == 0;
        const bool branches = op.size() >= 2 && op[0] == 'j' && !jumps;  // conditional
        const bool calls = op.rfind("call", 0) == 0;
        if ((returns || calls || (jumps && !inside)) && dirty_in[n]) {
            std::ostringstream fault;
            fault << f.name << ": " << op << " at 0x" << std::hex << at.address << " with the upper halves dirty";
            faults.insert(fault.str());
        }
        if (inside && (jumps || branches)) {
            reach(index[target], dirty);
        }
        if (!returns && !jumps && op != "ud2" && n + 1 < f.code.size()) {
            reach(n + 1, dirty);
        }
    }
    return {faults.begin(), faults.end()};
}

std::vector<std::string> dirty_hand_overs_in(const std::string& disassembly)
{
    std::vector<std::string> all;
    for (const function& f : functions_of(disassembly)) {
        const std::vector<std::string> faults = dirty_hand_overs(f);
        all.insert(all.end(), faults.begin(), faults.end());
    }
    return all;
}

// Small functions as objdump prints them, each with the hand-overs the
// check must name.
struct fixture {
    std::string name;
    std::string body;  // the instructions after the header line
    std::vector<std::string> faults;
};

// The floor's AVX2 pass as it was: its tail call into the SSE2 pass ran
// with the upper halves still set by the loop.
const char* const old_floor = R"(  90:	shl    $0x4,%rsi
  94:	cmp    $0x7f,%rsi
  98:	jbe    e2 <f+0x52>
  9a:	mov    %rdi,%rax
  af:	vmovdqu (%rax),%ymm3
  c6:	vmovdqu %ymm3,-0x80(%rax)
  da:	cmp    %rdx,%rsi
  dd:	jae    af <f+0x1f>
  df:	add    %rcx,%rdi
  e2:	shr    $0x4,%rsi
  e9:	jmp    0 <g>
)";

const fixture fixtures[] = {
    {"tail call after the loop", old_floor, {"f: jmp at 0xe9 with the upper halves dirty"}},
    {"cleared before the tail call",
     R"(  90:	vmovdqu (%rax),%ymm3
  94:	vmovdqu %ymm3,(%rdi)
  98:	vzeroupper
  9b:	jmp    0 <g>
)",
     {}},
    {"return on one path only",
     R"(  10:	test   %rsi,%rsi
  13:	je     20 <f+0x10>
  15:	vpcmpeqb %ymm0,%ymm0,%ymm0
  19:	vmovdqu %ymm0,(%rdi)
  1d:	vzeroupper
  20:	ret
  21:	vmovdqu %ymm1,(%rdi)
  25:	jmp    20 <f+0x10>
)",
     // The jump back from 0x25 is only reached from nowhere: no fault. And
     // the clean paths are clean.
     {}},
    {"branch around the clearing",
     R"(  10:	vmovdqu (%rdi),%ymm0
  14:	test   %rsi,%rsi
  17:	jne    1c <f+0xc>
  19:	vzeroupper
  1c:	ret
)",
     {"f: ret at 0x1c with the upper halves dirty"}},
    {"call to another object's function",
     R"(  10:	vmovdqu (%rdi),%ymm0
  14:	call   19 <f+0x9>
			15: R_X86_64_PLT32	memcpy-0x4
  19:	vzeroupper
  1c:	ret
)",
     {"f: call at 0x14 with the upper halves dirty"}},
    {"128-bit AVX leaves them clean",
     R"(  10:	vmovdqu (%rdi),%xmm0
  14:	vpsubsw %xmm1,%xmm0,%xmm0
  18:	ret
)",
     {}},
};

class UpperStateCheck : public testing::TestWithParam<fixture> {};

TEST_P(UpperStateCheck, NamesEachDirtyHandOver)
{
    const std::string disassembly =
        "\nDisassembly of section .text:\n\n0000000000000000 <f>:\n" + GetParam().body + "\n";
    EXPECT_THAT(dirty_hand_overs_in(disassembly), testing::ElementsAreArray(GetParam().faults));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, UpperStateCheck, testing::ValuesIn(fixtures), harness::row_name);

// The built objects: the floor's candidates and the kernels beside the
// lesson's, compiled as the benchmarks compile them, and the grey filter's
// unit with its AVX2 version, as the program is built.
class BuiltObject : public testing::TestWithParam<std::string> {};

TEST_P(BuiltObject, HandsOverWithTheUpperHalvesClean)
{
    const std::string disassembly = harness::read_file(GetParam());
    ASSERT_FALSE(disassembly.empty()) << GetParam();
    // A check that finds no 256-bit code would pass whatever the code does.
    ASSERT_TRUE(uses_upper_halves(disassembly)) << GetParam() << " holds no 256-bit instruction";
    EXPECT_THAT(dirty_hand_overs_in(disassembly), testing::IsEmpty()) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Benchmarks, BuiltObject, testing::Values(BENCH_DISASSEMBLIES), [](const auto& info) {
    const std::string& path = info.param;
    const std::size_t slash = path.find_last_of('/');
    return harness::identifier(path.substr(slash + 1, path.find('.', slash) - slash - 1));
});

}  // namespace
