// The crystal's text listing, its table of minimal distances and its CIF text;
// the CIF is also read back by a standard CIF parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/Atom.h"
#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"
#include "crystal/ZScatterer.h"
#include "refinable/XMLCrystTag.h"
#include "tests/support/CapturedOutput.h"

using namespace Quillmar;

namespace {

// Angles go to the Crystal constructor in radians, while the listings and the CIF show degrees:
// this value must come out as 90.00000.
constexpr float kRight = 1.5707964f;
// Turns degrees into radians, so 120 * kDegree is about 2.0944, the angle of a hexagonal cell.
constexpr float kDegree = static_cast<float>(M_PI / 180);

// Splits at line feeds. A line feed at the very end adds no empty element, so a final "" in an
// expected list stands for a real blank line: "a\n\n" gives {"a", ""}. A carriage return would
// stay in its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs the writer on a stream of its own, so the number format that one listing leaves behind
// cannot reach the next.
template <class Write>
std::string Text(Write write) {
  std::ostringstream os;
  write(os);
  return os.str();
}

// Builds a crystal step by step for a test. Power comes before Add, because an atom takes the
// address of its scattering power; a null power makes a dummy that marks a place. The references
// that Power and Add return are to objects handed over to the crystal, so use them while it lives.
struct Model {
  explicit Model(float a, float b, float c, float alpha, float beta, float gamma, const std::string& group,
                 const std::string& name = "test crystal")
      : crystal(std::make_unique<Crystal>(a, b, c, alpha, beta, gamma, group)) {
    crystal->SetName(name);
  }
  ScatteringPowerAtom& Power(const std::string& name, const std::string& symbol, float biso) {
    auto* power = new ScatteringPowerAtom(name, symbol, biso);
    crystal->AddScatteringPower(power);
    return *power;
  }
  // Coordinates are fractions of the cell edges. The occupancy is the one set by hand, without the
  // correction for special positions, which the crystal works out for itself.
  Atom& Add(const std::string& name, const ScatteringPowerAtom* power, float x, float y, float z, float occ = 1) {
    auto* atom = new Atom(x, y, z, name, power);
    atom->SetOccupancy(occ);
    crystal->AddScatterer(atom);
    return *atom;
  }
  // Public and held by pointer so that a case can move the finished crystal out of a Model that is
  // about to end. The crystal keeps its address in the move.
  std::unique_ptr<Crystal> crystal;
};

TEST(CrystalListings, EmptyCrystalListsNoComponentAndATotalOfZero) {
  Model m(5, 6, 7, kRight, kRight, kRight, "P1", "empty");
  const std::vector<std::string> lines = Lines(Text([&](std::ostream& os) { m.crystal->WriteText(os); }));
  // The whole text is compared, trailing blanks included, so a change of spacing in the writer
  // shows up here.
  const std::vector<std::string> expected = {
      "crystal : empty(P1)",
      "    Cell dimensions :  5.00000    6.00000    7.00000   90.00000   90.00000   90.00000 ",
      "List of scattering components (atoms): 0",
      "",
      "Occupancy = occ * dyn, where:",
      "        - occ is the 'real' occupancy",
      "        - dyn is the dynamical occupancy correction, indicating  either",
      "          an atom on a special position, or several identical atoms ",
      "          overlapping (dyn=0.5 -> atom on a symetry plane / 2fold axis..",
      "                               -> OR 2 atoms strictly overlapping)",
      "",
      // a plain float, in the fixed notation the cell line left on the stream
      " Total number of components (atoms) in one unit cell : 0.00000",
      ""};
  EXPECT_EQ(lines, expected);
}

TEST(CrystalListings, ComponentLinesShowPositionOccupancyCorrectionAndPower) {
  Model m(10, 10, 10, kRight, kRight, kRight, "P 2 2 2", "cell");
  ScatteringPowerAtom& zinc = m.Power("Zn", "Zn", 0.5f);
  m.Add("Zn1", &zinc, 0.1f, 0.2f, 0.3f);
  m.Add("Zn2", &zinc, 0, 0, 0.25f, 0.5f);  // on the twofold axis along z: correction 1/2
  m.Add("place", nullptr, 0.5f, 0.5f, 0.5f);
  const std::vector<std::string> lines = Lines(Text([&](std::ostream& os) { m.crystal->WriteText(os); }));
  // Stops the test before the fixed indices below are used. In the empty listing the total stands
  // at index 11; three component lines push it to 14.
  ASSERT_GE(lines.size(), 16u);
  EXPECT_EQ(lines[2], "List of scattering components (atoms): 3");
  EXPECT_EQ(lines[3], "Zn1              at :  0.1000  0.2000  0.3000 , Occup=1.0000  * 1.0000  ,ScattPow:Zn              , "
                      "Biso=    0.5000 ");
  EXPECT_EQ(lines[4], "Zn2              at :  0.0000  0.0000  0.2500 , Occup=0.5000  * 0.5000  ,ScattPow:Zn              , "
                      "Biso=    0.5000 ");
  EXPECT_EQ(lines[5].substr(0, 20), "place            at ");
  EXPECT_NE(lines[5].find("ScattPow:(dummy)"), std::string::npos) << lines[5];
  // 4 x (1 + 0.5 x 0.5 + dummy's 1)
  EXPECT_EQ(lines[14], " Total number of components (atoms) in one unit cell : 9.0000");
}

TEST(CrystalListings, MinimalDistancesIgnoreAnAtomsOwnPositionButNotItsCopies) {
  Model m(10, 11, 12, kRight, kRight, kRight, "P -1");
  ScatteringPowerAtom& oxygen = m.Power("O", "O", 1);
  // O1 and O2 differ by 0.05 along a, an edge of 10, which makes the 0.500 expected in both rows.
  // The inverted copies are much farther off, so they decide just the diagonal.
  m.Add("O1", &oxygen, 0.1f, 0.2f, 0.3f);
  m.Add("O2", &oxygen, 0.15f, 0.2f, 0.3f);
  const std::vector<std::string> lines =
      Lines(Text([&](std::ostream& os) { m.crystal->PrintMinimalDistances(0.05f, os); }));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Table of minimal distances between all components (atoms)");
  EXPECT_EQ(lines[1], "               O1     O2     ");
  // O1 to its inverted copy (-0.1, -0.2, -0.3): by (0.2, 0.4, 0.6) less a translation (0.2, 0.4, -0.4).
  const float own = std::sqrt(2.0f * 2 + 4.4f * 4.4f + 4.8f * 4.8f);
  // A name column of 14 characters and two distance columns of 7 make 28. The substr calls below
  // rely on these widths.
  ASSERT_EQ(lines[2].size(), 28u) << lines[2];
  EXPECT_EQ(lines[2].substr(0, 14), "O1            ");
  EXPECT_NEAR(std::stof(lines[2].substr(14, 7)), own, 2e-3f);  // the table's positions are 14-bit fractions
  EXPECT_EQ(lines[2].substr(21), " 0.500 ");
  EXPECT_EQ(lines[3].substr(0, 21), "O2             0.500 ");
  // O2 and its inverted copy differ by (0.3, 0.4, 0.6), and 0.6 less a translation is -0.4. Times
  // the edges 10, 11 and 12 that gives 3, 4.4 and 4.8, so about 7.17.
  EXPECT_NEAR(std::stof(lines[3].substr(21, 7)), std::sqrt(3.0f * 3 + 4.4f * 4.4f + 4.8f * 4.8f), 2e-3f);
}

// A loop must hold a row: an empty crystal writes neither loop.
TEST(CrystalListings, CifOfAnEmptyCrystalWritesNoLoop) {
  Model m(5, 6, 7, kRight, kRight, kRight, "P 21/c", "empty one");
  m.crystal->GetDynPopCorrOption().SetChoice(0);
  const std::vector<std::string> lines = Lines(Text([&](std::ostream& os) { m.crystal->WriteCIF(os); }));
  // The blank in the crystal's name becomes an underscore, since a data block name ends at the
  // first blank. The group given as "P 21/c" is written with its full symbol.
  const std::vector<std::string> expected = {"data_empty_one",
                                             "",
                                             "_computing_structure_solution     'Sarvel'",
                                             "",
                                             "_symmetry_space_group_name_H-M    'P 1 21/c 1'",
                                             "_symmetry_space_group_name_Hall   '-P 2ybc'",
                                             "",
                                             "_cell_length_a  5.00000 ",
                                             "_cell_length_b  6.00000 ",
                                             "_cell_length_c  7.00000 ",
                                             "_cell_angle_alpha 90.00000 ",
                                             "_cell_angle_beta 90.00000 ",
                                             "_cell_angle_gamma 90.00000 ",
                                             ""};
  EXPECT_EQ(lines, expected);
}

TEST(CrystalListings, CifAtomLinesQuoteWhatCifNeedsAndKeepTheCorrectionsInComments) {
  Model m(10, 10, 10, kRight, kRight, kRight, "P 2 2 2");
  ScatteringPowerAtom& blank = m.Power("Change me", "Zn", 1);
  m.Add("Zn2", &blank, 0, 0, 0.25f);
  m.Add("AVeryLongAtomName-20", &blank, -0.1234f, 0.5f, 0.75f, 0.5f);
  const std::vector<std::string> lines = Lines(Text([&](std::ostream& os) { m.crystal->WriteCIF(os); }));
  // Gives the first line that begins with the text; rfind with position 0 looks nowhere but at the
  // start. When there is none, the returned message makes the comparison fail and tells which line
  // was sought.
  const auto find = [&](const std::string& start) {
    for (const std::string& line : lines)
      if (line.rfind(start, 0) == 0) return line;
    return std::string("(no line starting with " + start + ")");
  };
  EXPECT_EQ(find("    'Change me'"), "    'Change me' Zn 'International Tables for Crystallography (Vol. IV)'");
  // Uiso is Biso / (8 pi^2): 1 / 78.957 gives 0.0127. The occupancy stays 1.0000 although the atom
  // lies on a twofold axis; its correction of 0.5 appears in a comment line of the CIF instead.
  EXPECT_EQ(find("    Zn2"), "    Zn2               0.0000  0.0000  0.2500     0.0127 Uiso 1.0000 'Change me'");
  // A label of 20 characters overruns its column, and a blank must still part it from the number
  // after it.
  EXPECT_EQ(find("    AVery"), "    AVeryLongAtomName-20 -0.1234  0.5000  0.7500     0.0127 Uiso 0.5000 'Change me'");
  EXPECT_EQ(find("#  Dynamical"), "#  Dynamical occupancy corrections found by Quillmar++:");
  EXPECT_EQ(find("#    Zn2"), "#    Zn2              : 0.5000 ");
  // A semicolon at the start of a line opens a multi-line text field in CIF, so none may turn up
  // among these plain rows.
  for (const std::string& line : lines) EXPECT_NE(line.substr(0, 1), ";") << line;
}

// ---- Read back by a standard CIF parser ----

struct ExpectedSite {
  // Both are the texts as the CIF must give them back, which can differ from the names set in the
  // crystal: "O\n1" comes back as "O 1". The type is the name of the scattering power, not the
  // element symbol.
  std::string label, type;
  // The occupancy is the one set by hand, without the correction. The B factor is turned into Uiso
  // when the JSON is written.
  float x, y, z, occ, biso;
};

// Escapes quotes and backslashes and passes other bytes on as they are. Expected texts must
// therefore hold no control characters, which JSON forbids inside a string; UTF-8 goes through
// unchanged.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// What a CIF reader must find in the file: the data block, the group number,
// the cell (Å, degrees), the atom types, the atom sites, and lines that the
// text must hold exactly.
struct ExpectedCif {
  // The name without the "data_" that precedes it in the file.
  std::string block;
  int number;
  std::array<double, 6> cell;
  std::vector<std::string> types;
  std::vector<ExpectedSite> sites;
  // Compared as whole lines, so the trailing blanks count.
  std::vector<std::string> lines;
};

// Writes the crystal's CIF and what it should say, then asks the parser.
void ExpectCifReadsBack(const Crystal& crystal, const ExpectedCif& expected, const std::string& fileName) {
  {
    // The inner block closes the file, which flushes it, before the parser opens it by name.
    std::ofstream cif(fileName + ".cif");
    crystal.WriteCIF(cif);
  }
  std::ofstream json(fileName + ".json");
  // Nine significant digits are enough to bring any float back unchanged; the default six would
  // add an error of the test's own.
  json.precision(9);
  json << "{\"block\": " << JsonString(expected.block) << ", \"number\": " << expected.number << ", \"cell\": [";
  for (int i = 0; i < 6; ++i) json << (i ? ", " : "") << expected.cell[i];
  json << "], \"types\": [";
  for (std::size_t p = 0; p < expected.types.size(); ++p) json << (p ? ", " : "") << JsonString(expected.types[p]);
  json << "], \"sites\": [";
  for (std::size_t i = 0; i < expected.sites.size(); ++i) {
    const ExpectedSite& s = expected.sites[i];
    // The separator goes before an item, not after it, so the list has no trailing comma, and an
    // empty list stays the valid "[]".
    json << (i ? ", " : "") << "{\"label\": " << JsonString(s.label) << ", \"type\": " << JsonString(s.type)
         << ", \"x\": " << s.x << ", \"y\": " << s.y << ", \"z\": " << s.z << ", \"occ\": " << s.occ
         << ", \"uiso\": " << s.biso / (8 * M_PI * M_PI) << "}";
  }
  json << "]}" << std::endl;
  // Closed by hand because this stream lives on to the end of the function, while the script needs
  // the complete file now.
  json.close();
  // The file name goes into a shell command without quotes, so it must be a plain word. It also
  // names the .cif, .json and .out files in the working directory, so two tests must not share
  // one. QUILLMAR_SOURCE_DIR has to be a string literal, as it is joined to its neighbours at
  // compile time.
  const std::string command = "/usr/bin/python3 " QUILLMAR_SOURCE_DIR "/tests/crystal/check_cif.py " + fileName +
                              ".cif " + fileName + ".json > " + fileName + ".out 2>&1";
  // Zero means that the script ran and ended with success. If the interpreter or the script is not
  // found, the status is not zero either, and the shell's message lands in the report shown below.
  const int status = std::system(command.c_str());
  std::ifstream out(fileName + ".out");
  const std::string report((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  std::ifstream written(fileName + ".cif");
  const std::string cif((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << report << "\n" << cif;
  const std::vector<std::string> lines = Lines(cif);
  for (const std::string& line : expected.lines)
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "no line \"" << line << "\" in\n" << cif;
}

TEST(CrystalCifReadBack, APlainStructure) {
  Model m(8.48f, 5.398f, 6.958f, kRight, kRight, kRight, "Pnma", "PbSO4");
  ScatteringPowerAtom& lead = m.Power("Pb", "Pb", 1.5f);
  ScatteringPowerAtom& oxygen = m.Power("O", "O", 1.2f);
  // Pb and O1 lie on the mirror plane at y = 1/4, yet their sites are expected with occupancy 1:
  // the correction must not slip into the atom rows.
  m.Add("Pb", &lead, 0.1879f, 0.25f, 0.167f);
  m.Add("O1", &oxygen, 0.0958f, 0.25f, 0.5959f);
  m.Add("O3", &oxygen, 0.0810f, 0.0269f, 0.8085f);
  ExpectCifReadsBack(*m.crystal,
                     {"PbSO4",
                      62,
                      {8.48, 5.398, 6.958, 90, 90, 90},
                      {"Pb", "O"},
                      {{"Pb", "Pb", 0.1879f, 0.25f, 0.167f, 1, 1.5f},
                       {"O1", "O", 0.0958f, 0.25f, 0.5959f, 1, 1.2f},
                       {"O3", "O", 0.0810f, 0.0269f, 0.8085f, 1, 1.2f}},
                      {}},
                     "plain");
}

TEST(CrystalCifReadBack, NamesThatNeedQuotingAndOtherSettings) {
  // The angle gamma is in degrees here, and b is taken equal to a, which the trigonal and cubic
  // groups demand and the monoclinic one allows.
  struct Case {
    const char* group;
    int number;
    float a, c, gamma;
  };
  for (const Case& c : {Case{"P 1 21/c 1", 14, 7.1f, 9.3f, 90}, Case{"R -3 :H", 148, 12.5f, 7.25f, 120},
                        Case{"F d -3 m :2", 227, 8.1f, 8.1f, 90}}) {
    // Names the group in a failure message, which would otherwise not tell the rounds of the loop
    // apart.
    SCOPED_TRACE(c.group);
    Model m(c.a, c.a, c.c, kRight, kRight, c.gamma * kDegree, c.group, "my crystal #1");
    ScatteringPowerAtom& blank = m.Power("Change me", "Zn", 0.8f);
    ScatteringPowerAtom& quoted = m.Power("O'", "O", 2);
    m.Add("Change me too", &blank, 0.11f, 0.22f, 0.33f);
    m.Add("O'1", &quoted, -0.1234f, 0.5f, 0.75f, 0.5f);
    m.Add("AVeryLongAtomName-20", &quoted, 0.9876f, 0.0012f, 0.4321f);
    // Without quotes, a word that begins with an underscore would be read as a CIF data name.
    m.Add("_x", &quoted, 0.3f, 0.3f, 0.1f);
    m.Add("marker", nullptr, 0.5f, 0.5f, 0.5f);  // a dummy: no atom site
    ExpectCifReadsBack(*m.crystal,
                       {"my_crystal_#1",
                        c.number,
                        {c.a, c.a, c.c, 90, 90, c.gamma},
                        {"Change me", "O'"},
                        {{"Change me too", "Change me", 0.11f, 0.22f, 0.33f, 1, 0.8f},
                         {"O'1", "O'", -0.1234f, 0.5f, 0.75f, 0.5f, 2},
                         {"AVeryLongAtomName-20", "O'", 0.9876f, 0.0012f, 0.4321f, 1, 2},
                         {"_x", "O'", 0.3f, 0.3f, 0.1f, 1, 2}},
                        {}},
                       "quoting" + std::to_string(c.number));
  }
}

// ---- Crystals whose CIF once could not be read ----

// A crystal as a document holds it, read by the crystal's own XML reader.
std::unique_ptr<Crystal> LoadedCrystal(const std::string& element) {
  auto crystal = std::make_unique<Crystal>();
  testsupport::WithStandardOutputCaptured([&] {
    std::istringstream in(element);
    // The tag must be built first: it takes the opening <Crystal ...> off the stream, and XMLInput
    // then goes on with what is inside.
    const XMLCrystTag opening(in);
    crystal->XMLInput(in, opening);
  });
  return crystal;
}

struct CifCase {
  // Serves as the test's name and as the stem of its file names, so it must be unique and made of
  // letters, digits or underscores.
  std::string name;
  // A function rather than a crystal, so that listing the cases builds nothing and a test gets a
  // fresh crystal when it runs.
  std::function<std::unique_ptr<Crystal>()> make;
  ExpectedCif expected;
};

// Lets GoogleTest print a case by its name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& os, const CifCase& c) { return os << c.name; }

const std::vector<CifCase>& CifCases() {
  // Built on the first call, which comes when the suite below is registered, before main. The
  // order matters: the last test of the file picks a case by its index.
  static const std::vector<CifCase> cases = {
      {"NewCrystal",
       [] {
         // Nothing is set here, so the expected values are those a default crystal starts with.
         // Its angles lie about 0.1, 0.2 and 0.3 radians above a right angle.
         std::unique_ptr<Crystal> crystal;
         testsupport::WithStandardOutputCaptured([&] { crystal = std::make_unique<Crystal>(); });
         return crystal;
       },
       {"crystal", 1, {10, 11, 12, 95.72956, 101.45914, 107.18871}, {}, {}, {}}},
      {"DummiesOnly",
       [] {
         // Dummies give neither types nor sites, but the comment lines with the corrections do
         // list them.
         Model m(6, 7, 8, kRight, 100 * kDegree, kRight, "P 21/c", "markers");
         m.Add("M1", nullptr, 0.1f, 0.2f, 0.3f);
         m.Add("M2", nullptr, 0.4f, 0.2f, 0.3f);
         // The move must be spelled out: a member of a local object is not moved by a plain
         // return, and a unique_ptr cannot be copied.
         return std::move(m.crystal);
       },
       {"markers", 14, {6, 7, 8, 90, 100, 90}, {}, {}, {"#    M1               : 1.0000 "}}},
      {"PowersWithoutAtoms",
       [] {
         Model m(5, 6, 7, kRight, kRight, kRight, "Pnma", "powers");
         // No atom uses this power, and its type must be declared all the same, while there is no
         // atom site to read.
         m.Power("O", "O", 1);
         m.Add("M1", nullptr, 0.1f, 0.2f, 0.3f);
         return std::move(m.crystal);
       },
       {"powers", 62, {5, 6, 7, 90, 90, 90}, {"O"}, {}, {}}},
      {"EmptyNamesAndQuotes",
       [] {
         Model m(9, 9, 9, kRight, kRight, kRight, "P 21 21 21", "it's \"quoted\"");
         ScatteringPowerAtom& unnamed = m.Power("", "O", 1);
         ScatteringPowerAtom& quoted = m.Power("O' \"b", "O", 2);
         m.Add("", &unnamed, 0.1f, 0.2f, 0.3f);
         // In CIF a quote closes a text when a blank follows it. This name has both kinds before a
         // blank, so neither can enclose it, which leaves the text field between semicolons. In O'
         // "b the double quote is followed by a letter, so double quotes still work there.
         m.Add("a' b\" c", &quoted, 0.3f, 0.2f, 0.1f);
         m.Add("'", &quoted, 0.25f, 0.125f, 0.5f);
         return std::move(m.crystal);
       },
       {"it's_\"quoted\"",
        19,
        {9, 9, 9, 90, 90, 90},
        {"", "O' \"b"},
        {{"", "", 0.1f, 0.2f, 0.3f, 1, 1}, {"a' b\" c", "O' \"b", 0.3f, 0.2f, 0.1f, 1, 2},
         {"'", "O' \"b", 0.25f, 0.125f, 0.5f, 1, 2}},
        {"    '' O 'International Tables for Crystallography (Vol. IV)'",
         "    ''                0.1000  0.2000  0.3000     0.0127 Uiso 1.0000 ''"}}},
      {"LineEndsInNames",
       [] {
         Model m(9, 9, 9, kRight, kRight, kRight, "P 21 21 21", "two\nlines");
         ScatteringPowerAtom& oxygen = m.Power("Ox\nA", "O", 1);
         m.Add("O\n1", &oxygen, 0.1f, 0.2f, 0.3f);
         // Both line end characters become blanks, hence two of them in the expected label. In the
         // comment lines the name is cut to 16 characters, "O  2 _atom_site_". A line end kept
         // there would push the rest of the name out of the comment and into the data.
         m.Add("O\r\n2 _atom_site_label", &oxygen, 0.3f, 0.2f, 0.1f);
         return std::move(m.crystal);
       },
       {"two_lines",
        19,
        {9, 9, 9, 90, 90, 90},
        {"Ox A"},
        {{"O 1", "Ox A", 0.1f, 0.2f, 0.3f, 1, 1}, {"O  2 _atom_site_label", "Ox A", 0.3f, 0.2f, 0.1f, 1, 1}},
        {"#    O 1              : 1.0000 ", "#    O  2 _atom_site_ : 1.0000 "}}},
      {"NonAsciiNames",
       [] {
         // The block name gets one underscore for the two-byte character, while labels and types
         // keep valid UTF-8. The single byte in the last atom's name is not valid UTF-8 and
         // becomes an underscore.
         Model m(4.913f, 4.913f, 5.405f, kRight, kRight, 120 * kDegree, "P 31 2 1", "\xce\xb1-quartz");
         ScatteringPowerAtom& silicon = m.Power("Si", "Si", 0.6f);
         ScatteringPowerAtom& oxygen = m.Power("O\xce\xb2", "O", 1.1f);
         m.Add("Si\xce\xb1", &silicon, 0.4697f, 0, 0);
         m.Add("O\xce\xb2\xe2\x80\xb2", &oxygen, 0.4135f, 0.2669f, 0.1191f);
         m.Add("Caf\xe9", &oxygen, 0.1f, 0.2f, 0.3f, 0.5f);  // a byte of an older encoding
         return std::move(m.crystal);
       },
       {"_-quartz",
        152,
        {4.913, 4.913, 5.405, 90, 90, 120},
        {"Si", "O\xce\xb2"},
        {{"Si\xce\xb1", "Si", 0.4697f, 0, 0, 1, 0.6f},
         {"O\xce\xb2\xe2\x80\xb2", "O\xce\xb2", 0.4135f, 0.2669f, 0.1191f, 1, 1.1f},
         {"Caf_", "O\xce\xb2", 0.1f, 0.2f, 0.3f, 0.5f, 1.1f}},
        {}}},
      {"HexagonalLoadedWithoutBAndGamma",
       [] {
         // The document leaves out b and gamma, and the group must supply them: b follows a to
         // 4.9, and gamma becomes 120.
         std::unique_ptr<Crystal> crystal = LoadedCrystal(
             "<Crystal Name=\"hex\" SpaceGroup=\"P 6\">\n"
             "  <Par Name=\"a\">4.9</Par>\n"
             "  <Par Name=\"c\">5.4</Par>\n"
             "  <ScatteringPowerAtom Name=\"Zn\" Symbol=\"Zn\">\n"
             "    <Par Name=\"Biso\">0.7</Par>\n"
             "  </ScatteringPowerAtom>\n"
             "  <Atom Name=\"Zn1\" ScattPow=\"Zn\">\n"
             "    <Par Name=\"x\">0.3</Par>\n"
             "    <Par Name=\"y\">0.1</Par>\n"
             "    <Par Name=\"z\">0.25</Par>\n"
             "  </Atom>\n"
             "</Crystal>\n");
         return crystal;
       },
       {"hex",
        168,
        {4.9, 4.9, 5.4, 90, 90, 120},
        {"Zn"},
        {{"Zn1", "Zn", 0.3f, 0.1f, 0.25f, 1, 0.7f}},
        {"_cell_length_b  4.90000 ", "_cell_angle_alpha 90.00000 ", "_cell_angle_gamma 120.00000 "}}},
      // The molecule scatters as one site with the orientation average of its
      // atoms: its type is declared, with the atoms it stands for.
      {"MoleculeInTheGlobalApproximation",
       [] {
         Model m(7, 8, 9, kRight, 100 * kDegree, kRight, "P 21/c", "ester");
         ScatteringPowerAtom& carbon = m.Power("C", "C", 1.5f);
         ScatteringPowerAtom& oxygen = m.Power("O", "O", 2);
         m.Add("O9", &oxygen, 0.5f, 0.5f, 0.5f);
         // The molecule is given the crystal itself, not the Model, so it stays valid when the
         // pointer to the crystal is moved out below.
         auto* molecule = new ZScatterer("acid", *m.crystal, 0.1f, 0.2f, 0.3f, 0, 0, 0);
         molecule->AddAtom("C1", &carbon, 0, 0, 0, 0, 0, 0);
         molecule->AddAtom("O1", &oxygen, 0, 1.25f, 0, 0, 0, 0);
         molecule->AddAtom("O2", &oxygen, 0, 1.35f, 1, 2.1f, 0, 0);
         molecule->SetOccupancy(0.5f);
         // Switched on once the three atoms are there. They then appear as one site at the
         // molecule's position with its occupancy of 0.5, and the type's formula "C O2" counts
         // them without the separate O9.
         testsupport::WithStandardOutputCaptured([&] { molecule->SetUseGlobalScatteringPower(true); });
         m.crystal->AddScatterer(molecule);
         return std::move(m.crystal);
       },
       {"ester",
        14,
        {7, 8, 9, 90, 100, 90},
        {"C", "O", "acid_Global"},
        {{"O9", "O", 0.5f, 0.5f, 0.5f, 1, 2}, {"acid", "acid_Global", 0.1f, 0.2f, 0.3f, 0.5f, 1}},
        {"    acid_Global 'C O2' 'orientation average of the atoms of a molecule, International Tables for "
         "Crystallography (Vol. IV)'"}}},
      {"TriclinicLoadedWithoutAngles",
       [] {
         // P 1 fixes no angle, so nothing in the group gives these. They must read as 90 and not
         // stay at the oblique angles of a default crystal, which is what LoadedCrystal starts
         // from.
         return LoadedCrystal(
             "<Crystal Name=\"tri\" SpaceGroup=\"P 1\">\n"
             "  <Par Name=\"a\">4</Par>\n"
             "  <Par Name=\"b\">5</Par>\n"
             "  <Par Name=\"c\">6</Par>\n"
             "</Crystal>\n");
       },
       {"tri",
        1,
        {4, 5, 6, 90, 90, 90},
        {},
        {},
        {"_cell_angle_alpha 90.00000 ", "_cell_angle_beta 90.00000 ", "_cell_angle_gamma 90.00000 "}}},
  };
  return cases;
}

// Holds no state; it ties the test below to its parameter type.
class CifReadBackCase : public ::testing::TestWithParam<CifCase> {};

TEST_P(CifReadBackCase, ReadsWithTheCellGroupAndAtomsItShouldHave) {
  const std::unique_ptr<Crystal> crystal = GetParam().make();
  ExpectCifReadsBack(*crystal, GetParam().expected, GetParam().name);
}

// Names the tests after their cases, where GoogleTest would otherwise number them.
INSTANTIATE_TEST_SUITE_P(CrystalCifReadBack, CifReadBackCase, ::testing::ValuesIn(CifCases()),
                         [](const ::testing::TestParamInfo<CifCase>& info) { return info.param.name; });

// The listing, like the CIF, shows the cell the crystal computes with.
TEST(CrystalListings, ListingShowsTheCellTheSpaceGroupGives) {
  // Index 6 is the hexagonal case loaded without b and gamma. A case inserted before it shifts the
  // index, which the name check on the next line catches.
  const std::unique_ptr<Crystal> crystal = CifCases()[6].make();
  ASSERT_EQ(crystal->GetName(), "hex");
  std::string text;
  testsupport::WithStandardOutputCaptured([&] { text = Text([&](std::ostream& os) { crystal->WriteText(os); }); });
  // The document gave neither b nor gamma, so 4.90000 and 120.00000 show that the listing uses the
  // completed cell. With at(), a listing that is too short throws instead of being read past its
  // end.
  EXPECT_EQ(Lines(text).at(1),
            "    Cell dimensions :  4.90000    4.90000    5.40000   90.00000   90.00000   120.00000 ");
}

}  // namespace
