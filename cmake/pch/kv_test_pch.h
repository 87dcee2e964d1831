// The test programs' precompiled header: the common one and the test framework.
#include "kv_common_pch.h"

#include <gtest/gtest.h>
