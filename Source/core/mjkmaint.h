// Checks and maintenance commands on the measurement record: the back-and-forth distance and
// traverse-angle checks that the traverse asks, renaming a point, the information list, clearing
// excluded and oriented directions, the repair of records of older versions and the developer's
// random distance errors. Each command has a form on a given record (no saving, for tests and
// callers with their own record) and the form the main menu calls on Jkv.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/kvmx_types.h"

namespace kv {

class TKoordList;
class TOptions;

// Mean horizontal distance A <-> B from every distance measured from A to B and from B to A,
// reduced in projection vetulet at the mean of the coordinate list. False, outputs untouched and
// nothing asked, when there is none; otherwise Mean and StdDev (sample, 3 or more values, else 0)
// are set and a spread over the tolerance is put to the user as a question (Yes = true).
bool CheckBackForthDistance(const std::string& A, const std::string& B, double& Mean, double& StdDev,
                            const TJkv& rec, const TKoordList& koord, const TOptions& opt, int32_t vetulet);
bool CheckBackForthDistance(const std::string& A, const std::string& B, double& Mean, double& StdDev);

// Mean traverse angle (degrees) at Station from Back to Forward over every set of that station;
// the indexes name the last set found. False when no set holds both targets; a spread over 30"
// is put to the user as a question (Yes = true).
bool CheckTraverseAngle(const std::string& Station, const std::string& Back, const std::string& Forward,
                        int32_t& ApIdx, int32_t& BackIdx, int32_t& FwdIdx, double& Angle, double& StdDev,
                        const TJkv& rec);
bool CheckTraverseAngle(const std::string& Station, const std::string& Back, const std::string& Forward,
                        int32_t& ApIdx, int32_t& BackIdx, int32_t& FwdIdx, double& Angle, double& StdDev);

// Renames every station and observation number equal to OldPsz (ignoring case) to NewPsz
// (upper case, at most 20 characters); returns how many were renamed. An empty new number
// renames nothing. The form without a record works on Jkv and saves it.
int32_t RenamePoint(const std::string& OldPsz, const std::string& NewPsz, TJkv& rec);
void RenamePoint(const std::string& OldPsz, const std::string& NewPsz);

// The information list of rec, station by station; ShowJkvInfo shows that of Jkv.
std::vector<std::string> JkvInfoLines(const TJkv& rec);
void ShowJkvInfo();

// After the user's Yes: every excluded direction becomes a plain one / every oriented direction
// is cleared. True when the user agreed.
bool ResetExcludedDirections(TJkv& rec);
bool ClearOrientedDirections(TJkv& rec);
// The main-menu command: both of them on Jkv, in this order.
void ResetExcludedAndOrientedDirections();

// Brings a record of an older version to the present markers and numbering (no saving).
void RepairJkv(TJkv& rec);
// The main-menu command: repairs Jkv, saves it and says so.
void RepairJkv();

// Moves the distance of every observation of kind apt that has one by a random whole number of
// centimetres below range, up or down; unmeasured distances stay as they are.
void AddRandomDistanceErrors(TJkv& rec, uint8_t apt, int32_t range, std::mt19937& random);
// The same on Jkv with the generator seeded from the clock.
void AddRandomDistanceErrors(uint8_t apt, int32_t range);
// The developer command: after the user's Yes, errors of up to 6 cm on every detail distance of
// Jkv, then "Kész".
void RandomDistanceErrorsCommand();

}  // namespace kv
