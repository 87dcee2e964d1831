// Sokkia SDR field books (SDR33, SRX and SDR20 data collectors): fixed-column text, one record a
// line, the record type in columns 1-2. Entry points: kvmx/kvmx_main.h (import_sdr_mjk chooses
// the SDR20, SDR33/SRX or SCR reader by content).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/kvmx_types.h"

namespace kv {

// The units a file declares. Every import starts from these defaults (degrees, metres, clockwise
// directions, zenith angles); the 00 record sets the first three, the 01 record the last.
struct TSdrUnits {
  char angle = '1';        // '1' degrees, '2' gon, '3' mil
  char distance = '1';     // '1' metres, '2' international feet
  bool reversed = false;   // horizontal readings counted anticlockwise
  bool elevation = false;  // vertical readings are elevation angles
};

inline constexpr double kSdrFoot = 0.3048;

// A reading in the file's units as degrees (directions in [0, 360)) or metres; the -99999 marker
// passes unchanged.
double SdrHzAngle(const TSdrUnits& units, double value);
double SdrZenithAngle(const TSdrUnits& units, double value);
double SdrDistance(const TSdrUnits& units, double value);

// The instrument text of a 01 record: the model of the code, the EDM serial, and the theodolite
// when its description differs from the EDM's.
std::string SdrInstrumentName(char code, const std::string& edmText, const std::string& edmSerial,
                              const std::string& theoText, const std::string& theoSerial);

// The date of a 00 record, "DD-MMM-YY" with English month names (any case); false when it
// names no calendar date.
bool ParseSdrDate(std::string_view text, double& date);
// The same form with the time, "DD-MMM-YY HH:MM", as the writer puts it in the header.
std::string FormatSdrDate(double dateTime);

// The point-number width the 10 record declares (column 21): 14 for 16-character numbers ("0"
// or "1"), 4 for 4-character numbers ("2"), 0 when the file does not say. lineNo gets the
// record's line (0 without one).
uint8_t GetSdrPointIdMode(const std::string& file, size_t* lineNo = nullptr);

// The two readers, inside an import frame (kvmx_utils.h): they fail the import with the reason.
bool ReadSdrLongIds(const std::string& file, TJkv& rec, bool flag);
bool ReadSdrShortIds(const std::string& file, TJkv& rec, bool flag);

}  // namespace kv
