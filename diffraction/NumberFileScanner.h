#ifndef QUILLMAR_DIFFRACTION_NUMBERFILESCANNER_H
#define QUILLMAR_DIFFRACTION_NUMBERFILESCANNER_H

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace Quillmar {

// A free-format number as Fortran and C programs write them ("7444.", ".5",
// "+1.2E+03"); the whole token must be the number, and it must fit a float.
bool ParseFloatToken(std::string_view token, double& value);

// Numbers in messages, as short as they were likely written in the file.
std::string ShortNumber(double value);

// Walks a text file of numbers token by token (runs of non-blank characters)
// or line by line, reading each line whole whatever its length, and keeps the
// line number for messages. Every failure raises QuillmarException through
// Fail, which names the reader, the file and the line.
class NumberFileScanner {
 public:
  // context: the reader's own prefix, e.g. "PowderPattern::ImportPowderPatternXdd() : ".
  NumberFileScanner(const std::string& fileName, std::string context);

  // While set, lines whose first non-blank character is '!' or '#' are skipped.
  void SetSkipCommentLines(bool skip) { mSkipCommentLines = skip; }

  void SkipRestOfLine() { mPosition = mLine.size(); }

  // Skips the rest of the current line, then nbLines whole lines.
  void SkipLines(long nbLines);

  // The next token, or false at the end of the file.
  bool NextToken(std::string_view& token);

  // describe() names the number in a message, e.g. "intensity 12 of 4501"; it
  // is called only on failure, so long lists of values build no text.
  template <class Describe>
  double ReadNumberFor(const Describe& describe) {
    std::string_view token;
    if (!NextToken(token)) Fail("the file ends before " + describe());
    return NumberFromToken(token, describe);
  }
  double ReadNumber(const std::string& what) {
    return ReadNumberFor([&] { return what; });
  }

  template <class Describe>
  double NumberFromToken(const std::string_view token, const Describe& describe) const {
    double value = 0;
    if (!ParseFloatToken(token, value)) FailOnToken(token, describe());
    return value;
  }

  // The numbers of the next line that holds any, or false at the end of the
  // file. Files of records (columns of a pattern, reflections) are read this
  // way so that a line with a number too few or too many is refused where it
  // stands instead of shifting every later value: the line must hold a whole
  // number of records of recordSize numbers; recordName names one in the
  // message ("point", "record"). describe(i) names the line's number i (from
  // 0) when it is not a number.
  template <class Describe>
  bool ReadRecordLine(std::vector<double>& numbers, const std::size_t recordSize, const char* recordName,
                      const Describe& describe) {
    numbers.clear();
    std::string_view token;
    while (numbers.empty()) {
      if (!ReadLine()) return false;
      while (NextTokenOfLine(token))
        numbers.push_back(NumberFromToken(token, [&] { return describe(numbers.size()); }));
    }
    if (numbers.size() % recordSize != 0) FailOnRecordCount(numbers.size(), recordSize, recordName);
    return true;
  }

  long LineNumber() const { return mLineNumber; }

  [[noreturn]] void Fail(const std::string& what) const { FailAtLine(mLineNumber, what); }
  [[noreturn]] void FailAtLine(long line, const std::string& what) const;

 private:
  [[noreturn]] void FailOnToken(std::string_view token, const std::string& expected) const;
  [[noreturn]] void FailOnRecordCount(std::size_t nbNumbers, std::size_t recordSize, const char* recordName) const;
  bool IsCommentLine() const;
  bool ReadLine();
  bool NextTokenOfLine(std::string_view& token);

  std::ifstream mFile;
  const std::string mFileName;
  const std::string mContext;
  std::string mLine;
  std::size_t mPosition = 0;
  long mLineNumber = 0;
  bool mSkipCommentLines = false;
};

}  // namespace Quillmar

#endif
