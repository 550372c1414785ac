// The help file's Numbers topic against the assembler: every number form of its
// table and every example in its text assembles as the topic says.
#include <fstream>
#include <regex>
#include <sstream>

#include "asm_fixture.h"

namespace {

// The lines of the topic titled Numbers in the shipped help file.
std::vector<std::string> numbersTopic() {
    std::ifstream in(std::string(QUOR11_SOURCE_DIR) + "/docs/help/quor11.hlp");
    std::vector<std::string> lines;
    std::string line;
    bool inside = false;
    const std::regex heading("^@topic [0-9]+ (.*)$");
    std::smatch m;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (std::regex_match(line, m, heading)) {
            inside = m[1] == "Numbers";
            continue;
        }
        if (line == "@end") break;
        if (inside) lines.push_back(line);
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

class HelpNumbers : public AsmTest {
protected:
    AsmResult run(const std::vector<std::string>& body) {
        std::vector<std::string> lines{" ORG $100"};
        lines.insert(lines.end(), body.begin(), body.end());
        lines.push_back(" END");
        return assemble(lines);
    }
};

// Rows such as " $1F     1FH      hexadecimal": every form on a row is the
// same number, 31.
TEST_F(HelpNumbers, EveryFormOfTheTableIsThirtyOne) {
    const std::vector<std::string> topic = numbersTopic();
    ASSERT_FALSE(topic.empty()) << "no topic titled Numbers";
    const std::regex row("^ (.*[^ ]) +(hexadecimal|decimal|octal|binary)$");
    std::smatch m;
    int forms = 0;
    std::string bases;
    for (const std::string& line : topic) {
        if (!std::regex_match(line, m, row)) continue;
        bases += m[2].str() + " ";
        std::istringstream words(m[1].str());
        std::string form;
        while (words >> form) {
            ++forms;
            AsmResult r = run({" FDB " + form});
            EXPECT_EQ(r.status, 0) << form << ": " << r.message;
            EXPECT_EQ(hexOf(r.bytes), "001F") << form;
        }
    }
    EXPECT_EQ(bases, "hexadecimal decimal octal binary ");
    EXPECT_GE(forms, 8);
}

struct Example {
    const char* shown;   // as the topic writes it
    std::vector<std::string> source;
    const char* bytes;   // the object bytes, or nullptr for an error
};

TEST_F(HelpNumbers, EveryExampleAssemblesAsTheTopicSays) {
    const std::string topic = joined(numbersTopic());
    const Example examples[] = {
        {"LDAB #10 loads 16", {" LDAB #10"}, "C610"},
        {"BASE !10 makes it decimal", {" BASE !10", " FCB 10"}, "0A"},
        {"FCB {@17}", {" FCB {@17}"}, "0F"},
        {"FCB 17O", {" FCB 17O"}, "0F"},
        {"FCB @17 is an error", {" FCB @17"}, nullptr},
        {"LDAA @$40", {" LDAA @$40"}, "9640"},
        {"FF is a", {" LDAA #FF"}, nullptr},
        {"write $FF or 0FFH", {" FCB $FF", " FCB 0FFH"}, "FFFF"},
        {"up to $FFFF (65535)", {" FDB $FFFF", " FDB !65535"}, "FFFFFFFF"},
        {"up to $FFFF", {" FDB 10000H"}, nullptr},
        {"LDAA #'A' loads 65", {" LDAA #'A'"}, "8641"},
        {"location counter: FDB *", {" FDB *", " FDB $"}, "01000102"},
    };
    for (const Example& e : examples) {
        EXPECT_NE(topic.find(e.shown), std::string::npos) << "the topic no longer shows: " << e.shown;
        AsmResult r = run(e.source);
        if (e.bytes) {
            EXPECT_EQ(r.status, 0) << e.shown << ": " << r.message;
            EXPECT_EQ(hexOf(r.bytes), e.bytes) << e.shown;
        } else {
            EXPECT_NE(r.status, 0) << e.shown << " should fail";
        }
    }
}

}  // namespace
