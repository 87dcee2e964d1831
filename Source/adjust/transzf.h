// Transforming chosen coordinate-list points into another Hungarian projection with a loaded
// parameter set (an affine kvtr set, an ITR 2.x set or a polynomial set), each stored as a point
// of the target projection and reported on the transformation page of the log. The window
// ui/tfrmtranszf chooses the set and the points; this does the rest.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "adjust/trafo.h"
#include "adjust/trafoallprm.h"

namespace jengine {
class TJDLLServer;
}

namespace kv {

class TKoordList;
class TOptions;
class TNaplo;

enum TPrmKind : int32_t { pkNone = 0, pkKvtr = 1, pkItr = 2, pkAll = 3 };

// The loaded set: the kind and file name of the last load; each record keeps its last contents.
struct TTranszfSet {
  int32_t Kind = pkNone;
  std::string Name;  // file name without folder
  TTrafoPrm Kvtr;
  TItrPrm Itr;
  TAllPrm All;
};

struct TTranszfEnv {
  TKoordList& Koord;
  TOptions& Opt;
  TNaplo& Log;
  std::function<void()> SaveKoord;  // saves the coordinate list file (may be empty)
  std::function<double()> Now;      // report time (default: now)
  std::function<double()> Today;    // date of the stored points (default: today)
};
// The live stores: KoordList, Options, Naplo(), SaveKoordList.
TTranszfEnv GlobalTranszfEnv();

// The information list's lines for a set of each kind.
std::vector<std::string> KvtrInfoLines(const std::string& name, const TTrafoPrm& prm);
std::vector<std::string> ItrInfoLines(const std::string& name);
std::vector<std::string> AllInfoLines(const TAllPrm& prm);

// Why the command cannot run with this set, these systems and this many points (empty when it
// can), in the order the window checks them.
std::string TransformRefusal(const TTranszfSet& set, int32_t src, int32_t dst, size_t pointCount);

// Transforms the points named (in the order given) from src to dst, stores them, reports them
// and saves the list. A refusal is shown and gives false with nothing done; a point not found in
// src is named in a message and skipped. The engine (needed for kvtr sets) failing throws
// jengine::JError: the points stored before stay, the list is not saved.
bool TransformPoints(TTranszfEnv& env, jengine::TJDLLServer* j, const TTranszfSet& set, int32_t src, int32_t dst,
                     const std::vector<std::string>& names);

}  // namespace kv
