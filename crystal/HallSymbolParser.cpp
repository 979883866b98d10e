/*
 * Turns the text of a Hall symbol into generators, and through ParseHallSymbol into a group stored
 * in a record. A HallReader walks the text once from left to right: the lattice letter gives the
 * centring translations and the inversion, then each matrix symbol gives one generator. The order
 * of reading matters, because an axis that is left out or written as a face diagonal is worked out
 * from the symbols before it. A change of basis comes last and rewrites the generators gathered so
 * far. Translations are counted in twelfths of a cell edge, and a step that fails ends the reading
 * with an empty result.
 */
#include "crystal/HallSymbolParser.h"

#include <cctype>
#include <cstring>

#include "crystal/SpaceGroupKit.h"

namespace Quillmar {

namespace {

// Centring translations (twelfths) of each lattice symbol, besides the zero one.
std::vector<Translation> CentringTranslations(const char lattice) {
  switch (lattice) {
    case 'P': return {};
    case 'A': return {{0, 6, 6}};
    case 'B': return {{6, 0, 6}};
    case 'C': return {{6, 6, 0}};
    case 'I': return {{6, 6, 6}};
    case 'R': return {{8, 4, 4}, {4, 8, 8}};
    case 'S': return {{4, 4, 8}, {8, 8, 4}};
    case 'T': return {{4, 8, 4}, {8, 4, 8}};
    case 'F': return {{0, 6, 6}, {6, 0, 6}, {6, 6, 0}};
    default: return {};
  }
}

// strchr also finds the terminating null of its string, so the null that Peek gives at the end of
// the text has to be ruled out first.
bool IsLatticeSymbol(const char c) { return c != '\0' && std::strchr("PABCIRSTF", c) != nullptr; }

// Translation symbols, in twelfths.
bool AddTranslationSymbol(const char c, Translation& t) {
  static const struct {
    char symbol;
    Translation translation;
  } kSymbols[] = {{'a', {6, 0, 0}}, {'b', {0, 6, 0}}, {'c', {0, 0, 6}}, {'n', {6, 6, 6}},
                  {'u', {3, 0, 0}}, {'v', {0, 3, 0}}, {'w', {0, 0, 3}}, {'d', {3, 3, 3}}};
  for (const auto& entry : kSymbols)
    if (entry.symbol == c) {
      // Letters add up: "ac" gives {6, 0, 0} + {0, 0, 6} = {6, 0, 6}. Sums of 12 or more are left
      // to ReduceTranslation in ReadMatrixSymbol.
      for (int i = 0; i < 3; ++i) t[i] += entry.translation[i];
      return true;
    }
  return false;
}

// Proper rotations about c, and the twofold rotations about the face
// diagonals a-b (') and a+b (") that follow a rotation about c; the other
// principal axes come from these by cyclic permutation of the axes.
Rotation RotationAboutZ(const int order) {
  switch (order) {
    case 1: return kIdentityRotation;
    case 2: return {-1, 0, 0, 0, -1, 0, 0, 0, 1};
    case 3: return {0, -1, 0, 1, -1, 0, 0, 0, 1};
    case 4: return {0, -1, 0, 1, 0, 0, 0, 0, 1};
    // ReadMatrixSymbol lets through only the digits 1, 2, 3, 4 and 6, so this case is reached for
    // 6 alone.
    default: return {1, -1, 0, 1, 0, 0, 0, 0, 1};  // 6
  }
}
// This one maps (x, y, z) to (-y, -x, -z), which leaves the direction a-b in place; the next maps
// it to (y, x, -z), which leaves a+b in place.
constexpr Rotation kTwofoldAboutZPrime{0, -1, 0, -1, 0, 0, 0, 0, -1};
constexpr Rotation kTwofoldAboutZDoublePrime{0, 1, 0, 1, 0, 0, 0, 0, -1};
constexpr Rotation kThreefoldAboutBodyDiagonal{0, 0, 1, 1, 0, 0, 0, 1, 0};

// The rotation about z carried to the principal axis 0 (x), 1 (y) or 2 (z).
Rotation OntoAxis(const Rotation& aboutZ, const int axis) {
  // Row and column i of the new matrix are row and column source[i] of the old.
  static const int kSource[3][3] = {{2, 0, 1}, {1, 2, 0}, {0, 1, 2}};
  // For axis 0 the source is {2, 0, 1}: the old z becomes x, x becomes y and y becomes z, so the
  // twofold diag(-1, -1, 1) about z turns into diag(1, -1, -1) about x.
  Rotation r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[3 * i + j] = aboutZ[3 * kSource[axis][i] + kSource[axis][j]];
  return r;
}

int PrincipalAxisIndex(const char axis) {
  switch (axis) {
    case 'x': return 0;
    case 'y': return 1;
    case 'z': return 2;
    default: return -1;
  }
}

// Good for a single Read, since neither the position nor the contents are reset between calls.
class HallReader {
 public:
  HallReader(const std::string& text, const bool strict) : mText(text), mStrict(strict) {}

  std::optional<HallSymbolContents> Read() {
    SkipBlanks();
    if (!ReadLattice()) return std::nullopt;
    while (true) {
      const bool blank = SkipBlanks();
      if (AtEnd() || Peek() == '(') {
        if (AtEnd()) break;
        if (mStrict && !blank) return std::nullopt;
        if (!ReadChangeOfBasis()) return std::nullopt;
        SkipBlanks();
        if (!AtEnd()) return std::nullopt;
        break;
      }
      // Only the first matrix symbol may follow without a blank; ReadLattice has already applied
      // the strict rule to that place.
      if (!blank && mContents.nMatrixSymbols > 0) return std::nullopt;
      if (mContents.nMatrixSymbols == 4 || !ReadMatrixSymbol()) return std::nullopt;
    }
    // A lattice letter alone, or one followed only by a change of basis, is not accepted.
    if (mContents.nMatrixSymbols == 0) return std::nullopt;
    return mContents;
  }

 private:
  bool AtEnd() const { return mPos >= mText.size(); }
  char Peek() const { return AtEnd() ? '\0' : mText[mPos]; }
  // The character functions of the C library are undefined for negative values, which a plain char
  // can hold, hence the cast.
  char PeekLower() const { return static_cast<char>(std::tolower(static_cast<unsigned char>(Peek()))); }
  bool SkipBlanks() {
    const std::size_t start = mPos;
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t')) ++mPos;
    return mPos > start;
  }
  bool Accept(const char c) {
    if (Peek() != c) return false;
    ++mPos;
    return true;
  }

  // The lattice letter is taken in either case, and a '-' before it adds the inversion at the
  // origin. P adds no centring generator, as its only translation is the zero one.
  bool ReadLattice() {
    const bool centric = Accept('-');
    const char lattice = static_cast<char>(std::toupper(static_cast<unsigned char>(Peek())));
    if (!IsLatticeSymbol(lattice)) return false;
    ++mPos;
    for (const Translation& t : CentringTranslations(lattice)) mContents.generators.push_back(SeitzMatrix{kIdentityRotation, t});
    if (centric) mContents.generators.push_back(SeitzMatrix{kInversionRotation, {0, 0, 0}});
    mContents.nLatticeSymbols = 1;
    // The blank after the lattice symbol may only be left out when not strict.
    return !mStrict || AtEnd() || Peek() == ' ' || Peek() == '\t';
  }

  // The parts are read in a fixed order: sign, order, screw digit, axis, translation letters. A
  // digit directly after the order is a screw, so "21" is one screw axis while "2 1" is a twofold
  // symbol followed by a onefold one.
  bool ReadMatrixSymbol() {
    const bool improper = Accept('-');
    const char orderChar = Peek();
    if (orderChar == '\0' || std::strchr("12346", orderChar) == nullptr) return false;
    ++mPos;
    const int order = orderChar - '0';
    int screw = 0;
    if (std::isdigit(static_cast<unsigned char>(Peek()))) {
      screw = Peek() - '0';
      ++mPos;
      if (screw < 1 || screw >= order) return false;
    }
    char axis = '\0';
    if (Peek() != '\0' && std::strchr("xyz'\"*", PeekLower()) != nullptr) {
      axis = PeekLower();
      ++mPos;
    }
    Translation translation{0, 0, 0};
    while (!AtEnd() && AddTranslationSymbol(PeekLower(), translation)) ++mPos;
    // A character that fits none of the parts stops the scan above and is rejected here.
    if (!AtEnd() && Peek() != ' ' && Peek() != '\t' && Peek() != '(') return false;

    // The default axis and the rotation depend on the number of symbols already read and on the
    // previous one, so both are settled before that state is updated below.
    if (axis == '\0') axis = DefaultAxis(order);
    Rotation rotation;
    if (!RotationFor(order, axis, rotation)) return false;
    if (screw != 0) {
      const int along = PrincipalAxisIndex(axis);
      if (along < 0) return false;
      // Each order divides 12, so the shift is a whole number of twelfths: 21 gives 1 * 12 / 2 = 6
      // and 61 gives 1 * 12 / 6 = 2. A screw needs a principal axis, since the shift goes into a
      // single component.
      translation[along] += screw * kTwelfths / order;
    }
    // Only the rotation part is negated; the translation stays as written. A twofold about y,
    // diag(-1, 1, -1), becomes the mirror diag(1, -1, 1).
    if (improper) rotation = NegateRotation(rotation);
    mContents.generators.push_back(SeitzMatrix{rotation, ReduceTranslation(translation)});
    ++mContents.nMatrixSymbols;
    mPreviousOrder = order;
    mPreviousAxis = axis;
    return true;
  }

  // The axis a matrix symbol has when none is written: c for the first; for
  // the second twofold, a after a twofold or fourfold and a-b after a
  // threefold or sixfold; the body diagonal for the third threefold.
  char DefaultAxis(const int order) const {
    // A onefold rotation is the identity about every axis, so z serves at any position. The null
    // returned below for a missing axis with no default makes RotationFor fail. In "P 4 2 3" the
    // defaults are z, then x because a fourfold precedes, then the body diagonal.
    if (order == 1) return 'z';
    switch (mContents.nMatrixSymbols) {
      case 0: return 'z';
      case 1:
        if (order != 2) return '\0';
        if (mPreviousOrder == 2 || mPreviousOrder == 4) return 'x';
        if (mPreviousOrder == 3 || mPreviousOrder == 6) return '\'';
        return '\0';
      case 2: return order == 3 ? '*' : '\0';
      default: return '\0';
    }
  }

  bool RotationFor(const int order, const char axis, Rotation& rotation) const {
    const int principal = PrincipalAxisIndex(axis);
    if (principal >= 0) {
      rotation = OntoAxis(RotationAboutZ(order), principal);
      return true;
    }
    if (axis == '*') {
      rotation = kThreefoldAboutBodyDiagonal;
      return order == 3;
    }
    if (axis != '\'' && axis != '"') return false;
    // A face diagonal is taken relative to the preceding principal axis; after
    // the body diagonal (rhombohedral axes) it is a-b or a+b, as after c.
    const int preceding = PrincipalAxisIndex(mPreviousAxis);
    // A preceding face diagonal has no principal index either, so it also leads to c.
    const int reference = preceding >= 0 ? preceding : 2;
    if (order != 2 || mContents.nMatrixSymbols == 0) return false;
    rotation = OntoAxis(axis == '\'' ? kTwofoldAboutZPrime : kTwofoldAboutZDoublePrime, reference);
    return true;
  }

  bool ReadChangeOfBasis() {
    ++mPos;  // '('
    const std::size_t close = mText.find(')', mPos);
    if (close == std::string::npos) return false;
    const std::string inside = mText.substr(mPos, close - mPos);
    mPos = close + 1;
    SeitzMatrix change;
    // An origin shift fills in only the translation and leaves the rotation as constructed. A
    // letter x, y or z anywhere between the parentheses selects the operator form.
    const bool read = inside.find_first_of("xyzXYZ") != std::string::npos ? ReadBasisOperator(inside, change)
                                                                            : ReadOriginShift(inside, change.translation);
    if (!read) return false;
    Rotation inverse;
    if (!InvertUnimodular(change.rotation, inverse)) return false;
    // The centring translations and the inversion are generators too, so they have to be carried
    // into the new basis along with the matrix symbols.
    for (SeitzMatrix& generator : mContents.generators) generator = Conjugate(generator, change, inverse);
    return true;
  }

  // Three integers, the shift in twelfths, separated by blanks or commas.
  static bool ReadOriginShift(const std::string& inside, Translation& shift) {
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
      while (pos < inside.size() && (inside[pos] == ' ' || inside[pos] == ',')) ++pos;
      int sign = 1;
      if (pos < inside.size() && (inside[pos] == '-' || inside[pos] == '+')) sign = inside[pos++] == '-' ? -1 : 1;
      if (pos >= inside.size() || !std::isdigit(static_cast<unsigned char>(inside[pos]))) return false;
      int value = 0;
      // The bound stops the number at 9999 at most, which keeps the int from overflowing.
      while (pos < inside.size() && std::isdigit(static_cast<unsigned char>(inside[pos])) && value < 1000)
        value = 10 * value + (inside[pos++] - '0');
      shift[i] = sign * value;
    }
    while (pos < inside.size() && inside[pos] == ' ') ++pos;
    return pos == inside.size();
  }

  // "x-y,x,z+1/4": one expression per row, integer coefficients of x, y and z
  // and a constant that must be a whole number of twelfths.
  static bool ReadBasisOperator(const std::string& inside, SeitzMatrix& change) {
    std::size_t start = 0;
    for (int row = 0; row < 3; ++row) {
      // The last row takes all the remaining text, so a surplus comma ends up in its expression
      // and is rejected there.
      const std::size_t comma = row < 2 ? inside.find(',', start) : inside.size();
      if (comma == std::string::npos) return false;
      if (!ReadLinearExpression(inside.substr(start, comma - start), &change.rotation[3 * row], change.translation[row]))
        return false;
      start = comma + 1;
    }
    return true;
  }

  // Reads signed terms until the text ends; the sign may be left out only before the first. Terms
  // in the same variable add up, and an empty expression fails. "x-y" gives the coefficients 1,
  // -1, 0, and "z+1/4" gives 0, 0, 1 with the constant 3.
  static bool ReadLinearExpression(const std::string& text, int* coefficients, int& constantTwelfths) {
    coefficients[0] = coefficients[1] = coefficients[2] = 0;
    constantTwelfths = 0;
    std::size_t pos = 0;
    bool anyTerm = false;
    while (true) {
      while (pos < text.size() && text[pos] == ' ') ++pos;
      if (pos == text.size()) return anyTerm;
      int sign = 1;
      if (text[pos] == '+' || text[pos] == '-') sign = text[pos++] == '-' ? -1 : 1;
      else if (anyTerm) return false;
      while (pos < text.size() && text[pos] == ' ') ++pos;
      int numerator = 1, denominator = 1;
      bool number = false;
      if (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        number = true;
        numerator = 0;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && numerator < 1000)
          numerator = 10 * numerator + (text[pos++] - '0');
        if (pos < text.size() && text[pos] == '/') {
          ++pos;
          denominator = 0;
          while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && denominator < 1000)
            denominator = 10 * denominator + (text[pos++] - '0');
          if (denominator == 0) return false;
        }
        if (pos < text.size() && text[pos] == '*') ++pos;
      }
      const char variable = pos < text.size() ? static_cast<char>(std::tolower(static_cast<unsigned char>(text[pos]))) : '\0';
      const int column = PrincipalAxisIndex(variable);
      if (column >= 0) {
        ++pos;
        // The matrix holds integers, so a coefficient such as 1/2 cannot be stored.
        if (denominator != 1) return false;
        coefficients[column] += sign * numerator;
      } else {
        // 1/4 passes as 12 / 4 = 3 twelfths, while 1/8 fails because 12 is not divisible by 8.
        // Without a number there is neither a variable nor a constant, as in a lone sign.
        if (!number || (numerator * kTwelfths) % denominator != 0) return false;
        constantTwelfths += sign * numerator * kTwelfths / denominator;
      }
      anyTerm = true;
    }
  }

  static bool InvertUnimodular(const Rotation& m, Rotation& inverse) {
    const int det = Determinant(m);
    if (det != 1 && det != -1) return false;
    // The adjugate divided by a determinant of +-1 is an integer matrix.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // Taking rows and columns cyclically builds the cofactor signs in, and swapping the roles
        // of i and j transposes. Multiplying by det equals dividing by it, as it is 1 or -1.
        const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
        inverse[3 * i + j] = det * (m[3 * r0 + c0] * m[3 * r1 + c1] - m[3 * r0 + c1] * m[3 * r1 + c0]);
      }
    return true;
  }

  // V·S·V^-1 with V = (M, v): the operation S seen in the new basis.
  static SeitzMatrix Conjugate(const SeitzMatrix& s, const SeitzMatrix& v, const Rotation& inverseOfM) {
    SeitzMatrix result;
    result.rotation = MultiplyRotations(MultiplyRotations(v.rotation, s.rotation), inverseOfM);
    const Translation mt = RotateTranslation(v.rotation, s.translation);
    const Translation rv = RotateTranslation(result.rotation, v.translation);
    // The translation is M·t + v - R'·v, with R' the new rotation. The inversion at the origin
    // under the shift (0 0 1) gets 0 + 1 - (-1) = 2 twelfths along z. For a pure translation R' is
    // the identity and v cancels.
    for (int i = 0; i < 3; ++i) result.translation[i] = ReduceTwelfths(mt[i] + v.translation[i] - rv[i]);
    return result;
  }

  // Held by reference, so the text must outlive the reader.
  const std::string& mText;
  const bool mStrict;
  std::size_t mPos = 0;
  HallSymbolContents mContents;
  int mPreviousOrder = 0;
  char mPreviousAxis = '\0';
};

}  // namespace

std::optional<HallSymbolContents> ReadHallSymbol(const std::string& text, const bool strictBlanks) {
  return HallReader(text, strictBlanks).Read();
}

// Returns 1 on success and 0 when the text cannot be read or the group cannot be stored. The
// record is reset before reading, so that happens for a failing text too, and the symbol counts
// are filled in only once the group is stored.
int ParseHallSymbol(const std::string& hall, SpaceGroupOperationsRecord& record, const int options) {
  ResetSpaceGroupOperations(record);
  const std::optional<HallSymbolContents> contents = ReadHallSymbol(hall, (options & kStrictHallBlanks) != 0);
  if (!contents) return 0;
  record.noExpand = 0;
  if (!StoreGroupInRecord(contents->generators, record)) return 0;
  record.nLatticeSymbols = contents->nLatticeSymbols;
  record.nMatrixSymbols = contents->nMatrixSymbols;
  return 1;
}

}  // namespace Quillmar
