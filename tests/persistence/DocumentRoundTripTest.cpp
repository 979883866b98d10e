// A document holding every kind of object: saved, loaded and saved again it
// must come back verbatim, compute the same results, and every truncated copy
// of it must either load whole or be refused without leaving half an object.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../crystal/ZMatrixFixtures.h"
#include "../diffraction/DiffractionFixtures.h"
#include "../diffraction/PowderPatternFixtures.h"
#include "../diffraction/PowderPhaseFixtures.h"
#include "../diffraction/SingleCrystalFixtures.h"
#include "crystal/Atom.h"
#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"
#include "crystal/ZPolyhedron.h"
#include "crystal/ZScatterer.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "examples/PbSO4.h"
#include "examples/PowderExample.h"
#include "optim/MonteCarloObj.h"
#include "persistence/EnvironmentXML.h"
#include "refinable/QuillmarException.h"
#include "refinable/RandomGenerator.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestFiles.h"

using namespace Quillmar;
using fixture::kDegree;
using fixture::Quietly;

namespace {

// Everything after the root's opening tag: the part that must repeat exactly.
std::string WithoutDate(const std::string& document) { return document.substr(document.find('\n') + 1); }

// The top-level elements of a document body, each with its lines.
std::vector<std::string> TopLevelElements(const std::string& body) {
  std::vector<std::string> elements;
  std::istringstream in(body);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  <", 0) == 0 && line.rfind("  </", 0) != 0 && line[3] != ' ') elements.emplace_back();
    if (!elements.empty()) elements.back() += line + "\n";
  }
  return elements;
}

// The first line where two texts differ, with its neighbours, or "" when equal.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream x(a), y(b);
  std::string lineA, lineB;
  for (long line = 1;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(x, lineA)), moreB = static_cast<bool>(std::getline(y, lineB));
    if (!moreA && !moreB) return "";
    if (moreA != moreB || lineA != lineB)
      return "line " + std::to_string(line) + ":\n  " + (moreA ? lineA : "(end)") + "\n  " + (moreB ? lineB : "(end)");
  }
}

// The objects of one document, made in the order a user would make them.
struct Document {
  std::unique_ptr<Crystal> crystal;
  std::unique_ptr<DiffractionDataSingleCrystal> data;
  std::unique_ptr<PowderPattern> pattern;
  std::unique_ptr<MonteCarloObj> optimizer;

  Document() {
    Quietly([&] {
      crystal = fixture::MakeOrganic();
      crystal->SetName("organic & co");
      ScatteringPower& carbon = crystal->GetScatteringPowerRegistry().GetObj(0);
      ScatteringPower& oxygen = crystal->GetScatteringPowerRegistry().GetObj(1);
      crystal->SetBumpDistance(carbon, oxygen, 2.9f);
      auto* molecule = new ZScatterer("aminoquinoline", *crystal, 0.3f, 0.2f, 0.6f, 0.3f, 0.5f, 0.7f);
      std::ifstream fh(QUILLMAR_REALDATA_DIR "/obabel_aminoquinoline.fh");
      molecule->ImportFenskeHallZMatrix(fh, "obabel_aminoquinoline.fh");
      crystal->AddScatterer(molecule);
      auto* iron = new ScatteringPowerAtom("Fe", "Fe", 0.4f);
      crystal->AddScatteringPower(iron);
      crystal->AddScatterer(new ZPolyhedron(2, *crystal, 0.7f, 0.1f, 0.2f, "FeO6", iron,
                                            &dynamic_cast<ScatteringPowerAtom&>(oxygen), 2.0f));

      data = std::make_unique<DiffractionDataSingleCrystal>(*crystal);
      data->SetName("single crystal");
      data->SetWavelength(0.71073f);
      data->GenHKLFullSpace(12 * kDegree, true);
      CrystVector<float> iobs(data->GetIcalc()), sigma(iobs.GetSize());
      for (long i = 0; i < iobs.GetSize(); ++i) sigma(i) = std::sqrt(iobs(i)) + 1;
      fixture::ObserveOnCurrentList(*data, iobs, sigma);
      pattern = fixture::MakeSamplePowderPattern(*crystal, 300);

      optimizer = std::make_unique<MonteCarloObj>("solution");
      optimizer->AddRefinableObj(*crystal);
      optimizer->AddCostFunction(*pattern, 1, 1.0f);
      optimizer->AddCostFunction(*data, 0, 0.5f);
    });
  }
};

float Cost(RefinableObj& object, unsigned int id) { return fixture::PreparedCost(object, id); }

// Every scatterer, power and component that exists belongs to an object that
// exists: nothing half-built is left after a failed load.
void ExpectNothingOrphaned() {
  long scatterers = 0, powers = 0;
  for (long c = 0; c < gCrystalRegistry->GetNb(); ++c) {
    scatterers += gCrystalRegistry->GetObj(c).GetScattererCount();
    powers += gCrystalRegistry->GetObj(c).GetScatteringPowerRegistry().GetNb();
  }
  EXPECT_EQ(gScattererRegistry->GetNb(), scatterers);
  EXPECT_EQ(gScatteringPowerRegistry->GetNb(), powers);
  for (long i = 0; i < gPowderPatternComponentRegistry->GetNb(); ++i)
    EXPECT_NE(gPowderPatternComponentRegistry->GetObj(i).GetParentPowderPattern(), nullptr) << i;
}

// Deletes every object a load added after the first `kept` of each registry.
struct LoadedObjects {
  long crystals = gCrystalRegistry->GetNb(), data = gDiffractionDataSingleCrystalRegistry->GetNb(),
       patterns = gPowderPatternRegistry->GetNb(), optimizers = gOptimizationObjRegistry->GetNb();
  void DeleteAll() const {
    while (gOptimizationObjRegistry->GetNb() > optimizers)
      delete &gOptimizationObjRegistry->GetObj(gOptimizationObjRegistry->GetNb() - 1);
    while (gPowderPatternRegistry->GetNb() > patterns)
      delete &gPowderPatternRegistry->GetObj(gPowderPatternRegistry->GetNb() - 1);
    while (gDiffractionDataSingleCrystalRegistry->GetNb() > data)
      delete &gDiffractionDataSingleCrystalRegistry->GetObj(gDiffractionDataSingleCrystalRegistry->GetNb() - 1);
    while (gCrystalRegistry->GetNb() > crystals) delete &gCrystalRegistry->GetObj(gCrystalRegistry->GetNb() - 1);
  }
};

}  // namespace

TEST(DocumentRoundTrip, SaveLoadSaveRepeatsEveryElementAndEveryResult) {
  Document document;
  const float patternCost = Cost(*document.pattern, 1), dataCost = Cost(*document.data, 0);
  const CrystVector<float> calc(document.pattern->GetPowderPatternCalc());
  Quietly([] { SaveEnvironmentXML("first.xml"); });
  const std::string first = ReadFileText("first.xml");
  ASSERT_TRUE(std::regex_search(first, std::regex(R"(^<Quillmar Date="[^"]+">\n  <Crystal Name="organic &amp; co")")))
      << first.substr(0, 200);

  const LoadedObjects before;
  Quietly([] { LoadEnvironmentXML("first.xml"); });
  ASSERT_EQ(gCrystalRegistry->GetNb(), 2);
  ASSERT_EQ(gDiffractionDataSingleCrystalRegistry->GetNb(), 2);
  ASSERT_EQ(gPowderPatternRegistry->GetNb(), 2);
  ASSERT_EQ(gOptimizationObjRegistry->GetNb(), 2);
  Crystal& crystal = gCrystalRegistry->GetObj(1);
  PowderPattern& pattern = gPowderPatternRegistry->GetObj(1);
  DiffractionDataSingleCrystal& data = gDiffractionDataSingleCrystalRegistry->GetObj(1);
  EXPECT_EQ(crystal.GetScattererCount(), document.crystal->GetScattererCount());
  // The second optimiser refers to the second copies.
  OptimizationObj& optimizer = gOptimizationObjRegistry->GetObj(1);
  EXPECT_EQ(&optimizer.GetRefinedObjRegistry().GetObj(0), static_cast<RefinableObj*>(&crystal));
  EXPECT_EQ(&optimizer.GetCostFunctionObj(0), static_cast<RefinableObj*>(&pattern));
  EXPECT_EQ(&optimizer.GetCostFunctionObj(1), static_cast<RefinableObj*>(&data));

  // Angles go through degrees in a document, so the last bit of a float may
  // change; nothing more.
  EXPECT_NEAR(Cost(pattern, 1), patternCost, 1e-7 + 1e-4 * patternCost);
  EXPECT_NEAR(Cost(data, 0), dataCost, 1e-6 + 1e-4 * dataCost);
  const CrystVector<float>& reloaded = pattern.GetPowderPatternCalc();
  ASSERT_EQ(reloaded.GetSize(), calc.GetSize());
  for (long i = 0; i < calc.GetSize(); ++i) ASSERT_NEAR(reloaded(i), calc(i), 1e-5 * calc.MaxAbs()) << i;

  // The loaded copies write exactly what the originals wrote.
  before.DeleteAll();
  Quietly([] { LoadEnvironmentXML("first.xml"); });
  Quietly([&] { SaveEnvironmentXML("second.xml"); });
  const std::string second = WithoutDate(ReadFileText("second.xml"));
  const std::string once = WithoutDate(first);
  const std::string body = once.substr(0, once.rfind("</Quillmar>"));
  // Each registry now holds the original and its copy, written one after the other.
  std::string doubled;
  for (const std::string& element : TopLevelElements(body)) doubled += element + element;
  EXPECT_EQ(FirstDifference(second, doubled + "</Quillmar>"), "");
  before.DeleteAll();
}

namespace {

// A parameter left on its limit, as a run often leaves it.
void PutOnLimit(RefinablePar& par, bool onMax) { par.SetValue(onMax ? par.GetMax() : par.GetMin()); }

// The sample document, plus values a run or a user leaves that the file must
// keep as they are: periodic ones outside their period and values on limits
// whose digits the default six would cut.
struct DocumentWithEdgeValues : Document {
  DocumentWithEdgeValues() {
    Quietly([&] {
      const auto& carbon = dynamic_cast<const ScatteringPowerAtom&>(crystal->GetScatteringPowerRegistry().GetObj(0));
      crystal->AddScatterer(new Atom(-0.095f, 1.2f, 0.3f, "outside", &carbon));
      auto* chain = new ZScatterer("chain", *crystal, 0.4f, -0.25f, 0.5f, -0.5f, 7.0f, 0.25f);
      chain->AddAtom("C1", &carbon, 0, 0, 0, 0, 0, 0, 1);
      chain->AddAtom("C2", &carbon, 0, 1.54f, 0, 0, 0, 0, 1);
      chain->AddAtom("C3", &carbon, 1, 1.54f, 0, 111 * kDegree, 0, 0, 1);
      chain->AddAtom("C4", &carbon, 2, 1.54f, 1, 111 * kDegree, 0, -170 * kDegree, 1);
      crystal->AddScatterer(chain);
      PutOnLimit(*chain->GetZBondLengthPar(3), false);
      auto& molecule = dynamic_cast<ZScatterer&>(crystal->GetScatterer(17));
      PutOnLimit(*molecule.GetZBondLengthPar(4), true);
      PutOnLimit(*molecule.GetZAnglePar(5), false);
      PutOnLimit(crystal->GetScatteringPowerRegistry().GetObj(1).GetPar(0L), true);
      auto& phase = dynamic_cast<PowderPatternDiffraction&>(pattern->GetPowderPatternComponent(1));
      PutOnLimit(phase.GetTexture().GetPar(0L), true);  // the fraction
      PutOnLimit(phase.GetPar(0L), true);
    });
  }
};

}  // namespace

// A document saved, loaded into an empty process and saved again is the same
// text but for its date, whatever values its parameters hold.
TEST(DocumentRoundTrip, ALoadedDocumentIsSavedAgainWordForWord) {
  auto document = std::make_unique<DocumentWithEdgeValues>();
  const auto& outside = dynamic_cast<const Atom&>(document->crystal->GetScatterer(19));
  ASSERT_EQ(outside.GetX(), -0.095f);
  Quietly([] { SaveEnvironmentXML("first.xml"); });
  const std::string first = ReadFileText("first.xml");
  ASSERT_NE(first.find("Name=\"x\">-0.0949999988</Par>"), std::string::npos);
  ASSERT_NE(first.find("Name=\"DihedAng\">-170</Par>"), std::string::npos);
  document.reset();

  const LoadedObjects none;
  ASSERT_EQ(none.crystals, 0);
  Quietly([] { LoadEnvironmentXML("first.xml"); });
  Quietly([] { SaveEnvironmentXML("second.xml"); });
  EXPECT_EQ(FirstDifference(WithoutDate(ReadFileText("second.xml")), WithoutDate(first)), "");
  none.DeleteAll();
}

// References of a document bind only to what the document made: a phase whose
// crystal is not in the document is refused even when an older crystal of that
// name exists, and the pattern it belonged to is removed whole.
TEST(DocumentRoundTrip, AReferenceOutsideTheDocumentIsRefused) {
  Document document;
  Quietly([] { SaveEnvironmentXML("doc.xml"); });
  std::string text = ReadFileText("doc.xml");
  const std::size_t crystalStart = text.find("  <Crystal ");
  const std::size_t crystalEnd = text.find("  </Crystal>\n") + 13;
  text.erase(crystalStart, crystalEnd - crystalStart);
  WriteFileText("nocrystal.xml", text);
  const LoadedObjects before;
  std::string out;
  testing::internal::CaptureStdout();
  EXPECT_THROW(LoadEnvironmentXML("nocrystal.xml"), QuillmarException);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(gCrystalRegistry->GetNb(), before.crystals);
  EXPECT_EQ(gDiffractionDataSingleCrystalRegistry->GetNb(), before.data);  // its crystal is missing too
  EXPECT_EQ(gPowderPatternRegistry->GetNb(), before.patterns);
  ExpectNothingOrphaned();
  EXPECT_NE(out.find("could not be read"), std::string::npos) << out;
  before.DeleteAll();
}

// A document cut anywhere: it loads what it holds whole or says it cannot,
// and never leaves part of an object behind (run under the sanitizers too).
TEST(DocumentRoundTrip, EveryTenthByteTruncationLoadsWholeOrIsRefused) {
  Document document;
  Quietly([] { SaveEnvironmentXML("whole.xml"); });
  const std::string text = ReadFileText("whole.xml");
  const LoadedObjects before;
  // Each refusal would also write a crash save of everything: not what this
  // test is about, and a thousand of them take long.
  const CrashSaveFunction crashSave = GetCrashSaveHook();
  SetCrashSaveHook(nullptr);
  long refused = 0, loaded = 0;
  for (std::size_t length = 0; length < text.size(); length += 10) {
    WriteFileText("cut.xml", text.substr(0, length));
    bool failed = false;
    Quietly([&] {
      try {
        LoadEnvironmentXML("cut.xml");
      } catch (const QuillmarException&) {
        failed = true;
      }
    });
    failed ? ++refused : ++loaded;
    ExpectNothingOrphaned();
    if (HasFailure()) FAIL() << "after a cut at byte " << length;
    before.DeleteAll();
  }
  SetCrashSaveHook(crashSave);
  EXPECT_GT(refused, 100);
  EXPECT_GT(loaded, 0);
}

namespace {

// A chain molecule in the global approximation, its x fixed by the user.
std::unique_ptr<Crystal> MakeApproximatedCrystal() {
  std::unique_ptr<Crystal> crystal = fixture::MakeMoleculeCrystal(7);
  crystal->SetName("approximated");
  ZScatterer& molecule = dynamic_cast<ZScatterer&>(crystal->GetScatterer(0));
  Quietly([&] { molecule.SetUseGlobalScatteringPower(true); });
  molecule.GetPar(0).SetIsFixed(true);
  return crystal;
}

ZScatterer& FirstMolecule(Crystal& crystal) { return dynamic_cast<ZScatterer&>(crystal.GetScatterer(0)); }

}  // namespace

// In the global approximation a molecule has parameters for its position and
// occupancy only, yet its orientation and Z-matrix define its averaged
// scattering: all are saved, and the molecule loads in the approximation again.
TEST(DocumentRoundTrip, AMoleculeInTheGlobalApproximationLoadsInItWithItsValues) {
  std::unique_ptr<Crystal> crystal = MakeApproximatedCrystal();
  ZScatterer& molecule = FirstMolecule(*crystal);
  Quietly([] { SaveEnvironmentXML("global.xml"); });
  const std::string first = ReadFileText("global.xml");
  EXPECT_NE(first.find("<ZScatterer Name=\"Chain\" UseGlobalScatteringPower=\"1\">"), std::string::npos) << first;

  const LoadedObjects before;
  Quietly([] { LoadEnvironmentXML("global.xml"); });
  ASSERT_EQ(gCrystalRegistry->GetNb(), before.crystals + 1);
  ZScatterer& loaded = FirstMolecule(gCrystalRegistry->GetObj(before.crystals));
  EXPECT_TRUE(loaded.IsUsingGlobalScatteringPower());
  EXPECT_EQ(loaded.GetNbComponent(), 1);
  ASSERT_EQ(loaded.GetNbPar(), 4);
  for (long i = 0; i < 4; ++i) {
    SCOPED_TRACE(molecule.GetPar(i).GetName());
    EXPECT_EQ(loaded.GetPar(i).GetName(), molecule.GetPar(i).GetName());
    EXPECT_EQ(loaded.GetPar(i).GetValue(), molecule.GetPar(i).GetValue());
    EXPECT_EQ(loaded.GetPar(i).IsFixed(), molecule.GetPar(i).IsFixed());
  }
  EXPECT_NEAR(loaded.GetPhi(), molecule.GetPhi(), 1e-6);
  EXPECT_NEAR(loaded.GetChi(), molecule.GetChi(), 1e-6);
  EXPECT_NEAR(loaded.GetPsi(), molecule.GetPsi(), 1e-6);
  ASSERT_EQ(loaded.GetNbZAtom(), molecule.GetNbZAtom());
  for (long i = 0; i < molecule.GetNbZAtom(); ++i) {
    SCOPED_TRACE(molecule.GetZAtom(i).GetName());
    EXPECT_NEAR(loaded.GetZBondLength(i), molecule.GetZBondLength(i), 1e-6);
    EXPECT_NEAR(loaded.GetZAngle(i), molecule.GetZAngle(i), 1e-6);
    EXPECT_NEAR(loaded.GetZDihedralAngle(i), molecule.GetZDihedralAngle(i), 1e-6);
  }

  // Saved again, the copy writes what the original wrote.
  Quietly([] { SaveEnvironmentXML("again.xml"); });
  const std::string again = WithoutDate(ReadFileText("again.xml"));
  const std::vector<std::string> elements = TopLevelElements(again.substr(0, again.rfind("</Quillmar>")));
  ASSERT_GE(elements.size(), 2u);
  EXPECT_EQ(FirstDifference(elements[elements.size() - 1], elements[elements.size() - 2]), "");

  // Out of the approximation both have the same atoms at the same places.
  Quietly([&] {
    molecule.SetUseGlobalScatteringPower(false);
    loaded.SetUseGlobalScatteringPower(false);
  });
  const std::vector<fixture::Point> expected = fixture::Coordinates(molecule), found = fixture::Coordinates(loaded);
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_LT(fixture::Distance(found[i], expected[i]), 1e-4) << i;
  before.DeleteAll();
}

// The crash save of an error raised while such a molecule exists writes it
// whole, and leaves no temporary file beside its document.
TEST(DocumentRoundTrip, TheCrashSaveWritesAMoleculeInTheGlobalApproximation) {
  const std::filesystem::path folder = std::filesystem::current_path() / "crash of an approximated molecule";
  std::filesystem::create_directory(folder);
  std::filesystem::current_path(folder);
  std::unique_ptr<Crystal> crystal = MakeApproximatedCrystal();
  testing::internal::CaptureStdout();
  QuillmarException("abc");
  const std::string out = testing::internal::GetCapturedStdout();
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(".")) files.push_back(entry.path().filename().string());
  ASSERT_EQ(files.size(), 1u) << out;
  EXPECT_TRUE(std::regex_match(files[0], std::regex(R"(Quillmar\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.xml)"))) << files[0];
  EXPECT_EQ(out.find("Sorry"), std::string::npos) << out;
  const LoadedObjects before;
  Quietly([&] { LoadEnvironmentXML(files[0]); });
  ASSERT_EQ(gCrystalRegistry->GetNb(), before.crystals + 1);
  EXPECT_TRUE(FirstMolecule(gCrystalRegistry->GetObj(before.crystals)).IsUsingGlobalScatteringPower());
  before.DeleteAll();
  std::filesystem::current_path(folder.parent_path());
}

// The crash save writes the objects in whatever state the error left them,
// some without parameters they normally have: every writer leaves out what
// its object lacks, and a Z-matrix molecule still writes its orientation and
// Z-matrix, which define it.
TEST(DocumentRoundTrip, EveryWriterLeavesOutTheParametersItsObjectLacks) {
  Document document;
  long nbMadeParameter = 0;
  for (long i = 0; i < document.crystal->GetScattererCount(); ++i)
    if (const auto* molecule = dynamic_cast<const ZScatterer*>(&document.crystal->GetScatterer(i)))
      nbMadeParameter += 3 + 4 * molecule->GetNbZAtom();
  ASSERT_GT(nbMadeParameter, 3);
  for (long i = 0; i < gRefinableObjRegistry->GetNb(); ++i) gRefinableObjRegistry->GetObj(i).ResetParList();
  std::string out;
  testsupport::WithStandardOutputCaptured([] { SaveEnvironmentXML("bare.xml"); }, &out);
  EXPECT_EQ(out.find("Cannot find parameter"), std::string::npos) << out;
  const std::string text = ReadFileText("bare.xml");
  EXPECT_EQ(static_cast<long>(TopLevelElements(WithoutDate(text)).size()), 4);
  long nbPar = 0;
  for (std::size_t at = text.find("<Par "); at != std::string::npos; at = text.find("<Par ", at + 1)) ++nbPar;
  EXPECT_EQ(nbPar, nbMadeParameter);
  EXPECT_NE(text.find("Name=\"Phi\">"), std::string::npos);
  EXPECT_EQ(text.find("Name=\"Wavelength\">"), std::string::npos);
}

// A worked example's solution as a user keeps it: saved after a run of the
// optimiser, it loads into an empty process with the agreement the run ended
// with, and from then on saves word for word.
TEST(DocumentRoundTrip, ASolutionSavedAfterARunReloadsWithTheRunsAgreement) {
  float runRwp = 0;
  {
    std::unique_ptr<Crystal> crystal = pbso4::MakeCrystal();
    powder_example::PowderModel model(*crystal, "PbSO4 pattern");
    MonteCarloObj optimizer("PbSO4 powder solution");
    Quietly([&] {
      model.pattern->SetWavelength("Cu", 0.5f);
      model.pattern->SetPowderPatternPar(10 * kDegree, 0.05f * kDegree, 1200);
      model.SetBackground({{10, 300}, {40, 200}, {70, 150}});
      powder_example::SetProfile(*model.phase, {2e-6f, -1e-6f, 3e-6f, 0.5f, 0});
      model.pattern->Prepare();
      CrystVector<float> observed(model.pattern->GetPowderPatternCalc());
      model.pattern->SetPowderPatternObs(observed);
      optimizer.AddRefinableObj(*crystal);
      optimizer.AddCostFunction(*model.pattern, 1, 1.0f);
      QuillmarSeedRandomForRepeatableRun(5);
      crystal->RandomizeConfiguration();
      long nbTrial = 3000;
      optimizer.Optimize(nbTrial, false, 0);
      runRwp = model.Rwp();
      SaveEnvironmentXML("solution.xml");
    });
    ASSERT_GT(runRwp, 0);
  }
  const LoadedObjects none;
  ASSERT_EQ(none.patterns, 0);
  Quietly([] { LoadEnvironmentXML("solution.xml"); });
  ASSERT_EQ(gPowderPatternRegistry->GetNb(), 1);
  EXPECT_NEAR(Cost(gPowderPatternRegistry->GetObj(0), 1), runRwp, 1e-6 * runRwp);
  Quietly([] { SaveEnvironmentXML("reloaded.xml"); });
  none.DeleteAll();
  Quietly([] { LoadEnvironmentXML("reloaded.xml"); });
  Quietly([] { SaveEnvironmentXML("again.xml"); });
  EXPECT_EQ(FirstDifference(WithoutDate(ReadFileText("again.xml")), WithoutDate(ReadFileText("reloaded.xml"))), "");
  none.DeleteAll();
}
