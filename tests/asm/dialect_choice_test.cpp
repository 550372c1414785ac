// Which dialect a source is read in: the option of the batch run, the first
// line of the text or of an include file, and the guess of --dialect=auto.
#include "batch_run.h"

TEST_F(AsmTest, FirstLineNamesTheDialect) {
    // the same line means 16 in the native dialect and 10 in the Motorola one
    AsmResult motorola = assemble({" DIALECT MOTOROLA", " LDAA #10 ten"});
    ASSERT_EQ(motorola.status, 0) << motorola.message;
    EXPECT_EQ(hexOf(motorola.bytes), "860A");
    AsmResult native = assemble({" dialect native", " LDAA #10"});
    ASSERT_EQ(native.status, 0) << native.message;
    EXPECT_EQ(hexOf(native.bytes), "8610");
    asmDialect = AsmDialect::motorola;   // the first line wins over the run's choice
    AsmResult named = assemble({" DIALECT NATIVE", " LDAA #10"});
    asmDialect = AsmDialect::native;
    EXPECT_EQ(hexOf(named.bytes), "8610");
    // only the first line names it
    AsmResult later = assemble({" NOP", " DIALECT MOTOROLA"});
    EXPECT_EQ(later.status, 1);
}

TEST_F(AsmTest, IncludeFilesTakeTheIncludingDialect) {
    writeFile("INHERIT.INC", " LDAA #10 ten\r\n");
    writeFile("OWN.INC", " DIALECT NATIVE\r\n LDAB #10\r\n");
    AsmResult r = assemble({" DIALECT MOTOROLA", " INCLUDE \"INHERIT.INC\"", " INCLUDE \"OWN.INC\"", " LDAA #10"});
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(hexOf(r.bytes), "860A" "C610" "860A");
    writeFile("MOT.INC", " DIALECT MOTOROLA\r\n LDAB #10 ten\r\n");
    AsmResult n = assemble({" INCLUDE \"MOT.INC\"", " LDAA #10"});
    ASSERT_EQ(n.status, 0) << n.message;
    EXPECT_EQ(hexOf(n.bytes), "C60A" "8610");
}

TEST_F(AsmTest, MotorolaErrorsNameTheWordAndTheLine) {
    writeFile("BAD.INC", " NOP\r\n LDAA #$12G\r\n");
    AsmResult r = assemble({" DIALECT MOTOROLA", " ORG $C000", "L NOP", " BRA AGAIN"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errorLine, 4u);
    EXPECT_EQ(r.message, "error Undefined label AGAIN");
    EXPECT_EQ(asmState.failedWord.str(), "AGAIN");
    AsmResult inc = assemble({" DIALECT MOTOROLA", " INCLUDE \"BAD.INC\""});
    EXPECT_EQ(inc.status, 1);
    EXPECT_EQ(inc.errorFile, "BAD.INC");
    EXPECT_EQ(inc.errorLine, 2u);
    EXPECT_EQ(inc.message, "error Invalid number $12G");
    // a bit operation's mask that is a lone quote at the end of the line
    AsmResult quote = assemble({" DIALECT MOTOROLA", " ORG $C000", " BSET $10 '"});
    EXPECT_EQ(quote.status, 1);
    EXPECT_EQ(quote.errorLine, 3u);
    EXPECT_EQ(quote.message, "error Missing character after ' '");  // the message, then the word
    // the native dialect keeps its own words
    AsmResult native = assemble({" ORG $C000", " BRA AGAIN"});
    EXPECT_EQ(native.message, "error  first parameter unknown.");
}

TEST_F(AsmTest, MotorolaListingShowsTheLinesAsWritten) {
    AsmResult r = assemble({" DIALECT MOTOROLA", " ORG $C000", "START LDAA #10 load ten", " FCC /ok/"});
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_NE(listed(r.listing, "START LDAA #10 load ten").find("C000 860A"), std::string::npos) << r.listing;
    EXPECT_NE(r.listing.find("START            C000"), std::string::npos) << r.listing;
}

TEST_F(AsmTest, BatchChoosesTheDialect) {
    writeFile("m.asm", " ORG $C000\r\n LDAA #10 load ten\r\n FCC /ab/\r\n");
    writeFile("n.asm", " ORG $C000\r\n LDAA #10 ; sixteen\r\n");
    BatchRun m = runBatch({"--dialect=motorola", "m.asm"});
    EXPECT_EQ(m.exitCode, 0) << m.err;
    EXPECT_EQ(hexOf(recordBytes(readFile(dir + "/m.s19"))), "860A6162");
    BatchRun a = runBatch({"--dialect=auto", "m.asm"});
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(a.err, "m.asm: assembled as the Motorola dialect (a comment without ';' on line 2)\n");
    BatchRun n = runBatch({"--dialect=auto", "n.asm"});
    EXPECT_EQ(n.exitCode, 0) << n.err;
    EXPECT_EQ(n.err, "n.asm: assembled as the native dialect\n");
    EXPECT_EQ(hexOf(recordBytes(readFile(dir + "/n.s19"))), "8610");
    BatchRun bad = runBatch({"--dialect=other", "n.asm"});
    EXPECT_EQ(bad.exitCode, 2);
    runBatch({"--dialect=motorola", "n.asm"});   // native text read the other way
    EXPECT_EQ(hexOf(recordBytes(readFile(dir + "/n.s19"))), "860A");
    EXPECT_EQ(asmDialect, AsmDialect::native);   // the run's choice does not outlive it
}
