#include "cad/resources.h"

#include <QFile>

namespace kv {

void LoadResourceStream(const std::string& /*moduleFile*/, const std::string& resType, const std::string& resName,
                        std::string& stream) {
  stream.clear();
  // Names are ours (callers pass fixed ones); keep a stray separator from reaching other folders.
  if (resType.find('/') != std::string::npos || resName.find('/') != std::string::npos) return;
  QFile f(QString::fromStdString(":/" + resType + "/" + resName));
  if (!f.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = f.readAll();
  stream.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace kv
