/*
 * Splits a text file into tokens, turns them into checked numbers and words the errors. ReadLine
 * loads one line into mLine and rewinds mPosition, NextTokenOfLine moves mPosition along it, and
 * NextToken joins the two across line ends. Tokens are views into mLine, so each must be used
 * before the next line is read.
 */
#include "diffraction/NumberFileScanner.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <locale>
#include <utility>

#include "refinable/QuillmarException.h"

namespace Quillmar {

namespace {

// Carriage return counts as blank, so files with CR LF line ends give the same tokens.
bool IsBlank(const char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string CountOf(const std::size_t nb, const char* what) {
  return std::to_string(nb) + " " + what + (nb == 1 ? "" : "s");
}

}  // namespace

bool ParseFloatToken(std::string_view token, double& value) {
  // from_chars refuses a leading plus, so "+1.5" is read as "1.5"; "+-2" and a lone "+" keep
  // theirs and are refused.
  if (token.size() > 1 && token.front() == '+' && token[1] != '-' && token[1] != '+') token.remove_prefix(1);
  const char* const end = token.data() + token.size();
  const auto [stop, error] = std::from_chars(token.data(), end, value);
  // Refuses "12abc" (stop before the end), "inf" and "nan" (which from_chars accepts), and 1e39,
  // too large for a float.
  return error == std::errc() && stop == end && std::isfinite(value) && std::fabs(value) <= FLT_MAX;
}

std::string ShortNumber(const double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
}

NumberFileScanner::NumberFileScanner(const std::string& fileName, std::string context)
    : mFileName(fileName), mContext(std::move(context)) {
  mFile.imbue(std::locale::classic());
  mFile.open(fileName);
  if (!mFile.is_open()) throw QuillmarException(mContext + "Error opening file for input:" + fileName);
}

void NumberFileScanner::SkipLines(const long nbLines) {
  SkipRestOfLine();
  for (long i = 0; i < nbLines; ++i) {
    if (!ReadLine()) Fail("the file ends within its first " + std::to_string(nbLines) + " lines, which are skipped");
    SkipRestOfLine();
  }
}

bool NumberFileScanner::NextToken(std::string_view& token) {
  while (!NextTokenOfLine(token)) {
    if (!ReadLine()) return false;
  }
  return true;
}

bool NumberFileScanner::NextTokenOfLine(std::string_view& token) {
  while (mPosition < mLine.size() && IsBlank(mLine[mPosition])) ++mPosition;
  if (mPosition == mLine.size()) return false;
  const std::size_t start = mPosition;
  while (mPosition < mLine.size() && !IsBlank(mLine[mPosition])) ++mPosition;
  token = std::string_view(mLine).substr(start, mPosition - start);
  return true;
}

void NumberFileScanner::FailAtLine(const long line, const std::string& what) const {
  const std::string where = line > 0 ? ", line " + std::to_string(line) : std::string();
  throw QuillmarException(mContext + "Error reading file " + mFileName + where + ": " + what);
}

void NumberFileScanner::FailOnToken(const std::string_view token, const std::string& expected) const {
  constexpr std::size_t kShownLength = 40;
  Fail("found \"" + std::string(token.substr(0, kShownLength)) + "\" instead of " + expected);
}

void NumberFileScanner::FailOnRecordCount(const std::size_t nbNumbers, const std::size_t recordSize,
                                          const char* recordName) const {
  Fail(CountOf(nbNumbers, "number") + " where a " + recordName + " has " + std::to_string(recordSize));
}

bool NumberFileScanner::IsCommentLine() const {
  const std::size_t first = mLine.find_first_not_of(" \t\r\v\f");
  return first != std::string::npos && (mLine[first] == '!' || mLine[first] == '#');
}

bool NumberFileScanner::ReadLine() {
  do {
    if (!std::getline(mFile, mLine)) {
      // Clearing the line keeps later calls returning false instead of handing out old tokens
      // again.
      mLine.clear();
      mPosition = 0;
      return false;
    }
    // Counted before the comment test, so that reported numbers match the file's own lines.
    ++mLineNumber;
    mPosition = 0;
  } while (mSkipCommentLines && IsCommentLine());
  return true;
}

}  // namespace Quillmar
