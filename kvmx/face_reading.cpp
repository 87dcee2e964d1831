#include "kvmx/face_reading.h"

#include "common/importnote.h"

namespace kv {

TFaceStored StoreFaceReading(TJkv& rec, TFacePairing& pairing, int32_t ap, const TFaceReading& read,
                             bool faceOneValues, const std::string& file, size_t line, int32_t* obs) {
  TFaceReading r = read;
  r.psz = StoredPointName(read.psz);
  r.z = CheckedZenith(read.z, file, line);
  const int32_t station = ap > 0 ? ap : kJkvNoStation;
  const bool faceTwo = r.face == 2 || (r.face == 0 && HasValue(r.z) && IsFaceTwoZenith(r.z));
  if (faceTwo) {
    if (const int32_t j = pairing.TakeFaceTwo(station, r.psz, r.l)) {
      TJkvMp& m = rec.Mp[j];
      if (HasValue(r.l)) {
        m.L1 = m.L;
        m.L2 = r.l;
      }
      if (HasValue(r.z)) {
        m.Z1 = m.Z;
        m.Z2 = r.z;
      }
      if (HasValue(r.t)) {
        m.T1 = m.T;
        m.T2 = r.t;
      }
      if (obs) *obs = j;
      return TFaceStored::Paired;
    }
  } else if (const int32_t j = pairing.TakeFaceOne(station, r.psz, r.l)) {
    TJkvMp& m = rec.Mp[j];
    // The face II holds its values in the face-II fields and, turned to face I, in the means.
    auto complete = [&](double value, double& one, double two, double& mean) {
      if (!HasValue(value)) return;
      if (HasValue(two) || faceOneValues) one = value;
      mean = value;  // ComputeFaceMeans forms the mean of both faces afterwards
    };
    complete(r.l, m.L1, m.L2, m.L);
    complete(r.z, m.Z1, m.Z2, m.Z);
    complete(r.t, m.T1, m.T2, m.T);
    if (!r.jel.empty()) m.Jel = r.jel;
    m.Jm = r.jm;
    m.Apt = r.apt >= 0 ? static_cast<uint8_t>(r.apt) : (MatchRptFelt(m.Psz, m.Jel) ? 1 : 0);
    if (obs) *obs = j;
    return TFaceStored::Completed;
  }
  TJkvMp& m = AddObservation(rec, file, line);
  if (obs) *obs = rec.MpCount;
  m.Ap = station;
  m.Psz = r.psz;
  m.Jel = r.jel;
  m.Jm = r.jm;
  m.Apt = r.apt >= 0 ? static_cast<uint8_t>(r.apt) : (MatchRptFelt(m.Psz, m.Jel) ? 1 : 0);
  m.L1 = m.L2 = m.Z1 = m.Z2 = m.T1 = m.T2 = kJkvNoValue;
  m.Suly = kJkvNoValue;
  m.Tir = kJkvNoValue;
  if (!faceTwo) {
    m.L = r.l;
    m.Z = r.z;
    m.T = r.t;
    if (faceOneValues) {
      m.L1 = r.l;
      m.Z1 = r.z;
      m.T1 = r.t;
    }
    pairing.AddFaceOne(station, m.Psz, rec.MpCount, r.l);
    return TFaceStored::FaceOne;
  }
  m.L2 = r.l;
  m.Z2 = r.z;
  m.T2 = r.t;
  m.L = kJkvNoValue;
  if (HasValue(r.l)) {
    double l = r.l - 180.0;
    if (l < 0) l += 360.0;
    m.L = l;
  }
  m.Z = HasValue(r.z) ? 360.0 - r.z : kJkvNoValue;
  m.T = r.t;
  pairing.AddFaceTwo(station, m.Psz, rec.MpCount, r.l, line);
  return TFaceStored::Alone;
}

void NoteUnpairedFaceTwo(const TJkv& rec, const TFacePairing& pairing, const std::string& file) {
  const std::string name = FileNameOnly(file);
  for (const TFacePairing::Waiting& w : pairing.WaitingFaceTwo())
    AddImportSkipped(name + " " + std::to_string(w.line) + ". sor: a(z) " + rec.Mp[w.obs].Psz +
                     " pont II. távcsőállású mérése nem párosítható, önálló mérésként olvasva");
}

}  // namespace kv
