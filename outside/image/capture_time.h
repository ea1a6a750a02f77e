#pragma once
// A capture date and time as the raw file names and the image records carry it, and its two
// other forms: the 64-bit float date of the image records (days since 30 December 1899, the
// fraction being the time of day) and the text of the TIFF DateTime tag.
#include <optional>
#include <string>

namespace qx::image {

struct CaptureTime {
  int Year, Month, Day, Hour, Minute, Second;
};

// A real calendar date (years 1 to 9999) and a time of day within 00:00:00 to 23:59:59.
bool IsValid(const CaptureTime& t);

double ToOleDate(const CaptureTime& t);
// Nothing for a value that is not finite or lies outside the years 100 to 9999.
std::optional<CaptureTime> FromOleDate(double date);

// "2015-09-29 07:49:29"
std::string FormatDateTime(const CaptureTime& t);
// "2015:09:29 07:49:29", the form of the TIFF DateTime tag.
std::string TiffDateTime(const CaptureTime& t);

}  // namespace qx::image
