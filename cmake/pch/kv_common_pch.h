// Headers that most sources of a target parse: compiled once per target and reused by each of
// its sources (see kv_precompile in KvHelpers.cmake). Only headers that change nothing by being
// seen earlier belong here, and only those most sources use: a bigger header costs every source
// its loading. A Qt module's *_LIB macro is defined exactly for the targets that link it.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#elif defined(QT_CORE_LIB)
#include <QObject>
#include <QString>
#endif
#if defined(QT_TESTLIB_LIB)
#include <QTest>
#endif
