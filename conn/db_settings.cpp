/*
 * Turns one set of database settings into an OLE DB or ODBC connection string and decides whether
 * the set is enough to open a connection. The two text helpers parse the padded strings the
 * settings are stored as.
 */
#include "conn/db_settings.h"

#include <cctype>

namespace qx::conn {

std::string Trim(const std::string& text) {
  std::size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  std::size_t e = text.find_last_not_of(' ');
  return text.substr(b, e - b + 1);
}

std::int16_t ToInt16(const std::string& text) {
  std::size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  long value = 0;
  bool digits = false;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    digits = true;
    value = value * 10 + (text[i] - '0');
    // Stops at 32768 rather than 32767 so that "-32768" still reads. The bound also keeps the long
    // from overflowing on long digit runs; for example, "99999" gives 0.
    if (value > 32768) return 0;
  }
  if (!digits) return 0;
  if (negative) value = -value;
  if (value > 32767 || value < -32768) return 0;
  return static_cast<std::int16_t>(value);
}

std::string BuildConnectString(const DbSettings& s, bool allowNativeClient) {
  // Integrated security applies when user and password together are blank; for example, User " "
  // with Password "" gives SSPI.
  const bool integrated = Trim(s.User + s.Password).empty();
  const std::string catalogAndSource = ";Initial Catalog='" + s.Database + "';Data Source='" + s.Server + "'";
  switch (s.Type) {
    case kSqlServer:
      if (allowNativeClient && s.NativeClient) {
        std::string text = "Provider=SQLNCLI";
        if (!s.FailoverPartner.empty()) text += ";Failover Partner=" + s.FailoverPartner;
        text += integrated ? ";Integrated Security=SSPI" : ";User ID=" + s.User + ";Password=" + s.Password;
        return text + ";Persist Security Info=False" + catalogAndSource;
      } else {
        std::string text = "Provider=SQLOLEDB.1";
        if (integrated) text += ";Integrated Security=SSPI";
        // This form always appends User ID and Password, even after Integrated Security=SSPI.
        text += ";Persist Security Info=False;User ID=" + s.User + ";Password=" + s.Password;
        return text + catalogAndSource;
      }
    case kJet:
      return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + s.Database +
             ";Jet OLEDB:Database Password=" + s.Password + ";Persist Security Info=False";
    case kOdbcDsn: return "DSN=" + s.OdbcName + ";User ID=" + s.User + ";Password=" + s.Password;
    case kOdbcFileDsn: return "filedsn=" + s.OdbcName + ";User ID=" + s.User + ";Password=" + s.Password;
    default: return {};
  }
}

bool OpensConnection(const DbSettings& s) {
  switch (s.Type) {
    // Only SQL Server settings are checked for content; a blank server or database means nothing
    // is opened.
    case kSqlServer: return !Trim(s.Server).empty() && !Trim(s.Database).empty();
    case kJet:
    case kOdbcDsn:
    case kOdbcFileDsn: return true;
    default: return false;
  }
}

}  // namespace qx::conn
