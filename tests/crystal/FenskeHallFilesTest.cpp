/*
 * These tests pin down how Fenske-Hall Z-matrix files are read and written, including the exact
 * text of the reader's error messages. Input comes from literal strings, files on disk or a
 * generated 103-atom chain, and goes through one of two small helpers to the reader; the resulting
 * records are then compared field by field. Writing is checked both against literal output and by
 * reading that output back. Malformed input is listed in a table whose entries each hold a file
 * text and the message expected for it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/FenskeHallFiles.h"
#include "tests/support/FailureMessage.h"
#include "tests/support/TestPaths.h"

using namespace Quillmar;

namespace {

// Every message is compared as a whole, so this prefix, the file name and the fault text must all
// match the reader's wording, character for character.
const std::string kContext = "ZScatterer::ImportFenskeHallZMatrix() : Error reading file ";

// The name is only a label for error messages; no file of that name is opened.
FenskeHallZMatrix ReadText(const std::string& text, const std::string& name = "text.fh") {
  std::istringstream in(text);
  return ReadFenskeHallZMatrix(in, name);
}

FenskeHallZMatrix ReadRealFile(const std::string& name) {
  // Binary mode keeps any carriage returns, so the reader sees the same bytes on every platform.
  std::ifstream in(RealDataFile(name), std::ios::binary);
  // Google Test's ASSERT macros need a function returning void, so a failed open is recorded here
  // and reading still goes on with the failed stream.
  EXPECT_TRUE(in.is_open()) << name;
  return ReadFenskeHallZMatrix(in, name);
}

// The numbers come in file order: bond atom and length, angle atom and angle, dihedral atom and
// angle. Callers pass 0 for fields a record doesn't have; as an atom reference 0 is unambiguous,
// because atoms count from 1.
void ExpectRecord(const FenskeHallRecord& r, const std::string& symbol, long bond, double length, long angleAtom,
                  double angle, long dihedralAtom, double dihedral) {
  EXPECT_EQ(r.symbol, symbol);
  EXPECT_EQ(r.bondAtom, bond);
  EXPECT_DOUBLE_EQ(r.bondLength, length);
  EXPECT_EQ(r.angleAtom, angleAtom);
  EXPECT_DOUBLE_EQ(r.bondAngle, angle);
  EXPECT_EQ(r.dihedralAtom, dihedralAtom);
  EXPECT_DOUBLE_EQ(r.dihedralAngle, dihedral);
}

TEST(FenskeHallFiles, RealFilesWithEmptyTitleLineReadEveryRecordInPlace) {
  const FenskeHallZMatrix quinoline = ReadRealFile("obabel_aminoquinoline.fh");
  EXPECT_TRUE(quinoline.hasTitle);
  EXPECT_EQ(quinoline.title, "");
  // This has to be an ASSERT: the lines after it index into the vector and would run past its end
  // if records were missing.
  ASSERT_EQ(quinoline.records.size(), 19u);
  ExpectRecord(quinoline.records[0], "C", 0, 0, 0, 0, 0, 0);
  ExpectRecord(quinoline.records[1], "C", 1, 1.407, 0, 0, 0, 0);
  ExpectRecord(quinoline.records[2], "C", 2, 1.410, 1, 120.142, 0, 0);
  ExpectRecord(quinoline.records[3], "C", 3, 1.389, 2, 118.259, 1, 0.3);
  ExpectRecord(quinoline.records[9], "N", 3, 1.343, 2, 122.248, 1, 179.4);
  ExpectRecord(quinoline.records[18], "H", 11, 1.016, 8, 114.510, 7, 162.3);
  EXPECT_EQ(quinoline.records[18].line, 21);

  const FenskeHallZMatrix lactose = ReadRealFile("obabel_lactose-noH.fh");
  ASSERT_EQ(lactose.records.size(), 23u);
  ExpectRecord(lactose.records[1], "O", 1, 1.437, 0, 0, 0, 0);
  ExpectRecord(lactose.records[3], "C", 3, 1.529, 2, 110.510, 1, 298.8);
  ExpectRecord(lactose.records[17], "O", 4, 1.437, 3, 111.568, 2, 177.2);
  ExpectRecord(lactose.records[22], "O", 12, 1.434, 10, 108.639, 9, 289.3);
}

TEST(FenskeHallFiles, TitleIsPresentExactlyWhenTheFileDoesNotStartWithADigit) {
  const std::string body = "2\nC 1\nO 1 1.2\n";
  const FenskeHallZMatrix untitled = ReadText(body);
  EXPECT_FALSE(untitled.hasTitle);
  ASSERT_EQ(untitled.records.size(), 2u);
  EXPECT_EQ(untitled.records[1].line, 3);

  // The title is 515 characters long and ends in numbers, so neither its length nor its digits may
  // make the reader cut it or take it for data.
  const std::string longTitle = "methanal " + std::string(500, 'x') + " 3 4 5";
  // Only the title line ends in CRLF here, and the title must come back without the carriage
  // return.
  const FenskeHallZMatrix titled = ReadText(longTitle + "\r\n" + body);
  EXPECT_TRUE(titled.hasTitle);
  EXPECT_EQ(titled.title, longTitle);
  ExpectRecord(titled.records[1], "O", 1, 1.2, 0, 0, 0, 0);

  // A blank before the count makes the count line the title: the next line must then be the count.
  EXPECT_EQ(FailureMessage([&] { ReadText(" 2\nC 1\nO 1 1.2\n"); }),
            kContext + "text.fh, line 2: found \"C 1\" instead of the atom count");
}

TEST(FenskeHallFiles, CrlfBlankLinesAndASingleAtomAreRead) {
  const FenskeHallZMatrix one = ReadText("1\r\n\r\nCl   1\r\n\r\n");
  ASSERT_EQ(one.records.size(), 1u);
  EXPECT_EQ(one.records[0].symbol, "Cl");
  // Blank lines, leading blanks, a tab between fields, a plus sign and a trailing blank must all
  // be accepted.
  const FenskeHallZMatrix spaced = ReadText("title\n3\n\nC 1\n  N\t1 1.3\n\nO 2 1.2 1 +120.5 \n");
  ExpectRecord(spaced.records[2], "O", 2, 1.2, 1, 120.5, 0, 0);
  EXPECT_EQ(spaced.records[2].line, 7);
}

// 103 atoms in a chain, as fixed-column writers put them: from atom 101 on the
// three-digit references run into the numbers before them.
std::string LongChainFile() {
  // The leading newline is an empty title line. The first three atoms are written out because they
  // have fewer fields than the loop's format prints.
  std::string text = "\n103\nC   1\nC   1 1.517\nC   2 1.517  1 109.830\n";
  char line[80];
  for (int k = 4; k <= 103; ++k) {
    // Atom k refers to k-1, k-2 and k-3, and its dihedral angle is 180-k, so each record has its
    // own expected values. The widths 2, 3, 6, 3, 8, 3 and 6 leave no separators: for k = 102 the
    // length " 1.517" and the angle atom "100" join into "1.517100".
    std::snprintf(line, sizeof(line), "%-2s%3d%6.3f%3d%8.3f%3d%6.1f\n", k == 103 ? "Cl" : "C", k - 1, 1.517, k - 2,
                  109.830, k - 3, 180.0 - k);
    text += line;
  }
  return text;
}

TEST(FenskeHallFiles, FieldsRunTogetherAreReadByTheirColumns) {
  const std::string text = LongChainFile();
  // These two checks make sure the text really has joined fields; otherwise the test could pass
  // without trying the column reading. Split at blanks, this line gives 6 fields instead of 7, and
  // the next one only 4.
  ASSERT_NE(text.find("C 101 1.517100 109.830 99  78.0\n"), std::string::npos);
  ASSERT_NE(text.find("Cl102 1.517101 109.830100  77.0\n"), std::string::npos);
  const FenskeHallZMatrix chain = ReadText(text);
  ASSERT_EQ(chain.records.size(), 103u);
  // Atom 100 still has blanks between all its fields, so both kinds of line are covered within one
  // file.
  ExpectRecord(chain.records[99], "C", 99, 1.517, 98, 109.830, 97, 80.0);
  ExpectRecord(chain.records[101], "C", 101, 1.517, 100, 109.830, 99, 78.0);
  ExpectRecord(chain.records[102], "Cl", 102, 1.517, 101, 109.830, 100, 77.0);
}

// A locale as a German desktop has it: the writer must not take its decimal comma.
struct CommaDecimalPoint : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  // The string holds a group size, not a digit character: digits are grouped in threes, so 1000
  // would print as 1,000.
  std::string do_grouping() const override { return "\3"; }
};

TEST(FenskeHallFiles, WrittenRecordsReadBackTheSame) {
  // Trailing members left out of an initializer take their defaults, so the first records carry
  // only the fields their position has.
  const std::vector<FenskeHallRecord> records = {{"C"},
                                                 {"O", 1, 1.43},
                                                 {"X", 1, 1.5, 2, 109.471},
                                                 {"N", 3, 1.0, 1, 90, 2, -120.25},
                                                 {"Fe", 4, 2.125, 3, 180, 1, 359.9}};
  std::ostringstream out;
  // The locale takes ownership of the facet and deletes it with its last reference, so the bare
  // new needs no delete.
  out.imbue(std::locale(std::locale::classic(), new CommaDecimalPoint));
  WriteFenskeHallZMatrix(out, records);
  // The output starts with the count and has no title, so the reader takes it as untitled. The
  // first atom gets a 1 after its symbol, and whole values lose their decimals: 1.0 is written as
  // 1.
  EXPECT_EQ(out.str(), "5\nC 1\nO 1 1.43\nX 1 1.5 2 109.471\nN 3 1 1 90 2 -120.25\nFe 4 2.125 3 180 1 359.9\n");
  const FenskeHallZMatrix back = ReadText(out.str());
  ASSERT_EQ(back.records.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const FenskeHallRecord& r = records[i];
    ExpectRecord(back.records[i], r.symbol, r.bondAtom, r.bondLength, r.angleAtom, r.bondAngle, r.dihedralAtom,
                 r.dihedralAngle);
  }
}

struct BadFile {
  const char* label;
  std::string text;
  std::string failure;  // what follows "Error reading file bad.fh"
};

TEST(FenskeHallFiles, BadFilesAreRefusedNamingFileLineRecordAndFault) {
  const std::string neither = "the line holds neither the ";
  // Line numbers in the messages include the title and count lines, and the range in brackets ends
  // at the record's own number less one. The size limits apply to degrees as well as radians:
  // 3.5e38 degrees is about 6.1e36 radians, which a float holds, yet it is refused because the
  // degrees don't fit. An empty text has no line to name, so its message goes straight from the
  // file name to the colon.
  const std::vector<BadFile> cases = {
      {"empty", "", ": the file ends before the atom count"},
      {"title only", "title\n\n", ", line 2: the file ends before the atom count"},
      {"count missing", "title\nC 1\n", ", line 2: found \"C 1\" instead of the atom count"},
      {"count not whole", "2.5\nC 1\n", ", line 1: found \"2.5\" instead of the atom count"},
      {"count with text", "2 atoms\nC 1\n", ", line 1: found \"2 atoms\" instead of the atom count"},
      {"no atoms", "0\n", ", line 1: the atom count 0 is not above 0"},
      {"negative count", "title\n-3\n", ", line 2: the atom count -3 is not above 0"},
      {"truncated", "3\nC 1\nC 1 1.5\n", ", line 3: the file ends before record 3 of 3"},
      {"more records than counted", "1\nC 1\nC 1 1.5\n", ", line 3: found \"C 1 1.5\" after the last of the 1 records"},
      {"first record without its number", "1\nC\n",
       ", line 2: record 1: " + neither +
           "2 blank-separated fields of "
           "this record nor its fixed columns"},
      {"text for a length", "2\nC 1\nC 1 abc\n", ", line 3: record 2: found \"abc\" instead of the bond length"},
      {"not a finite number", "2\nC 1\nC 1 nan\n", ", line 3: record 2: found \"nan\" instead of the bond length"},
      {"atom number not whole", "2\nC 1\nC 1.0 1.5\n",
       ", line 3: record 2: found \"1.0\" instead of the bond atom (a whole number)"},
      {"first number is text", "1\nC one\n",
       ", line 2: record 1: found \"one\" instead of the number after the symbol (a whole number)"},
      {"bond to itself", "2\nC 1\nC 2 1.5\n",
       ", line 3: record 2: the bond atom 2 is not one of the atoms before it (1 to 1)"},
      {"bond to atom 0", "2\nC 1\nC 0 1.5\n",
       ", line 3: record 2: the bond atom 0 is not one of the atoms before it (1 to 1)"},
      {"zero length", "2\nC 1\nC 1 0\n", ", line 3: record 2: the bond length 0 is not above 0"},
      {"length beyond a float", "2\nC 1\nC 1 1e39\n",
       ", line 3: record 2: the bond length 1e+39 is too large for a float"},
      {"angle beyond a float", "3\nC 1\nC 1 1.5\nC 2 1.5 1 3.5e38\n",
       ", line 4: record 3: the bond angle 3.5e+38 is too large for a float"},
      {"angle beyond a float in radians", "3\nC 1\nC 1 1.5\nC 2 1.5 1 -1.4e41\n",
       ", line 4: record 3: the bond angle -1.4e+41 is too large for a float"},
      // The largest float: its radians shown again in degrees overflow.
      {"dihedral whose degrees overflow once kept in radians",
       "4\nC 1\nC 1 1.5\nC 2 1.5 1 109\nC 3 1.5 2 109 1 3.4028234663852886e38\n",
       ", line 5: record 4: the dihedral angle 3.40282e+38 is too large for a float"},
      {"dihedral beyond a float", "4\nC 1\nC 1 1.5\nC 2 1.5 1 109\nC 3 1.5 2 109 1 1e300\n",
       ", line 5: record 4: the dihedral angle 1e+300 is too large for a float"},
      {"negative length", "2\nC 1\nC 1 -1.5\n", ", line 3: record 2: the bond length -1.5 is not above 0"},
      {"angle atom later", "3\nC 1\nC 1 1.5\nC 2 1.5 4 109\n",
       ", line 4: record 3: the angle atom 4 is not one of the atoms before it (1 to 2)"},
      {"angle atom is bond atom", "3\nC 1\nC 1 1.5\nC 2 1.5 2 109\n",
       ", line 4: record 3: the angle atom 2 is also its bond atom"},
      {"dihedral atom later", "4\nC 1\nC 1 1.5\nC 2 1.5 1 109\nC 3 1.5 2 109 5 60\n",
       ", line 5: record 4: the dihedral atom 5 is not one of the atoms before it (1 to 3)"},
      {"dihedral atom is angle atom", "4\nC 1\nC 1 1.5\nC 2 1.5 1 109\nC 3 1.5 2 109 2 60\n",
       ", line 5: record 4: the dihedral atom 2 is also its angle atom"},
      {"dihedral missing", "4\nC 1\nC 1 1.5\nC 2 1.5 1 109\nC 3 1.5 2 109 1\n",
       ", line 5: record 4: " + neither + "7 blank-separated fields of this record nor its fixed columns"},
      {"field too many", "2\nC 1\nC 1 1.5 7\n",
       ", line 3: record 2: " + neither + "3 blank-separated fields of this record nor its fixed columns"},
      {"text for an atom", "4\nC 1\nC 1 1.5\nC 2 1.5 1 109\nC  3 1.517  2 109.830  1x 60.0\n",
       ", line 5: record 4: found \"1x\" instead of the dihedral atom (a whole number)"},
  };
  for (const BadFile& c : cases) {
    // The label is added to any failure in this pass of the loop, which tells the cases apart,
    // since they all fail at the same source line.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FailureMessage([&] { ReadText(c.text, "bad.fh"); }), kContext + "bad.fh" + c.failure);
  }
}

}  // namespace
