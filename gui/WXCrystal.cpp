/*
 * Builds the window of a crystal and turns menu choices and space group edits into changes of the
 * model. The constructor creates the cell fields, the space group field and the two registry
 * windows, then sets mIsBuilt, which keeps pulls and pushes away from members that do not exist
 * yet. A pull also rebuilds the 3-D display list; a push hands the group, title and cell fields to
 * the controls. Menu handlers run inside RunGuarded, and most commit the pending field edit first,
 * so that they work on what the user last typed.
 */
#include "gui/WXCrystal.h"

#include <wx/filedlg.h>

#include <fstream>
#include <iostream>
#include <locale>
#include <optional>
#include <vector>

#include "crystal/Atom.h"
#include "crystal/ScatteringPowerAtom.h"
#include "crystal/ZPolyhedron.h"
#include "crystal/ZScatterer.h"
#include "gui/ChooseFromRegistry.h"
#include "gui/CrystalDialogs.h"
#include "gui/HandlerGuard.h"

namespace Quillmar {

namespace {

// The names the crystal gives its cell parameters.
const char* const kCellParNames[6] = {"a", "b", "c", "alpha", "beta", "gamma"};

struct PolyhedronMenuItem {
  int menuId;
  long type;
};
constexpr PolyhedronMenuItem kPolyhedronMenu[] = {
    {ID_CRYSTAL_MENU_SCATT_ADDTETRAHEDRON, TETRAHEDRON},
    {ID_CRYSTAL_MENU_SCATT_ADDOCTAHEDRON, OCTAHEDRON},
    {ID_CRYSTAL_MENU_SCATT_ADDTRIANGLE, TRIANGLE_PLANE},
    {ID_CRYSTAL_MENU_SCATT_ADDSQUAREPLANE, SQUARE_PLANE},
    {ID_CRYSTAL_MENU_SCATT_ADDCUBE, CUBE},
    {ID_CRYSTAL_MENU_SCATT_ADDANTIPRISMTETRAGONAL, ANTIPRISM_TETRAGONAL},
    {ID_CRYSTAL_MENU_SCATT_ADDPRISMTRIGONAL, PRISM_TRIGONAL},
    {ID_CRYSTAL_MENU_SCATT_ADDICOSAHEDRON, ICOSAHEDRON},
};

}  // namespace

// Callers take any negative result to mean that the id builds no polyhedron, so the type constants
// in the table must not be negative.
long PolyhedronTypeOfMenu(int menuId) {
  for (const PolyhedronMenuItem& item : kPolyhedronMenu)
    if (item.menuId == menuId) return item.type;
  return -1;
}

WXCrystal::WXCrystal(wxWindow* parent, Crystal* crystal)
    : WXRefinableObj(parent, crystal),
      mpCrystal(crystal),
      mpDisplayList(std::make_unique<CrystalDisplayList>(*crystal)) {
  mpWXTitle->SetForegroundColour(wxColour(255, 0, 0));
  BuildMenus();

  mpCellSizer = new wxBoxSizer(wxHORIZONTAL);
  mpSizer->Add(mpCellSizer, 0);
  mpCellRow = std::make_unique<ParFieldRow>(*this, *mpCellSizer, mList);
  const char* labels[6] = {"a:", "b:", "c:", "alpha:", "beta:", "gamma:"};
  // The lambda captures i by value, so the fourth field goes on looking for "alpha" after the loop
  // has ended. It searches anew at each call instead of keeping a pointer, and gives null when no
  // unit cell parameter has that name or when DestroyFromModel has cleared mpCrystal.
  for (int i = 0; i < 6; ++i) {
    // Found by name among the crystal's cell parameters.
    mpCellRow->Add(labels[i], [this, i]() -> RefinablePar* {
      if (mpCrystal == nullptr) return nullptr;
      for (long p = 0; p < mpCrystal->GetNbPar(); ++p) {
        RefinablePar& par = mpCrystal->GetPar(p);
        if (par.GetType()->IsDescendantFromOrSameAs(gpRefParTypeUnitCell) && par.GetName() == kCellParNames[i])
          return &par;
      }
      return nullptr;
    });
  }

  mpFieldSpacegroup = new WXFieldName(this, "SpaceGroup:", this, ID_CRYSTAL_SPACEGROUP, 50);
  AddChildToColumn(mpFieldSpacegroup);

  // The cast gives null when the registry does not return an object window; the weak reference
  // then stays empty and nothing is added to the column. The same holds for the scatterers below.
  mpScattPowRegistryWindow = dynamic_cast<WXCrystObjBasic*>(mpCrystal->GetScatteringPowerRegistry().WXCreate(this));
  if (mpScattPowRegistryWindow) AddChildToColumn(mpScattPowRegistryWindow.get());
  mpScattererRegistryWindow = dynamic_cast<WXCrystObjBasic*>(mpCrystal->GetScattererRegistry().WXCreate(this));
  if (mpScattererRegistryWindow) AddChildToColumn(mpScattererRegistryWindow.get());

  // Set only now that the fields used by the pull and the push exist; the first pull below depends
  // on it to fill the display list.
  mIsBuilt = true;
  // The qualified name makes this a plain call, not a virtual one: a subclass's override could not
  // run from this constructor anyway.
  WXCrystal::PullFromModel();
  Layout();
}

WXCrystal::~WXCrystal() = default;

void WXCrystal::DestroyFromModel() {
  // The view goes first: it must not draw a crystal that is being destroyed.
  mpDisplayList->CloseView();
  // Cleared before the base class takes the window down, because the pull, the push and the cell
  // lookups test this pointer and leave the crystal alone once it is null.
  mpCrystal = nullptr;
  WXRefinableObj::DestroyFromModel();
}

// Items and handlers meet only through their ids, so a new item needs both an append and a
// binding. The fix, unfix and randomize items carry ID_REFOBJ ids, which are not bound in this
// method.
void WXCrystal::BuildMenus() {
  WXCrystMenuBar& bar = *mpMenuBar;
  bar.AppendMenu("File", ID_CRYSTAL_MENU_FILE);
  bar.AppendMenuItem(ID_CRYSTAL_MENU_FILE, ID_CRYSTAL_MENU_SAVETEXT, "Save as text");
  bar.AppendMenu("Parameters", ID_CRYSTAL_MENU_PAR);
  bar.AppendMenuItem(ID_CRYSTAL_MENU_PAR, ID_CRYSTAL_MENU_PAR_ADDANTIBUMP, "Add Antibump distance");
  bar.AppendMenuItem(ID_CRYSTAL_MENU_PAR, ID_REFOBJ_MENU_PAR_FIXALL, "Fix all");
  bar.AppendMenuItem(ID_CRYSTAL_MENU_PAR, ID_REFOBJ_MENU_PAR_UNFIXALL, "Unfix all");
  bar.AppendMenuItem(ID_CRYSTAL_MENU_PAR, ID_REFOBJ_MENU_PAR_RANDOMIZE, "Randomize Configuration");
  bar.AppendMenu("Scatterers", ID_CRYSTAL_MENU_SCATT);
  bar.AppendMenuItem(ID_CRYSTAL_MENU_SCATT, ID_CRYSTAL_MENU_SCATT_ADDSCATTPOWATOM, "Add Atomic Scattering Power");
  bar.AppendMenuItem(ID_CRYSTAL_MENU_SCATT, ID_CRYSTAL_MENU_SCATT_REMOVESCATTPOW, "Remove Scattering Power");
  bar.AppendMenuItem(ID_CRYSTAL_MENU_SCATT, ID_CRYSTAL_MENU_SCATT_ADDATOM, "Add Atom");
  bar.AppendMenuItem(ID_CRYSTAL_MENU_SCATT, ID_CRYSTAL_MENU_SCATT_ADDZSCATTERER, "Add Z-Matrix Scatterer");
  bar.AppendMenuItem(ID_CRYSTAL_MENU_SCATT, ID_CRYSTAL_MENU_SCATT_ADDTETRAHEDRON, "Add Tetrahedron");
  bar.AppendMenuItem(ID_CRYSTAL_MENU_SCATT, ID_CRYSTAL_MENU_SCATT_ADDOCTAHEDRON, "Add Octahedron");
  bar.AppendMenuItem(ID_CRYSTAL_MENU_SCATT, ID_CRYSTAL_MENU_SCATT_ADDTRIANGLE, "Add Triangle Plane");
  bar.AppendMenuItem(ID_CRYSTAL_MENU_SCATT, ID_CRYSTAL_MENU_SCATT_ADDSQUAREPLANE, "Add Square Plane");
  bar.AppendMenuItem(ID_CRYSTAL_MENU_SCATT, ID_CRYSTAL_MENU_SCATT_ADDCUBE, "Add Cube");
  bar.AppendMenuItem(ID_CRYSTAL_MENU_SCATT, ID_CRYSTAL_MENU_SCATT_ADDANTIPRISMTETRAGONAL, "Add Antiprism Tetragonal");
  bar.AppendMenuItem(ID_CRYSTAL_MENU_SCATT, ID_CRYSTAL_MENU_SCATT_ADDPRISMTRIGONAL, "Add Prism Trigonal");
  bar.AppendMenuItem(ID_CRYSTAL_MENU_SCATT, ID_CRYSTAL_MENU_SCATT_ADDICOSAHEDRON, "Add Icosahedron");
  bar.AppendMenuItem(ID_CRYSTAL_MENU_SCATT, ID_CRYSTAL_MENU_SCATT_REMOVESCATTERER, "Remove Scatterer");
  bar.AppendMenuItem(ID_CRYSTAL_MENU_SCATT, ID_CRYSTAL_MENU_SCATT_DUPLICSCATTERER, "Duplicate Scatterer");
  bar.AppendMenu("Display", ID_CRYSTAL_MENU_DISPLAY);
  bar.AppendMenuItem(ID_CRYSTAL_MENU_DISPLAY, ID_CRYSTAL_MENU_DISPLAY_3DVIEW, "3D Display");

  Bind(wxEVT_MENU, &WXCrystal::OnMenuSaveText, this, ID_CRYSTAL_MENU_SAVETEXT);
  Bind(wxEVT_MENU, &WXCrystal::OnMenuAddAntibumpDistance, this, ID_CRYSTAL_MENU_PAR_ADDANTIBUMP);
  Bind(wxEVT_MENU, &WXCrystal::OnMenuAddScatteringPowerAtom, this, ID_CRYSTAL_MENU_SCATT_ADDSCATTPOWATOM);
  Bind(wxEVT_MENU, &WXCrystal::OnMenuRemoveScatteringPower, this, ID_CRYSTAL_MENU_SCATT_REMOVESCATTPOW);
  // One handler serves the whole id range 46 to 55: the atom, the Z-matrix scatterer and the eight
  // polyhedra. A further polyhedron needs an id inside the bound range and a row in
  // kPolyhedronMenu, or MakeScatterer returns null for it.
  Bind(wxEVT_MENU, &WXCrystal::OnMenuAddScatterer, this, ID_CRYSTAL_MENU_SCATT_ADDATOM,
       ID_CRYSTAL_MENU_SCATT_ADDICOSAHEDRON);
  Bind(wxEVT_MENU, &WXCrystal::OnMenuRemoveScatterer, this, ID_CRYSTAL_MENU_SCATT_REMOVESCATTERER);
  Bind(wxEVT_MENU, &WXCrystal::OnMenuDuplicateScatterer, this, ID_CRYSTAL_MENU_SCATT_DUPLICSCATTERER);
  Bind(wxEVT_MENU, &WXCrystal::OnMenu3DDisplay, this, ID_CRYSTAL_MENU_DISPLAY_3DVIEW);
}

// ---- Refresh ----------------------------------------------------------------

void WXCrystal::PullFromModel() {
  WXRefinableObj::PullFromModel();
  // During construction and after DestroyFromModel only the base part of the pull takes place.
  if (mIsBuilt && mpCrystal != nullptr) mpDisplayList->RebuildWithViewLimits();
}

// The space group text is set before the base push, so that the push of the child windows can show
// it. When the cell row's refresh returns true, the layout is queued with CallAfter and so runs
// once this push, base part included, has finished.
void WXCrystal::PushToControls() {
  if (mIsBuilt && mpCrystal != nullptr) {
    mpFieldSpacegroup->SetValue(mpCrystal->GetSpaceGroup().GetName());
    mpDisplayList->SetViewTitle(mpCrystal->GetName());
    // The group decides which cell parameters are used, hence shown.
    if (mpCellRow->Refresh()) CallAfter([this] { Layout(); });
  }
  WXRefinableObj::PushToControls();
}

// The base class sees the id first, so its own fields keep their handling; only an id it declines
// is compared with the space group field.
bool WXCrystal::NameEdited(int fieldId) {
  if (WXRefinableObj::NameEdited(fieldId)) return true;
  if (fieldId != ID_CRYSTAL_SPACEGROUP) return false;
  ChangeSpaceGroup();
  return true;
}

// Initialises the crystal again with its present six cell values and name, changing only the
// symbol. The old symbol is read before Init so that the field can be restored if the new one is
// refused.
void WXCrystal::ChangeSpaceGroup() {
  if (mpCrystal == nullptr) return;
  const std::string symbol = mpFieldSpacegroup->GetValue();
  const std::string oldSymbol = mpCrystal->GetSpaceGroup().GetName();
  try {
    mpCrystal->Init(mpCrystal->LatticePar(0), mpCrystal->LatticePar(1), mpCrystal->LatticePar(2),
                    mpCrystal->LatticePar(3), mpCrystal->LatticePar(4), mpCrystal->LatticePar(5), symbol,
                    mpCrystal->GetName());
  } catch (...) {
    // The field goes back to the group the crystal kept.
    mpFieldSpacegroup->SetValue(oldSymbol);
    mpFieldSpacegroup->PushToControls();
    // Passed on so that the caller learns of the failure; the constraints, pull and layout below
    // are skipped.
    throw;
  }
  // Lattice constraints depend on the group: a cubic one, for example, needs a = b = c, which the
  // values kept from the old group may not meet. They are applied before the pull so that the
  // caches receive the constrained values.
  mpCrystal->ConstrainLatticePar();
  PullFromModel();
  // The result can be ignored here, since the layout follows in either case.
  mpCellRow->Refresh();
  Layout();
}

// ---- Menus --------------------------------------------------------------------

void WXCrystal::OnMenuSaveText(wxCommandEvent&) {
  RunGuarded(this, [this] {
    CommitPendingEdit();
    wxFileDialog dialog(this, "Choose a file", "", "", "*.txt", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    std::ofstream out(dialog.GetPath().fn_str());
    if (!out) return;
    // The classic locale writes a dot as the decimal separator and no digit grouping, whatever
    // global locale the program runs under.
    out.imbue(std::locale::classic());
    mpCrystal->WriteText(out);
    mpCrystal->PrintMinimalDistances(0.05f, out);
  });
}

// Asks for two powers and a distance, and changes the antibump table only when all three are
// given. Nothing prevents picking the same power twice, which sets the distance between atoms of
// one type.
void WXCrystal::OnMenuAddAntibumpDistance(wxCommandEvent&) {
  RunGuarded(this, [this] {
    CommitPendingEdit();
    int choice = 0;
    ObjRegistry<ScatteringPower>& powers = mpCrystal->GetScatteringPowerRegistry();
    const ScatteringPower* first = ChooseFromRegistry(powers, this, "Atom type (ScatteringPower) #1", choice);
    if (first == nullptr) return;
    const ScatteringPower* second = ChooseFromRegistry(powers, this, "Atom type (ScatteringPower) #2", choice);
    if (second == nullptr) return;
    const std::optional<float> distance =
        AskNumber(this, "Antibump Distance", "Enter antibmup distance (<bond length) (Angstroems)", "1.2");
    if (!distance) return;
    mpCrystal->SetBumpDistance(*first, *second, *distance);
  });
}

// Asks nothing: the power starts as hydrogen under a placeholder name, to be edited afterwards.
void WXCrystal::OnMenuAddScatteringPowerAtom(wxCommandEvent&) {
  RunGuarded(this, [this] {
    mpCrystal->AddScatteringPower(new ScatteringPowerAtom("Change me", "H", 1.0f));
    Layout();
  });
}

void WXCrystal::OnMenuRemoveScatteringPower(wxCommandEvent&) {
  RunGuarded(this, [this] {
    CommitPendingEdit();
    int choice = 0;
    ScatteringPower* power =
        ChooseFromRegistry(mpCrystal->GetScatteringPowerRegistry(), this, "Choose Scattering Power to remove:", choice);
    if (power == nullptr) return;
    // Removing a power still in use would leave its users pointing at nothing.
    const std::vector<std::string> users = ScatteringPowerUsers(*mpCrystal, *power);
    // The users are listed one per line in the message, and the return comes before the crystal is
    // touched, so a power in use stays where it is.
    if (!users.empty()) {
      std::string list;
      for (const std::string& user : users) list += "\n  " + user;
      ShowWhooops(this, "The scattering power " + power->GetName() + " is still used by:" + list +
                            "\nChange or remove them first.");
      return;
    }
    mpCrystal->RemoveScatteringPower(power);
    mpCrystal->XMLOutput(std::cout, 0);
    Layout();
  });
}

void WXCrystal::OnMenuAddScatterer(wxCommandEvent& event) {
  // Read here so that the lambda captures a plain number and does not need the event.
  const int menuId = event.GetId();
  RunGuarded(this, [this, menuId] {
    CommitPendingEdit();
    Scatterer* scatterer = MakeScatterer(menuId);
    // Null covers a cancelled question, an unsuitable choice and an unknown id alike; in each case
    // nothing is added.
    if (scatterer == nullptr) return;
    mpCrystal->AddScatterer(scatterer);
    // Pulled explicitly so that the display list is rebuilt with the new scatterer in it.
    PullFromModel();
    Layout();
  });
}

// Returns a new scatterer that is not yet in the crystal, or null; adding it is left to the
// caller.
Scatterer* WXCrystal::MakeScatterer(int menuId) {
  if (menuId == ID_CRYSTAL_MENU_SCATT_ADDATOM) {
    int choice = 0;
    ScatteringPower* power = ChooseFromRegistry(mpCrystal->GetScatteringPowerRegistry(), this,
                                                "Choose an atom type (ScatteringPower):", choice);
    // A dynamic_cast of null is null, so the single test below covers both no choice and a power
    // that is not atomic.
    auto* atomic = dynamic_cast<ScatteringPowerAtom*>(power);
    if (atomic == nullptr) return nullptr;
    return new Atom(0, 0, 0, "Change Me!", atomic);  // occupancy 1
  }
  if (menuId == ID_CRYSTAL_MENU_SCATT_ADDZSCATTERER) return new ZScatterer("Change Me!", *mpCrystal, 0, 0, 0, 0, 0, 0);
  const long type = PolyhedronTypeOfMenu(menuId);
  if (type < 0) return nullptr;
  return MakePolyhedron(type);
}

// All questions are asked and checked before anything is allocated, so every early return leaves
// nothing to undo. The type must be one of the constants in kPolyhedronMenu, as found by
// PolyhedronTypeOfMenu.
Scatterer* WXCrystal::MakePolyhedron(long type) {
  int choice = 0;
  ObjRegistry<ScatteringPower>& powers = mpCrystal->GetScatteringPowerRegistry();
  ScatteringPower* central = ChooseFromRegistry(powers, this, "Central atom type (ScatteringPower):", choice);
  if (central == nullptr) return nullptr;
  ScatteringPower* corner = ChooseFromRegistry(powers, this, "Corner atom type (ScatteringPower):", choice);
  if (corner == nullptr) return nullptr;
  // A polyhedron is built of atoms: a power of another kind has no element
  // to place at the centre or the corners.
  auto* centralAtom = dynamic_cast<ScatteringPowerAtom*>(central);
  auto* cornerAtom = dynamic_cast<ScatteringPowerAtom*>(corner);
  if (centralAtom == nullptr || cornerAtom == nullptr) {
    ShowWhooops(this, "The central and corner atom types must be atomic scattering powers");
    return nullptr;
  }
  const std::optional<float> bondLength = AskNumber(this, "Bond length", "Enter bond length (Angstroems)", "1");
  if (!bondLength) return nullptr;
  // The negated comparison refuses NaN as well as 0 and negative lengths; a test for <= 0 would
  // let NaN through.
  if (!(*bondLength > 0)) {
    ShowWhooops(this, "Bond length must be > 0 !");
    return nullptr;
  }
  return new ZPolyhedron(type, *mpCrystal, 0, 0, 0, "Change Me!", centralAtom, cornerAtom, *bondLength, 1.0f, 0, 0, 0);
}

void WXCrystal::OnMenuRemoveScatterer(wxCommandEvent&) {
  RunGuarded(this, [this] {
    CommitPendingEdit();
    int choice = 0;
    Scatterer* scatterer =
        ChooseFromRegistry(mpCrystal->GetScattererRegistry(), this, "Select the Scatterer to remove:", choice);
    if (scatterer == nullptr) return;
    mpCrystal->RemoveScatterer(scatterer);
    Layout();
  });
}

void WXCrystal::OnMenuDuplicateScatterer(wxCommandEvent&) {
  RunGuarded(this, [this] {
    CommitPendingEdit();
    int choice = 0;
    Scatterer* scatterer =
        ChooseFromRegistry(mpCrystal->GetScattererRegistry(), this, "Select the Scatterer to duplicate:", choice);
    if (scatterer == nullptr) return;
    Scatterer* copy = scatterer->CreateCopy();
    // Renamed before it is added, so it enters the crystal under its final name. "Zn1" becomes
    // "Zn1(copy)", and duplicating that gives "Zn1(copy)(copy)".
    copy->SetName(scatterer->GetName() + "(copy)");
    mpCrystal->AddScatterer(copy);
    Layout();
  });
}

void WXCrystal::OnMenu3DDisplay(wxCommandEvent&) {
  RunGuarded(this, [this] {
    if (mpCrystal == nullptr) return;
    // The list is filled here only when OpenView returns true, and with default limits; later
    // pulls rebuild it through RebuildWithViewLimits.
    if (mpDisplayList->OpenView(this, mpCrystal->GetName())) mpDisplayList->Rebuild(false, DisplayLimits());
  });
}

}  // namespace Quillmar
