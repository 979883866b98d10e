/*
 * Shows a crystal's scatterers as editable windows: a single atom, or a Z-matrix molecule with one
 * row per Z-atom. Numeric fields are tied to finder functions instead of fixed parameters, because
 * the model can rebuild its parameters. RefreshFields therefore has to run before values are
 * pulled, and the layout comes last. Menu and button handlers run inside RunGuarded, ask their
 * questions first and change the model only once they have the answers. A window whose model
 * object has gone finds a null object or pointer, and its handlers then do nothing.
 */
#include "gui/WXScatterer.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <cstdio>
#include <fstream>
#include <locale>
#include <optional>
#include <sstream>

#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"
#include "gui/ChooseFromRegistry.h"
#include "gui/CrystalDialogs.h"
#include "gui/HandlerGuard.h"
#include "refinable/QuillmarException.h"

namespace Quillmar {

namespace {

// Users type degrees while the angle values handed to the molecule are scaled by this factor, so
// 180 becomes about 3.14159.
constexpr float kDegreesToRadians = 0.017453292519943295f;

// The first parameter of the object of exactly this type: a scatterer's x, y,
// z and its own occupancy come before those of its parts.
ParFieldRow::Finder ParOfType(const WXRefinableObj& window, const RefParType* type) {
  // The search is repeated at each call, so a parameter rebuilt by the model is found again and a
  // dropped one gives null. The window is captured by reference, so the finder must not outlive
  // it.
  return [&window, type]() -> RefinablePar* {
    RefinableObj* object = window.GetObject();
    if (object == nullptr) return nullptr;
    // Types are compared by address and the first match wins, which is what keeps a part's own
    // parameter of the same type from being taken.
    for (long i = 0; i < object->GetNbPar(); ++i)
      if (object->GetPar(i).GetType() == type) return &object->GetPar(i);
    return nullptr;
  };
}

// The Z-atom's name, edited in place (a Z-atom keeps it behind SetName).
class ZAtomNameField : public WXFieldText {
 public:
  // The base starts with an empty text; the pull then fetches the name and the push shows it. The
  // pull is named with its class because virtual dispatch is of no use inside a constructor.
  ZAtomNameField(wxWindow* parent, ZAtom& atom) : WXFieldText(parent, "", ID_ZATOM_NAME, 80, true), mAtom(atom) {
    ZAtomNameField::PullFromModel();
    PushToControls();
    Layout();
  }
  // The cached text changes under mCacheMutex, and the UI flag is raised only when the name really
  // differs. An equal name leaves the old value and the flag as they were.
  void PullFromModel() override {
    std::lock_guard lock(mCacheMutex);
    if (mAtom.GetName() == mValue) return;
    mValueOld = mValue;
    mValue = mAtom.GetName();
    mNeedUpdateUI = true;
  }
  void CommitInput() override { mAtom.SetName(TakeControlText()); }

 private:
  // Held by reference and not owned: the atom must be alive whenever this field pulls or commits.
  ZAtom& mAtom;
};

const std::string& PowerNameOrDummy(const ScatteringPower* power) {
  // Static because the function returns a reference: a local string would be gone by the time the
  // caller read it.
  static const std::string dummy = "Dummy";
  return power == nullptr ? dummy : power->GetName();
}

}  // namespace

// ---- WXScatterer ----------------------------------------------------------------

WXScatterer::WXScatterer(wxWindow* parent, Scatterer* scatterer)
    : WXRefinableObj(parent, scatterer) {
  mpWXTitle->SetForegroundColour(wxColour(0, 100, 0));
  scatterer->Print();
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  mpSizer->Add(row, 0);
  // Only the finders are given here, one per field, in the order in which the fields are to
  // appear.
  mpPositionRow = std::make_unique<ParFieldRow>(*this, *row, mList);
  mpPositionRow->Add("x:", ParOfType(*this, gpRefParTypeScattTranslX));
  mpPositionRow->Add("y:", ParOfType(*this, gpRefParTypeScattTranslY));
  mpPositionRow->Add("z:", ParOfType(*this, gpRefParTypeScattTranslZ));
  mpPositionRow->Add("Occup:", ParOfType(*this, gpRefParTypeScattOccup));
  WXRefinableObj::PullFromModel();
  Layout();
}

// The null test comes first, so the row is not refreshed once the object has gone; the answer is
// then false, meaning nothing to lay out.
bool WXScatterer::RefreshFields() { return GetObject() != nullptr && mpPositionRow->Refresh(); }

void WXScatterer::PushToControls() {
  // Still false while the constructors run. RefreshFields is virtual and a derived version reads
  // rows, such as mpOrientationRow, that may not exist yet.
  if (IsBuilt())
    mFieldRefresh.Ask(*this, [this] {
      // The refresh is handed to mFieldRefresh as a task instead of being done in the push itself.
      // It tests the object again through RefreshFields, since the object may have gone in the
      // meantime, and lays out only if the fields changed.
      RunGuarded(this, [this] {
        if (RefreshFields()) Layout();
      });
    });
  WXRefinableObj::PushToControls();
}

// ---- WXAtom ------------------------------------------------------------------------

WXAtom::WXAtom(wxWindow* parent, Atom* atom) : WXScatterer(parent, atom), mpAtom(atom) {
  mpFieldScattPower = new WXFieldChoice(this, ID_ATOM_SCATTPOW, "Scattering Power:", 80);
  AddChildToColumn(mpFieldScattPower);
  // The chooser's button event carries the field's id and travels up to this window, so the id
  // given to the field and the one bound here must agree.
  Bind(wxEVT_BUTTON, &WXAtom::OnChangeScattPow, this, ID_ATOM_SCATTPOW);
  // Must follow the creation of mpFieldScattPower, which PushToControls dereferences as soon as
  // IsBuilt is true.
  SetBuilt();
  WXRefinableObj::PullFromModel();
  Layout();
}

void WXAtom::PushToControls() {
  // A dummy atom (no power) shows "Dummy", as a dummy Z-atom does.
  if (IsBuilt() && GetObject() != nullptr) mpFieldScattPower->SetValue(PowerNameOrDummy(mpAtom->GetScatteringPower()));
  WXScatterer::PushToControls();
}

// Replaces the atom's power by running Init again with the current position, name and occupancy,
// so that only the power differs. An atom outside a crystal has no registry to choose from and is
// left alone.
void WXAtom::OnChangeScattPow(wxCommandEvent&) {
  RunGuarded(this, [this] {
    if (GetObject() == nullptr || mpAtom->GetCrystal() == nullptr) return;
    int choice = 0;
    ScatteringPower* chosen = ChooseFromRegistry(mpAtom->GetCrystal()->GetScatteringPowerRegistry(), this,
                                                 "Choose a new Scattering Power", choice);
    // One test covers two cases: the cast gives null both when nothing was chosen and when the
    // chosen power is not a ScatteringPowerAtom.
    auto* power = dynamic_cast<ScatteringPowerAtom*>(chosen);
    if (power == nullptr) return;
    // Init rebuilds the atom's parameters, and with them their fields.
    mpAtom->Init(mpAtom->GetX(), mpAtom->GetY(), mpAtom->GetZ(), mpAtom->GetName(), power, mpAtom->GetOccupancy());
    // Called directly, not through the queued refresh, so that the fields already belong to the
    // new parameters when the values are pulled.
    RefreshFields();
    PullFromModel();
    Layout();
  });
}

// ---- WXZScatterer -------------------------------------------------------------------

WXZScatterer::WXZScatterer(wxWindow* parent, ZScatterer* scatterer)
    : WXScatterer(parent, scatterer), mpZScatterer(scatterer) {
  BuildMenus();
  scatterer->Print();
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  mpSizer->Add(row, 0);
  mpOrientationRow = std::make_unique<ParFieldRow>(*this, *row, mList);
  // Turns a getter of the molecule into a finder. The getter runs at each lookup, behind a null
  // test, so no parameter address is kept between refreshes.
  const auto angle = [this](RefinablePar* (ZScatterer::*get)()) -> ParFieldRow::Finder {
    return [this, get]() -> RefinablePar* { return GetObject() == nullptr ? nullptr : (mpZScatterer->*get)(); };
  };
  mpOrientationRow->Add("Phi:", angle(&ZScatterer::GetPhiPar));
  mpOrientationRow->Add("Chi:", angle(&ZScatterer::GetChiPar));
  mpOrientationRow->Add("Psi:", angle(&ZScatterer::GetPsiPar));
  // The registry makes its own window as a child of this one. It is kept in a weak reference,
  // which turns null by itself if that window is destroyed first.
  mpZAtomRegistryWindow = dynamic_cast<WXCrystObjBasic*>(scatterer->GetZAtomRegistry().WXCreate(this));
  if (mpZAtomRegistryWindow) AddChildToColumn(mpZAtomRegistryWindow.get());
  // Set only after mpOrientationRow exists, because RefreshFields uses it without a null test.
  SetBuilt();
  WXRefinableObj::PullFromModel();
  Layout();
}

// The fix, unfix and randomize entries use ids of the general refinable-object window and get no
// handler here; the entries with ids of this window are bound below.
void WXZScatterer::BuildMenus() {
  WXCrystMenuBar& bar = *mpMenuBar;
  bar.AppendMenu("File", ID_ZSCATTERER_MENU_FILE);
  bar.AppendMenuItem(ID_ZSCATTERER_MENU_FILE, ID_ZSCATTERER_MENU_IMPORT_FHZ, "Import Fenske-Hall Zmatrix");
  bar.AppendMenuItem(ID_ZSCATTERER_MENU_FILE, ID_ZSCATTERER_MENU_EXPORT_FHZ, "Save as Fenske-Hall Zmatrix");
  bar.AppendMenu("Parameters", ID_ZSCATTERER_MENU_PAR);
  bar.AppendMenuItem(ID_ZSCATTERER_MENU_PAR, ID_REFOBJ_MENU_PAR_FIXALL, "Fix all");
  bar.AppendMenuItem(ID_ZSCATTERER_MENU_PAR, ID_REFOBJ_MENU_PAR_UNFIXALL, "Unfix all");
  bar.AppendMenuItem(ID_ZSCATTERER_MENU_PAR, ID_REFOBJ_MENU_PAR_RANDOMIZE, "Randomize Configuration");
  bar.AppendMenuItem(ID_ZSCATTERER_MENU_PAR, ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_BOND,
                     "Set limits (relative) on all bondlengths");
  bar.AppendMenuItem(ID_ZSCATTERER_MENU_PAR, ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_ANGLE,
                     "Set limits (relative) on all bond angles");
  bar.AppendMenuItem(ID_ZSCATTERER_MENU_PAR, ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_DIHED,
                     "Set limits (relative) on all dihedral angles");
  bar.AppendMenu("Atom", ID_ZSCATTERER_MENU_ATOM);
  bar.AppendMenuItem(ID_ZSCATTERER_MENU_ATOM, ID_ZSCATTERER_MENU_ATOM_ADD, "Add an Atom");
  bar.AppendMenuItem(ID_ZSCATTERER_MENU_ATOM, ID_ZSCATTERER_MENU_ATOM_CHANGE_PIVOT, "Change Pivot Atom");

  Bind(wxEVT_MENU, &WXZScatterer::OnMenuImportZMatrix, this, ID_ZSCATTERER_MENU_IMPORT_FHZ);
  Bind(wxEVT_MENU, &WXZScatterer::OnMenuExportZMatrix, this, ID_ZSCATTERER_MENU_EXPORT_FHZ);
  // One handler serves a range of ids, 70 to 72, so the three limit ids must stay consecutive.
  // Another id placed between them would also arrive here and be taken for the dihedral case.
  Bind(wxEVT_MENU, &WXZScatterer::OnMenuSetRelativeLimits, this, ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_BOND,
       ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_DIHED);
  Bind(wxEVT_MENU, &WXZScatterer::OnMenuAddAtom, this, ID_ZSCATTERER_MENU_ATOM_ADD);
  Bind(wxEVT_MENU, &WXZScatterer::OnMenuChangePivotAtom, this, ID_ZSCATTERER_MENU_ATOM_CHANGE_PIVOT);
}

bool WXZScatterer::RefreshFields() {
  if (GetObject() == nullptr) return false;
  bool changed = WXScatterer::RefreshFields();
  // Refresh stands on the left of || on purpose: with the operands swapped, a change found earlier
  // would skip the refresh of this row. The loop below follows the same order.
  changed = mpOrientationRow->Refresh() || changed;
  // A Z-atom whose window is absent or of another class fails the cast and is passed over.
  for (long i = 0; i < mpZScatterer->GetNbZAtom(); ++i)
    if (auto* row = dynamic_cast<WXZAtom*>(mpZScatterer->GetZAtom(i).WXGet()))
      changed = row->RefreshFields() || changed;
  return changed;
}

// The order matters: first the fields are matched to the present parameters, then their values are
// pulled, and only then is the window laid out around them.
void WXZScatterer::ShowChangedMolecule() {
  RefreshFields();
  PullFromModel();
  Layout();
}

// Adds a Z-atom placed by up to three earlier atoms. AddAtom is the last step before the display
// is updated, so cancelling any dialog leaves the molecule unchanged.
void WXZScatterer::OnMenuAddAtom(wxCommandEvent&) {
  RunGuarded(this, [this] {
    CommitPendingEdit();
    if (GetObject() == nullptr || mpZScatterer->GetCrystal() == nullptr) return;
    const long n = mpZScatterer->GetNbZAtom();
    int choice = 0;
    const ScatteringPower* power = ChooseFromRegistry(mpZScatterer->GetCrystal()->GetScatteringPowerRegistry(), this,
                                                      "Choose an atom type (ScatteringPower):", choice);
    if (power == nullptr) return;
    ObjRegistry<ZAtom>& atoms = mpZScatterer->GetZAtomRegistry();
    long references[3] = {0, 0, 0};
    float values[3] = {0, 0, 0};
    struct Question {
      const char* chooser;
      const char* caption;
      const char* message;
      const char* defaultText;
      float scale;
    };
    const Question questions[3] = {
        {"Choose the bonded atom", "Bond length", "Enter bond length (Angstroems)", "1.5", 1},
        {"Angle Atom", "Bond Angle", "Enter bond angle (degrees)", "110", kDegreesToRadians},
        {"Dihedral angle Atom", "Dihedral Angle", "Enter dihedral angle (degrees)", "0", kDegreesToRadians},
    };
    // The number of questions follows the atoms already there: none for an empty molecule, the
    // bond for one atom, bond and angle for two, all three from three on. References and values
    // not asked for stay 0.
    for (long q = 0; q < 3 && q < n; ++q) {
      int index = 0;
      if (ChooseFromRegistry(atoms, this, questions[q].chooser, index) == nullptr) return;
      const std::optional<float> value =
          AskNumber(this, questions[q].caption, questions[q].message, questions[q].defaultText);
      if (!value) return;
      references[q] = index;
      // Bond lengths keep scale 1, while angles become radians: 110 typed for the bond angle is
      // stored as about 1.92.
      values[q] = *value * questions[q].scale;
    }
    // The counts keep unasked references out of the comparison. With one atom, references[0] and
    // references[1] are both 0, yet only the first was chosen, so this is no clash. With two
    // atoms, choosing index 1 for both is one.
    const bool sameBondAndAngle = n >= 2 && references[0] == references[1];
    const bool sameDihedral = n >= 3 && (references[2] == references[0] || references[2] == references[1]);
    if (sameBondAndAngle || sameDihedral) {
      ShowWhooops(this, "Bond, angle an dihedral atoms *must* be different");
      return;
    }
    char number[32];
    // The number is one above the present component count: with 4 components and a power named C,
    // the new atom is called C5.
    std::snprintf(number, sizeof number, "%d", mpZScatterer->GetNbComponent() + 1);
    mpZScatterer->AddAtom(power->GetName() + number, power, references[0], values[0], references[1], values[1],
                          references[2], values[2], 1.0f);
    ShowChangedMolecule();
  });
}

// Gives the bond lengths, bond angles or dihedral angles of the molecule a symmetric range around
// their present values. The menu id picks the parameter type, the texts and the unit.
void WXZScatterer::OnMenuSetRelativeLimits(wxCommandEvent& event) {
  const int id = event.GetId();
  RunGuarded(this, [this, id] {
    CommitPendingEdit();
    if (GetObject() == nullptr) return;
    const char* angleMessage =
        "Enter maximum shift in Degrees\n The limits are taken symmetrically around current position:\n X0-l < X < "
        "X0+l ";
    std::string caption;
    std::string message = angleMessage;
    const RefParType* type = nullptr;
    // Degrees are the default, since two of the three cases are angles; the bond case resets the
    // scale to 1.
    float scale = kDegreesToRadians;
    if (id == ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_BOND) {
      caption = "Set limits (relative) for bondlengths";
      message =
          "Enter maximum shift in Angstroems\n The limits are taken symmetrically around current position:\n X0-l < "
          "X < X0+l ";
      type = gpRefParTypeScattConformBondLength;
      scale = 1;
    } else if (id == ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_ANGLE) {
      caption = "Set limits (relative) for bond angles";
      type = gpRefParTypeScattConformBondAngle;
    } else {
      caption = "Set limits (relative) for dihedral angles";
      type = gpRefParTypeScattConformDihedAngle;
    }
    const std::optional<float> limit = AskNumber(this, caption, message, ".1");
    if (!limit) return;
    // Written as a negated test so that a NaN is refused too, along with zero and negative
    // numbers.
    if (!(*limit > 0)) {
      ShowWhooops(this, "Limit must be > 0 !");
      return;
    }
    // An answer of 0.1 gives -0.1 to +0.1 for bond lengths, but about -0.001745 to +0.001745
    // radians for angles.
    mpZScatterer->SetLimitsRelative(type, -*limit * scale, *limit * scale);
  });
}

void WXZScatterer::OnMenuChangePivotAtom(wxCommandEvent&) {
  RunGuarded(this, [this] {
    CommitPendingEdit();
    if (GetObject() == nullptr) return;
    int index = 0;
    // The returned pointer only tells whether a choice was made; the position in the registry,
    // written to index, is what SetPivotAtom receives.
    if (ChooseFromRegistry(mpZScatterer->GetZAtomRegistry(), this, "Choose the new Pivot atom", index) == nullptr)
      return;
    mpZScatterer->SetPivotAtom(index);
  });
}

void WXZScatterer::OnMenuImportZMatrix(wxCommandEvent&) {
  RunGuarded(this, [this] {
    if (GetObject() == nullptr) return;
    wxFileDialog dialog(this, "Choose a file", "", "", "*.fhz", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string path = dialog.GetPath().utf8_string();
    std::ifstream in(dialog.GetPath().fn_str());
    if (!in) {
      // The library exception reports it on the console and saves the work.
      QuillmarException error("WXZScatterer::OnMenuImportZMatrix() : Error opening file for input:" + path);
      ShowErrorBox(this, "Cannot open the Fenske-Hall Z-matrix file " + path);
      return;
    }
    // A new stream takes the program's global locale, under which a decimal comma could be
    // expected. The classic locale makes 1.54 read the same everywhere, and must be set before the
    // parser starts.
    in.imbue(std::locale::classic());
    // Only the library's own exception is turned into this message; any other leaves the block and
    // reaches RunGuarded.
    try {
      mpZScatterer->ImportFenskeHallZMatrix(in, path);
    } catch (const QuillmarException&) {
      // The molecule is as it was; the reason is on the console.
      ShowErrorBox(this, "Cannot import the Fenske-Hall Z-matrix file " + path +
                             ": the molecule is unchanged. The reason is printed in the console.");
      return;
    }
    // Reached only after a successful import, when the atoms and their parameters may all be new.
    ShowChangedMolecule();
  });
}

void WXZScatterer::OnMenuExportZMatrix(wxCommandEvent&) {
  RunGuarded(this, [this] {
    if (GetObject() == nullptr) return;
    wxFileDialog dialog(this, "Choose a file", "", "", "*.fhz", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string path = dialog.GetPath().utf8_string();
    // Written whole in memory first: a failure leaves no half-written file
    // behind a message that says nothing was saved.
    std::ostringstream text;
    // Keeps the decimal point in the written numbers whatever the global locale, to match what the
    // import reads.
    text.imbue(std::locale::classic());
    mpZScatterer->ExportFenskeHallZMatrix(text);
    // Opening truncates an existing file, so it waits until the export text is complete: an
    // exception from the exporter leaves the old file as it was.
    std::ofstream out(dialog.GetPath().fn_str());
    if (out) {
      out << text.str();
      // Closing flushes the buffer, so a late write error, such as a full disk, sets the stream's
      // fail state before the test below. That one test also covers a file that could not be
      // opened.
      out.close();
    }
    if (!out) {
      QuillmarException error("WXZScatterer::OnMenuExportZMatrix() : Error opening file for output:" + path);
      ShowErrorBox(this, "Cannot write the Fenske-Hall Z-matrix file " + path);
    }
  });
}

// ---- WXZAtom ----------------------------------------------------------------------

WXZAtom::WXZAtom(wxWindow* parent, ZAtom* atom)
    : WXCrystObjBasic(parent), mpZAtom(atom), mpSizer(new wxBoxSizer(wxHORIZONTAL)) {
  SetSizer(mpSizer);
  // The name field is not put in mList, so PullFromModel and PushToControls have to handle it
  // separately.
  mpFieldName = new ZAtomNameField(this, *atom);
  mpSizer->Add(mpFieldName, 0);
  mpFieldScattPower = new WXFieldChoice(this, ID_ZATOM_SCATTPOW, "Type:", 60);
  mpSizer->Add(mpFieldScattPower, 0);
  mList.Add(mpFieldScattPower);
  Bind(wxEVT_BUTTON, &WXZAtom::OnChangeScattPow, this, ID_ZATOM_SCATTPOW);

  mpConformationRow = std::make_unique<ParFieldRow>(*this, *mpSizer, mList);
  ZScatterer& molecule = atom->GetZScatterer();
  const long i = IndexInMolecule();
  // An index outside the molecule gives an empty name instead of an access out of range. The names
  // go into the labels once, when the row is built.
  const auto nameOf = [&molecule](long index) {
    return index >= 0 && index < molecule.GetNbZAtom() ? molecule.GetZAtom(index).GetName() : std::string();
  };
  // Finds the atom's index again at each lookup instead of keeping i, so the finder follows the
  // atom if its place in the registry changes. It gives null when the atom has gone or is not
  // found.
  const auto parOf = [this](RefinablePar* (ZScatterer::*get)(long)) -> ParFieldRow::Finder {
    return [this, get]() -> RefinablePar* {
      if (mpZAtom == nullptr) return nullptr;
      const long index = IndexInMolecule();
      return index < 0 ? nullptr : (mpZAtom->GetZScatterer().*get)(index);
    };
  };
  // A Z-matrix places its first atom freely, so index 0 gets no field, index 1 the bond, index 2
  // bond and angle, and later atoms all three.
  if (i > 0)
    mpConformationRow->Add("Bond(w/" + nameOf(atom->GetZBondAtom()) + ")", parOf(&ZScatterer::GetZBondLengthPar));
  if (i > 1) mpConformationRow->Add("Angle(w/" + nameOf(atom->GetZAngleAtom()) + ")", parOf(&ZScatterer::GetZAnglePar));
  if (i > 2)
    mpConformationRow->Add("DihedralAngle(w/" + nameOf(atom->GetZDihedralAngleAtom()) + ")",
                           parOf(&ZScatterer::GetZDihedralAnglePar));
  PullFromModel();
  PushToControls();
  LayoutWithParent();
  // Rows made with their molecule's window are placed before the toolkit
  // has shown them: placed again once it has.
  CallAfter([this] { LayoutWithParent(); });
}

WXZAtom::~WXZAtom() {
  // Tells the atom only when the window dies first; after DestroyFromModel the pointer is null and
  // the atom is not called.
  if (mpZAtom != nullptr) mpZAtom->WXNotifyDelete();
}

void WXZAtom::DestroyFromModel() {
  // Cleared before the base destroys the window, so that neither the destructor nor a later finder
  // call reaches the departing atom.
  mpZAtom = nullptr;
  WXCrystObjBasic::DestroyFromModel();
}

long WXZAtom::IndexInMolecule() const {
  if (mpZAtom == nullptr) return -1;
  return mpZAtom->GetZScatterer().GetZAtomRegistry().Find(*mpZAtom);
}

// Returns true only if the fields changed, and then the row and its parent have already been laid
// out.
bool WXZAtom::RefreshFields() {
  if (mpZAtom == nullptr || !mpConformationRow->Refresh()) return false;
  LayoutWithParent();
  return true;
}

bool WXZAtom::Layout() {
  // Fit resizes the window, and the resulting size event can call Layout again. The flag ends that
  // nested call at once.
  if (mIsLayingOut) return true;
  mIsLayingOut = true;
  // Pins each child's present size as its minimum, so that the sizer makes room for a field that
  // has grown instead of squeezing it.
  for (wxSizerItem* item : mpSizer->GetChildren())
    if (wxWindow* child = item->GetWindow()) mpSizer->SetItemMinSize(child, child->GetSize());
  mpSizer->Fit(this);
  const bool done = wxWindow::Layout();
  wxWindow* parent = GetParent();
  // The parent's sizer learns the row's new size here, but the parent is not laid out;
  // LayoutWithParent does that.
  if (parent != nullptr && !parent->IsBeingDeleted())
    if (wxSizer* parentSizer = parent->GetSizer()) parentSizer->SetItemMinSize(this, GetSize());
  mIsLayingOut = false;
  return done;
}

void WXZAtom::LayoutWithParent() {
  Layout();
  // Not from Layout itself: that also answers the toolkit's size events, in
  // which laying the parent out again would resize this row once more.
  if (wxWindow* parent = GetParent(); parent != nullptr && !parent->IsBeingDeleted()) parent->Layout();
}

void WXZAtom::PullFromModel() {
  mpFieldName->PullFromModel();
  mList.PullAll();
}

void WXZAtom::PushToControls() {
  mList.PushAll();
  mpFieldName->PushToControls();
  if (mpZAtom != nullptr) mpFieldScattPower->SetValue(PowerNameOrDummy(mpZAtom->GetScatteringPower()));
}

void WXZAtom::OnChangeScattPow(wxCommandEvent&) {
  RunGuarded(this, [this] {
    CommitPendingEdit();
    if (mpZAtom == nullptr) return;
    Crystal* crystal = mpZAtom->GetZScatterer().GetCrystal();
    if (crystal == nullptr) return;
    int choice = 0;
    const ScatteringPower* power =
        ChooseFromRegistry(crystal->GetScatteringPowerRegistry(), this, "Choose a new Scattering Power", choice);
    if (power == nullptr) return;
    // The power is exchanged without an Init, so unlike in WXAtom no field refresh is asked for:
    // pulling and pushing the values is enough.
    mpZAtom->SetScatteringPower(power);
    PullFromModel();
    PushToControls();
  });
}

}  // namespace Quillmar
