#include "ReportFixture.h"
#include <gtest/gtest.h>
