// Headers that nearly every source of a target parses: compiled once per target and reused by
// each of its sources (see kv_precompile in KvHelpers.cmake). Only headers that change nothing
// by being seen earlier belong here: the standard library and the Qt modules the target links
// (a Qt module's *_LIB macro is defined exactly for the targets that link it).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(QT_WIDGETS_LIB)
#include <QtWidgets/QtWidgets>
#elif defined(QT_GUI_LIB)
#include <QtGui/QtGui>
#elif defined(QT_CORE_LIB)
#include <QtCore/QtCore>
#endif
#if defined(QT_TESTLIB_LIB)
#include <QtTest/QtTest>
#endif
