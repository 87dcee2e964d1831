// The station list of the station chooser and the batch edits of the station manager, without
// any window: the list texts, the initial check marks, text sorting of list rows, and the edits
// that write one value into every selected station.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/kvmx_types.h"

namespace kv {

// Columns of the station list: "Pontszám", "Jel", "h", "dátum", "mérési jegyzőkönyv",
// "Femérő neve", "Műszer", "Adatrögzítő", "ID".
inline constexpr int kApSelColumns = 9;
using TApSelRow = std::array<std::string, kApSelColumns>;
TApSelRow ApSelRowTexts(const TJkvAp& ap, int maxtiz);

// The chooser's check marks at the start: mode 0 every station, mode 1 the stations whose
// detail points are not computed yet, any other mode none. One entry per station 1..ApCount.
std::vector<bool> ApSelInitialChecks(const TJkv& rec, uint8_t mode);

// Sorts the row numbers in order by their text in the sort column (case-sensitive ordinal
// comparison, so numbers sort as text), descending when not ascending; equal texts keep order.
void SortRowsByText(std::vector<int32_t>& order, const std::function<const std::string&(int32_t)>& key,
                    bool ascending);
// The sort state after a click on column: the sort column toggles its direction, another column
// becomes the sort column, ascending.
void ToggleSort(int column, int& sortColumn, bool& ascending);

// The station fields that the manager writes from a typed text.
enum class TApField { Psz, Jel, H, Datum, Mjk, Fn, Instr, Ar, Id };
// The text a field is asked with (the first selected station's value).
std::string ApFieldText(const TJkvAp& ap, TApField field);
// Writes text into field of every station of ids (ids outside the record are skipped). Point
// numbers and codes are upper-cased; texts are cut to their field widths. A height, date or id
// that cannot be read changes nothing: false and error holds the Hungarian reason.
bool SetStationsField(TJkv& rec, const TApIDList& ids, TApField field, const std::string& text,
                      std::string& error);
// Detail-point state of the stations: 0 not computed, 1 computed, 2 inverted.
void SetStationsRpCalc(TJkv& rec, const TApIDList& ids, int how);
// Prism constant (mm) on every observation of the stations: each of T, T1, T2 above 0 grows by
// mm / 1000 m.
void ApplyStationsPrismConstant(TJkv& rec, const TApIDList& ids, double mm);

// Appends a new station made of the entered data as station ApCount + 1 (Id = that position).
// The slot starts cleared: not oriented (Zk -99999), detail points not computed, no leftovers of
// an earlier station. False and refusal set when the record already holds every station it can.
bool AddStation(TJkv& rec, const TJkvAp& entered, std::string& refusal);

}  // namespace kv
