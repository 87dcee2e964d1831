// The automation interface of a running AutoCAD, as far as the point drawing uses it: the running
// instance, its active document, model space, layers and blocks, and the few members called on
// them. On Linux no AutoCAD runs: the stand-in finds none. Tests install a double of their own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kv {

struct AcadPoint {
  double x = 0, y = 0, z = 0;
};

class IAcadEntity {
 public:
  virtual ~IAcadEntity() = default;
  virtual void SetLayer(const std::string& layer) = 0;
  virtual void SetAlignment(int alignment) = 0;
  virtual void SetTextAlignmentPoint(const AcadPoint& p) = 0;
  virtual void Update() = 0;
};

class IAcadAttribute : public virtual IAcadEntity {
 public:
  virtual std::string TagString() const = 0;
  virtual void SetTextString(const std::string& text) = 0;
};

class IAcadBlockReference : public virtual IAcadEntity {
 public:
  virtual std::vector<std::shared_ptr<IAcadAttribute>> GetAttributes() = 0;
};

// A block definition or the model space: both take new entities.
class IAcadSpace {
 public:
  virtual ~IAcadSpace() = default;
  virtual std::string Name() const = 0;
  virtual std::shared_ptr<IAcadEntity> AddPoint(const AcadPoint& p) = 0;
  virtual std::shared_ptr<IAcadEntity> AddText(const std::string& text, const AcadPoint& p, double height) = 0;
  virtual std::shared_ptr<IAcadEntity> AddAttribute(double height, int mode, const std::string& prompt,
                                                    const AcadPoint& p, const std::string& tag,
                                                    const std::string& value) = 0;
  virtual std::shared_ptr<IAcadBlockReference> InsertBlock(const AcadPoint& p, const std::string& name, double sx,
                                                           double sy, double sz, double rotation) = 0;
};

class IAcadLayer {
 public:
  virtual ~IAcadLayer() = default;
  virtual void SetColor(int color) = 0;
};

class IAcadLayers {
 public:
  virtual ~IAcadLayers() = default;
  // Returns the layer also when it exists already.
  virtual std::shared_ptr<IAcadLayer> Add(const std::string& name) = 0;
};

class IAcadBlocks {
 public:
  virtual ~IAcadBlocks() = default;
  virtual int Count() const = 0;
  virtual std::shared_ptr<IAcadSpace> Item(int i) = 0;
  // A new, empty block to fill.
  virtual std::shared_ptr<IAcadSpace> Add(const AcadPoint& origin, const std::string& name) = 0;
};

class IAcadDocument {
 public:
  virtual ~IAcadDocument() = default;
  virtual std::shared_ptr<IAcadSpace> ModelSpace() = 0;
  virtual std::shared_ptr<IAcadLayers> Layers() = 0;
  virtual std::shared_ptr<IAcadBlocks> Blocks() = 0;
};

class IAcadApplication {
 public:
  virtual ~IAcadApplication() = default;
  // Null when no document is open.
  virtual std::shared_ptr<IAcadDocument> ActiveDocument() = 0;
};

// The running instance (never started by us); null when none runs, which is always so here
// unless a test installed its own finder.
std::shared_ptr<IAcadApplication> GetRunningAcad();
using AcadFinder = std::function<std::shared_ptr<IAcadApplication>()>;
// An empty finder puts the stand-in back.
void SetAcadFinder(AcadFinder finder);

}  // namespace kv
