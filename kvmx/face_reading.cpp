#include "kvmx/face_reading.h"

#include "common/importnote.h"

namespace kv {

TFaceStored StoreFaceReading(TJkv& rec, TFacePairing& pairing, int32_t ap, const TFaceReading& r,
                             bool faceOneValues, const std::string& file, size_t line, int32_t* obs) {
  // The reading's point number and zenith as stored; the rest is taken from the reading itself.
  std::string psz = StoredPointName(r.psz);
  const double z = CheckedZenith(r.z, file, line);
  const int32_t station = ap > 0 ? ap : kJkvNoStation;
  const bool faceTwo = r.face == 2 || (r.face == 0 && HasValue(z) && IsFaceTwoZenith(z));
  // One lookup of the station and target serves the question and, when nothing pairs, the adding.
  TFacePairing::Key key = pairing.Look(station, psz);
  if (faceTwo) {
    if (const int32_t j = pairing.TakeFaceTwo(key, r.l)) {
      TJkvMp& m = rec.Mp[j];
      if (HasValue(r.l)) {
        m.L1 = m.L;
        m.L2 = r.l;
      }
      if (HasValue(z)) {
        m.Z1 = m.Z;
        m.Z2 = z;
      }
      if (HasValue(r.t)) {
        m.T1 = m.T;
        m.T2 = r.t;
      }
      if (obs) *obs = j;
      return TFaceStored::Paired;
    }
  } else if (const int32_t j = pairing.TakeFaceOne(key, r.l)) {
    TJkvMp& m = rec.Mp[j];
    // The face II holds its values in the face-II fields and, turned to face I, in the means.
    auto complete = [&](double value, double& one, double two, double& mean) {
      if (!HasValue(value)) return;
      if (HasValue(two) || faceOneValues) one = value;
      mean = value;  // ComputeFaceMeans forms the mean of both faces afterwards
    };
    complete(r.l, m.L1, m.L2, m.L);
    complete(z, m.Z1, m.Z2, m.Z);
    complete(r.t, m.T1, m.T2, m.T);
    if (!r.jel.empty()) m.Jel = r.jel;
    m.Jm = r.jm;
    m.Apt = r.apt >= 0 ? static_cast<uint8_t>(r.apt) : (pairing.BasePoint(m.Psz, m.Jel) ? 1 : 0);
    if (obs) *obs = j;
    return TFaceStored::Completed;
  }
  TJkvMp& m = AddObservation(rec, file, line);
  if (obs) *obs = rec.MpCount;
  m.Ap = station;
  m.Jel = r.jel;
  m.Jm = r.jm;
  m.Apt = r.apt >= 0 ? static_cast<uint8_t>(r.apt) : (pairing.BasePoint(psz, m.Jel) ? 1 : 0);
  m.L1 = m.L2 = m.Z1 = m.Z2 = m.T1 = m.T2 = kJkvNoValue;
  m.Suly = kJkvNoValue;
  m.Tir = kJkvNoValue;
  if (!faceTwo) {
    m.L = r.l;
    m.Z = z;
    m.T = r.t;
    if (faceOneValues) {
      m.L1 = r.l;
      m.Z1 = z;
      m.T1 = r.t;
    }
    pairing.AddFaceOne(key, rec.MpCount, r.l);
    m.Psz = std::move(psz);  // the key views it until here
    return TFaceStored::FaceOne;
  }
  m.L2 = r.l;
  m.Z2 = z;
  m.T2 = r.t;
  m.L = kJkvNoValue;
  if (HasValue(r.l)) {
    double l = r.l - 180.0;
    if (l < 0) l += 360.0;
    m.L = l;
  }
  m.Z = HasValue(z) ? 360.0 - z : kJkvNoValue;
  m.T = r.t;
  pairing.AddFaceTwo(key, rec.MpCount, r.l, line);
  m.Psz = std::move(psz);
  return TFaceStored::Alone;
}

void NoteUnpairedFaceTwo(const TJkv& rec, const TFacePairing& pairing, const std::string& file) {
  const std::string name = FileNameOnly(file);
  for (const TFacePairing::Waiting& w : pairing.WaitingFaceTwo())
    AddImportAssumed(name + " " + std::to_string(w.line) + ". sor: a(z) " + rec.Mp[w.obs].Psz +
                     " pont II. távcsőállású mérése nem párosítható, önálló mérésként olvasva");
}

}  // namespace kv
