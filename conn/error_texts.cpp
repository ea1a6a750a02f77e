/*
 * Builds the texts of the errors QXConn raises and removes passwords from database descriptions
 * before they go into them. HidePassword first replaces every literal occurrence of the known
 * password, then every value assigned to a Password or PWD key. A password the settings do not
 * know is therefore hidden too when it appears as a key value.
 */
#include "conn/error_texts.h"

#include <cctype>

namespace qx::conn {

const char* ErrorNumberName(std::int32_t number) {
  switch (number) {
    case kConnectionNotOpen: return "ConnectionNotOpen";
    case kTestQueryFailed: return "TestQueryFailed";
    case kOpenFailed: return "OpenFailed";
    default: return "Unknown";
  }
}

namespace {

const char kCrLf[] = "\r\n";

// Compares `word` with the text at position `at`, ignoring case; false when the text ends before
// the word does.
bool StartsWithNoCase(const std::string& text, std::size_t at, const char* word) {
  for (std::size_t i = 0; word[i]; ++i) {
    if (at + i >= text.size()) return false;
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != std::tolower(static_cast<unsigned char>(word[i]))) {
      return false;
    }
  }
  return true;
}

// Replaces the value after every "Password=" and "PWD=" (up to the next ';') by "***".
std::string HideAssignedPasswords(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t keyLength = 0;
    if (StartsWithNoCase(text, i, "password="))
      keyLength = 9;
    else if (StartsWithNoCase(text, i, "pwd="))
      keyLength = 4;
    if (keyLength == 0) {
      out.push_back(text[i++]);
      continue;
    }
    // The key is copied as written, keeping its letter case, and only the value is replaced; for
    // example, "Provider=x;PWD=abc;DSN=y" becomes "Provider=x;PWD=***;DSN=y".
    out.append(text, i, keyLength);
    out += "***";
    i += keyLength;
    while (i < text.size() && text[i] != ';' && text[i] != '\r' && text[i] != '\n') ++i;
  }
  return out;
}

}  // namespace

std::string HidePassword(const std::string& text, const std::string& password) {
  std::string out = text;
  if (!password.empty()) {
    // The search resumes after the inserted "***", so a password that is itself found inside
    // "***", such as "*", is not matched again endlessly.
    for (std::size_t at = out.find(password); at != std::string::npos; at = out.find(password, at + 3)) {
      out.replace(at, password.size(), "***");
    }
  }
  return HideAssignedPasswords(out);
}

ConnError OpenFailedError(const std::string& routine, const DbFailure& failure, const DbSettings& s) {
  // Only the database's description is cleaned; server, database and user name appear as they are,
  // and the password always appears as ***.
  std::string text = routine + " error: " + std::to_string(failure.Number) + " " +
                     HidePassword(failure.Description, s.Password) + kCrLf +
                     "Tried to connect with Server: " + s.Server + kCrLf + "Database: " + s.Database + kCrLf +
                     "Username: " + s.User + ", Password: ***" + ", Databasetype: " + std::to_string(s.Type) + kCrLf +
                     "Verify that the info above is valid for a database connection, and that "
                     "the database is available.";
  return ConnError(kOpenFailed, routine, text);
}

ConnError TestQueryError(const DbFailure& failure, const std::string& password) {
  return ConnError(kTestQueryFailed, "QXConn.TestDBConnection2",
                   "QXConn.TestDBConnection2 error: " + std::to_string(failure.Number) + kCrLf +
                       HidePassword(failure.Description, password));
}

ConnError NotOpenError(const std::string& operation, const DbFailure& failure, const std::string& password) {
  return ConnError(kConnectionNotOpen, "QXConn.Conn",
                   "QXConn.Conn." + operation + " error " + std::to_string(failure.Number) + " " +
                       HidePassword(failure.Description, password));
}

}  // namespace qx::conn
